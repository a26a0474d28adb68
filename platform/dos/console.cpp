// Console on DOS: handles 0, 1 and 2, with "\r\n" written by the program
// itself. Standard output is buffered and flushed at every newline, before
// standard error and before input, and after every write when it is the
// console device, so that each text is on the screen before we wait.
#include "platform/dos/dos.h"
#include "platform/platform.h"

extern "C" void dos_allow_break();

namespace platform {

namespace {

constexpr uint16_t ioctl_is_device = 0x80;
constexpr uint16_t ioctl_console_out = 0x02;
constexpr uint16_t ioctl_console_in = 0x01;
constexpr uint16_t console_input = ioctl_is_device | ioctl_console_in;
constexpr char end_of_file_key = 0x1A;  // Ctrl-Z typed at the keyboard

// All zero at start, so they cost no bytes in the file.
struct OutBuffer {
  uint16_t used;
  char data[256];
};

constinit OutBuffer out_buffer = {};
constinit OutBuffer err_buffer = {};

constinit char in_buffer[128] = {};
constinit uint16_t in_next = 0;
constinit uint16_t in_filled = 0;

// 0 unknown, 1 no, 2 yes: asked of DOS once, at the first use.
constinit uint8_t out_is_console = 0;
constinit uint8_t in_is_device = 0;

// IOCTL get device information (4400h): DX, or 0 when DOS refused.
uint16_t device_info(uint16_t handle) {
  dos::Registers r = {};
  r.ax = dos::ax(dos::fn_ioctl, 0x00);
  r.bx = handle;
  return dos::int21(r) ? r.dx : 0;
}

// Standard output is the console device (not a file, not NUL).
bool stdout_is_console() {
  if (out_is_console == 0) {
    const uint16_t info = device_info(dos::handle_stdout);
    const uint16_t console = ioctl_is_device | ioctl_console_out;
    out_is_console = (info & console) == console ? 2 : 1;
  }
  return out_is_console == 2;
}

// Standard input is a device (the keyboard or another), not a file.
bool stdin_is_device() {
  if (in_is_device == 0) in_is_device = (device_info(dos::handle_stdin) & ioctl_is_device) ? 2 : 1;
  return in_is_device == 2;
}

// A short count on standard output (a full disk, a device that failed)
// loses the dialogue: what follows goes to standard error. Nowhere is left
// to report a failed write to standard error.
void drain(OutBuffer& b) {
  if (b.used == 0) return;
  const uint16_t used = b.used;
  b.used = 0;
  const bool to_out = &b == &out_buffer && !output_lost();
  const uint16_t handle = to_out ? dos::handle_stdout : dos::handle_stderr;
  const int32_t wrote = dos::call(dos::ax(dos::fn_write), handle, used, dos::offset_of(b.data));
  if (to_out && wrote != used) {
    standard_output_failed();
    dos::call(dos::ax(dos::fn_write), dos::handle_stderr, used, dos::offset_of(b.data));
  }
}

// One byte into the buffer, emptied first when it is full.
void put(OutBuffer& b, char c) {
  if (b.used == sizeof b.data) drain(b);
  b.data[b.used++] = c;
}

}  // namespace

// \n becomes \r\n; standard output waits for a newline unless it is the
// console, standard error never waits.
void write(Stream s, const char* text, size_t length) {
  OutBuffer& b = s == Stream::out ? out_buffer : err_buffer;
  if (s == Stream::err) drain(out_buffer);
  bool newline = false;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') {
      put(b, '\r');
      newline = true;
    }
    put(b, text[i]);
  }
  if (s == Stream::err || newline || stdout_is_console()) drain(b);
}

// Empties the stream's buffer.
void flush(Stream s) { drain(s == Stream::out ? out_buffer : err_buffer); }

// From the keyboard DOS delivers a whole line once Enter is pressed; from a
// redirected file the bytes come raw, and a read at the end delivers 0.
int read_char() {
  drain(out_buffer);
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
// would under DOS; in keyboard.S (docs/dos-notes.md, "Break keys").
void allow_break() { dos_allow_break(); }

// The int 23h handler (breaks.S) reads the first and sets the second.
extern "C" {
constinit volatile uint8_t dos_holding_breaks = 0;
constinit volatile uint8_t dos_break_seen = 0;

// Where dos_allow_break goes with a break key: the "^C" DOS would have
// echoed, and status 2.
[[noreturn]] void dos_break_key() {
  write(Stream::out, "^C\n");
  exit(2);
}
}

// The BIOS keyboard buffer is emptied by moving its head to its tail
// (dos_layout.h), with interrupts masked so that a key the keyboard
// interrupt stores meanwhile is not half taken. Only when standard input
// is the console: a file or a device other than the keyboard keeps what
// it holds, and the keys stay for whoever reads the keyboard later.
void discard_typed_keys() {
  if ((device_info(dos::handle_stdin) & console_input) != console_input) return;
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
  drain(out_buffer);
  drain(err_buffer);
  dos::call(dos::ax(dos::fn_exit, static_cast<uint8_t>(status)));
  __builtin_unreachable();
}

}  // namespace platform

// Called by the startup code when main returns, and by the int 23h
// handler: global destructors never run here, so the buffers are emptied
// explicitly.
extern "C" void dos_before_exit() {
  platform::flush(platform::Stream::out);
  platform::flush(platform::Stream::err);
}
