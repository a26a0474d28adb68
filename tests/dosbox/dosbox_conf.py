"""The DOSBox configuration every run of ours uses: passed with -conf, so no
user configuration is read; no sound, serial ports or network; a fixed
number of cycles, so that runs are repeatable."""


def dosbox_conf(cycles=50000, joystick="joysticktype=none", sdl=""):
    """joystick: the lines of the [joystick] section; sdl: extra [sdl] lines."""
    return """[sdl]
usescancodes=false
{sdl}
[dosbox]
memsize=16
[cpu]
core=normal
cycles=fixed {cycles}
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
{joystick}
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[ipx]
ipx=false
[dos]
keyboardlayout=none
[autoexec]
""".format(cycles=cycles, joystick=joystick, sdl=sdl)
