// Console on DOS: handles 0, 1 and 2, with "\r\n" written by the program
// itself; standard output is shown at every write when it is the console
// device.
#include "platform/console_device.h"
#include "platform/dos/dos.h"
#include "platform/install_section.h"
#include "platform/platform.h"

extern "C" void dos_allow_break();

namespace platform {

namespace {

constexpr uint16_t console_input = dos::ioctl_is_device | dos::ioctl_console_in;
constexpr char end_of_file_key = 0x1A;  // Ctrl-Z typed at the keyboard

constinit char in_buffer[128] = {};
constinit uint16_t in_next = 0;
constinit uint16_t in_filled = 0;

// 0 unknown, 1 no, 2 yes: asked of DOS once, at the first use.
constinit uint8_t in_is_device = 0;

// Standard input is a device (the keyboard or another), not a file.
bool stdin_is_device() {
  if (in_is_device == 0) {
    const int32_t info = dos::device_info(dos::handle_stdin);
    in_is_device = info >= 0 && (info & dos::ioctl_is_device) ? 2 : 1;
  }
  return in_is_device == 2;
}

}  // namespace

// From the keyboard DOS delivers a whole line once Enter is pressed; from a
// redirected file the bytes come raw, and a read at the end delivers 0.
int read_char() {
  flush(Stream::out);
  if (in_next == in_filled) {
    const int32_t got = dos::call(dos::ax(dos::fn_read), dos::handle_stdin, sizeof in_buffer,
                                  dos::offset_of(in_buffer));
    if (got <= 0) return end_of_input;
    in_next = 0;
    in_filled = static_cast<uint16_t>(got);
  }
  const char c = in_buffer[in_next++];
  if (c == end_of_file_key && stdin_is_device()) return end_of_input;
  return static_cast<unsigned char>(c);
}

// A break key waiting in the BIOS keyboard buffer ends the program, as it
// would under DOS; in keyboard.S.
void allow_break() { dos_allow_break(); }

// The int 23h handler (breaks.S) reads the first and sets the second.
extern "C" {
constinit volatile uint8_t dos_holding_breaks = 0;
constinit volatile uint8_t dos_break_seen = 0;

// Where dos_allow_break goes with a break key: the "^C" DOS would have
// echoed, on standard error with the other messages that end a run, and
// status 2.
[[noreturn]] void dos_break_key() {
  write(Stream::err, "^C\n");
  exit(2);
}
}

// A break key among the typed keys ends the program first, as anywhere
// else, whatever standard input is. Then the BIOS keyboard buffer is
// emptied by moving its head to its tail (dos_layout.h), with interrupts
// masked so that a key the keyboard interrupt stores meanwhile is not
// half taken. Only when standard input is the console: a file or a device
// other than the keyboard keeps what it holds, and the keys stay for
// whoever reads the keyboard later.
void discard_typed_keys() {
  dos_allow_break();
  const int32_t info = dos::device_info(dos::handle_stdin);
  if (info < 0 || (info & console_input) != console_input) return;
  asm volatile(
      "pushw %0\n\t"
      "popw %%fs\n\t"
      "cli\n\t"
      "movw %%fs:%c1, %%ax\n\t"
      "movw %%ax, %%fs:%c2\n\t"
      "sti"
      :
      : "i"(BIOS_DATA_SEGMENT), "i"(BIOS_KEYBOARD_TAIL), "i"(BIOS_KEYBOARD_HEAD)
      : "ax", "memory");
}

// From here on a break only notes itself (breaks.S).
void hold_interrupts() {
  dos_break_seen = 0;
  dos_holding_breaks = 1;
}

// Breaks end the program again; true when one came while held.
bool release_interrupts() {
  dos_holding_breaks = 0;
  return dos_break_seen != 0;
}

// Function 4Ch does not come back. The int 23h handler (breaks.S) ends the
// same way, through dos_before_exit and 4Ch: keep the two alike.
void exit(int status) {
  flush(Stream::out);
  flush(Stream::err);
  dos::call(dos::ax(dos::fn_exit, static_cast<uint8_t>(status)));
  __builtin_unreachable();
}

}  // namespace platform

int32_t dos::device_info(uint16_t handle) {
  Registers r = {};
  r.ax = ax(fn_ioctl, ioctl_device_info);
  r.bx = handle;
  return int21(r) ? r.dx : -1;
}

// Called by the startup code when main returns, and by the int 23h
// handler: global destructors never run here, so the buffers are emptied
// explicitly.
extern "C" void dos_before_exit() {
  platform::flush(platform::Stream::out);
  platform::flush(platform::Stream::err);
}
