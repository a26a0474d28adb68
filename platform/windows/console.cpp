// Console on Windows: the standard handles, written and read with WriteFile
// and ReadFile, "\r\n" written by the program itself as on DOS; standard
// output is shown at every write when it is a console.
#include <windows.h>

#include <initializer_list>

#include "platform/console_device.h"
#include "platform/install_section.h"
#include "platform/platform.h"
#include "platform_names.h"

namespace platform {

namespace {

constexpr char end_of_file_key = 0x1A;  // Ctrl-Z typed at the keyboard

char in_buffer[128];
DWORD in_next = 0;
DWORD in_filled = 0;

// 0 unknown, 1 no, 2 yes: asked once, at the first use.
int out_is_console = 0;
int in_is_console = 0;

bool is_console(DWORD which, int& cached) {
  if (cached == 0) {
    DWORD mode;
    cached = GetConsoleMode(GetStdHandle(which), &mode) ? 2 : 1;
  }
  return cached == 2;
}

// A console shows its own code page's bytes, whatever the program's: text
// in UTF-8 (the names) goes to a console as UTF-16, through WriteConsoleW.
// A character cut in two by the end of one write waits for the rest.
struct Carried {
  char bytes[4];
  DWORD count;
};
Carried carried[2] = {};  // standard error, standard output
int err_is_console = 0;

// How many bytes the UTF-8 sequence that starts with b has.
DWORD sequence_length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

bool write_console(HANDLE h, Carried& carry, const char* from, size_t length) {
  char chunk[512 + sizeof carry.bytes];
  wchar_t wide[sizeof chunk];
  while (length > 0) {
    DWORD used = 0;
    for (; used < carry.count; ++used) chunk[used] = carry.bytes[used];
    const size_t take = length < 512 ? length : 512;
    for (size_t i = 0; i < take; ++i) chunk[used++] = from[i];
    from += take;
    length -= take;
    // The last sequence, when it is not whole yet, waits.
    DWORD start = used;
    while (start > 0 && used - start < 3 &&
           (static_cast<unsigned char>(chunk[start - 1]) & 0xC0) == 0x80)
      --start;
    DWORD whole = used;
    if (start > 0) {
      const DWORD lead = start - 1;
      if (used - lead < sequence_length(static_cast<unsigned char>(chunk[lead]))) whole = lead;
    }
    carry.count = used - whole;
    for (DWORD i = 0; i < carry.count; ++i) carry.bytes[i] = chunk[whole + i];
    if (whole == 0) continue;
    const int n = MultiByteToWideChar(CP_UTF8, 0, chunk, static_cast<int>(whole), wide,
                                      static_cast<int>(sizeof wide / sizeof wide[0]));
    if (n <= 0) return false;
    for (DWORD done = 0; done < static_cast<DWORD>(n);) {
      DWORD written = 0;
      if (!WriteConsoleW(h, wide + done, static_cast<DWORD>(n) - done, &written, nullptr) ||
          written == 0)
        return false;
      done += written;
    }
  }
  return true;
}

}  // namespace

bool names_in_utf8() { return GetACP() == CP_UTF8; }

bool device::write_all(Stream s, const char* from, size_t length) {
  const HANDLE h = GetStdHandle(s == Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  const bool console = s == Stream::out ? is_console(STD_OUTPUT_HANDLE, out_is_console)
                                        : is_console(STD_ERROR_HANDLE, err_is_console);
  if (console && names_in_utf8()) return write_console(h, carried[s == Stream::out], from, length);
  DWORD left = static_cast<DWORD>(length);
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(h, from, left, &written, nullptr) || written == 0) return false;
    from += written;
    left -= written;
  }
  return true;
}

bool device::out_shown_at_once() { return is_console(STD_OUTPUT_HANDLE, out_is_console); }

// The console delivers a whole line once Enter is pressed, with "\r\n";
// a redirected file or pipe delivers its bytes raw and 0 bytes at its end.
// As on DOS, Ctrl-Z ends the input only when it is typed at the keyboard.
int read_char() {
  flush(Stream::out);
  if (in_next == in_filled) {
    DWORD got = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), in_buffer, sizeof in_buffer, &got, nullptr) ||
        got == 0)
      return end_of_input;
    in_next = 0;
    in_filled = got;
  }
  const char c = in_buffer[in_next++];
  if (c == end_of_file_key && is_console(STD_INPUT_HANDLE, in_is_console)) return end_of_input;
  return static_cast<unsigned char>(c);
}

// Ctrl-C and Ctrl-Break reach a console program whatever it is doing: the
// system's default handler ends it.
void allow_break() {}
void discard_typed_keys() {}

namespace {

// The install's hold on console events: 0 outside the install, 1 held,
// 2 held and an event came meanwhile.
volatile LONG interrupt_state = 0;
bool handler_set = false;
// The window is being closed: nobody is left to press Enter.
volatile LONG console_closing = 0;

// Called by the system on a thread of its own, the last handler set first.
// Outside the install the event goes on to the default handler, which ends
// the program. Inside, Ctrl-C and Ctrl-Break are only recorded; closing the
// window (or a logoff or shutdown) ends the program as soon as a handler
// returns, so this thread stays here and the install, on the main thread,
// runs to its end and ends the program itself.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) InterlockedExchange(&console_closing, 1);
  if (InterlockedCompareExchange(&interrupt_state, 2, 1) == 0) return FALSE;
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  for (;;) Sleep(INFINITE);
}

}  // namespace

void hold_interrupts() {
  // Set once and never taken away: the system may be calling it on
  // another thread at any time.
  if (!handler_set) handler_set = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
  InterlockedExchange(&interrupt_state, 1);
}

bool release_interrupts() { return InterlockedExchange(&interrupt_state, 0) == 2; }

namespace {

// A console window of the program's own (a double-click in Explorer):
// the only process on its console, all three streams that console. From
// cmd.exe or PowerShell the shell shares the console; a redirected stream
// means another program reads or writes the text.
bool own_console_window() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    DWORD mode;
    if (!GetConsoleMode(GetStdHandle(which), &mode)) return false;
  }
  return true;
}

// Keeps the window open until Enter is pressed, so that the last words
// can be read: the window closes when the program ends. Keys typed before
// the question do not answer it.
void wait_for_enter() {
  write(Stream::out, "\nPress Enter to close this window.\n");
  flush(Stream::out);
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(in);
  in_next = in_filled = 0;
  for (;;) {
    DWORD got = 0;
    if (console_closing != 0 || !ReadFile(in, in_buffer, sizeof in_buffer, &got, nullptr) ||
        got == 0)
      return;
    for (DWORD i = 0; i < got; ++i)
      if (in_buffer[i] == '\n' || in_buffer[i] == '\r') return;
  }
}

}  // namespace

void exit(int status) {
  flush(Stream::out);
  flush(Stream::err);
  if (console_closing == 0 && !output_lost() && own_console_window()) wait_for_enter();
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace platform
