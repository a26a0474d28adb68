// wptest.exe: checks of the Windows platform that the tools' scenarios
// reach only by chance: reads through the buffer, positions after a write,
// the hold of an update open, the attribute word, the search's attribute
// rule and long names, which file a handle has open and where it lies,
// device names, the console's events, numbers, newlines and input. Run under
// wine as a scenario (tests/wine/scenarios_windows.py) in a folder holding
// DATA.BIN (10000 bytes, byte i = i * 7 mod 251), SCRATCH.BIN (a copy,
// changed here), REPL.BIN (replaced here), DIR with A.TXT, b.txt,
// "a long name.txt", HID.TXT (hidden), SYS.TXT (system), x.txtt and the
// folder SUB.TXT, DEV with files under device names, and LNK with IN.TXT,
// the Linux symbolic links SAME.TXT (to IN.TXT) and OUT.TXT (to DATA.BIN,
// outside LNK) and "x\..\DATA.TXT". Prints one line per check and "done";
// a failed check names itself.
#include <windows.h>

#include <cstdint>
#include <initializer_list>

#include "platform/platform.h"

namespace {

using platform::File;
using platform::OpenMode;
using platform::Stream;

constexpr uint16_t data_size = 10000;

uint8_t expected_byte(uint32_t offset) { return static_cast<uint8_t>(offset * 7 % 251); }

uint8_t buffer[6000];
int failures = 0;

void check(const char* name, bool ok) {
  platform::write(Stream::out, name);
  platform::write(Stream::out, ok ? " ok\n" : " FAIL\n");
  if (!ok) ++failures;
}

// count bytes read from f match DATA.BIN at offset.
bool reads(File f, uint32_t offset, uint16_t count) {
  if (platform::read(f, buffer, count) != count) return false;
  for (uint16_t i = 0; i < count; ++i)
    if (buffer[i] != expected_byte(offset + i)) return false;
  return true;
}

void buffered_reads() {
  File f = platform::open("DATA.BIN", OpenMode::read);
  check("open", f >= 0);
  bool ok = true;
  uint32_t at = 0;
  for (uint16_t i = 0; i < 45; ++i, at += 100) ok = ok && reads(f, at, 100);
  ok = ok && reads(f, at, 1) && reads(f, at + 1, 5000);
  at += 5001;
  check("read sequence", ok);
  check("read end", platform::read(f, buffer, 1000) == data_size - at &&
                        buffer[0] == expected_byte(at));
  check("read after end", platform::read(f, buffer, 10) == 0 && !platform::read_failed(f));
  check("seek back", platform::seek(f, 4090) && reads(f, 4090, 20));
  check("seek past end", platform::seek(f, 20000) && platform::read(f, buffer, 10) == 0);
  check("seek negative", !platform::seek(f, -1));
  check("write on read handle", !platform::write_file(f, buffer, 10));
  check("close", platform::close(f));
  check("close twice", !platform::close(f));
}

void updates() {
  File f = platform::open("SCRATCH.BIN", OpenMode::read_write);
  check("open read_write", f >= 0);
  // Read ahead, write inside what was read ahead, read again: the read
  // sees the new bytes, and the write landed where the reader stood.
  const uint8_t abcd[4] = {'A', 'B', 'C', 'D'};
  bool ok = platform::seek(f, 90) && platform::read(f, buffer, 10) == 10 &&
            platform::write_file(f, abcd, 4) && platform::seek(f, 100) &&
            platform::read(f, buffer, 4) == 4 && buffer[0] == 'A' && buffer[3] == 'D';
  ok = ok && platform::seek(f, 9998) && platform::write_file(f, abcd, 2) &&
       platform::read(f, buffer, 1) == 0;
  check("write positions", ok);
  check("commit", platform::commit(f));

  // Held for update: a second update open is turned away as in use, a
  // reader is not.
  const File second = platform::open("SCRATCH.BIN", OpenMode::read_write);
  check("second update in use", second == platform::file_in_use);
  const File reader = platform::open("SCRATCH.BIN", OpenMode::read);
  check("reader beside update", reader >= 0 && platform::read(reader, buffer, 4) == 4);
  platform::close(reader);
  check("close written", platform::close(f));
  const File again = platform::open("SCRATCH.BIN", OpenMode::read_write);
  check("update after close", again >= 0);
  platform::close(again);
}

void refused_opens() {
  check("open missing", platform::open("MISSING.BIN", OpenMode::read) == platform::no_file);
  check("open folder", platform::open("DIR", OpenMode::read) == platform::no_file);
  check("open device", platform::open("NUL", OpenMode::read) == platform::file_is_device);
}

void attributes() {
  uint16_t a = 0;
  const platform::File f = platform::open("SCRATCH.BIN", OpenMode::attributes);
  check("get attributes", platform::get_attributes(f, a) &&
                              (a & platform::attribute_read_only) == 0);
  check("set read-only", platform::set_attributes(f, a | platform::attribute_read_only) &&
                             platform::get_attributes(f, a) &&
                             (a & platform::attribute_read_only) != 0);
  check("clear read-only",
        platform::set_attributes(f, a & ~platform::attribute_read_only) &&
            platform::get_attributes(f, a) &&
            (a & platform::attribute_read_only) == 0);
  platform::close(f);
  check("get attributes closed", !platform::get_attributes(f, a));
  check("attributes of missing", platform::open("MISSING.BIN", OpenMode::attributes) < 0);
}

// The identity of a handle's file: the same file through another handle,
// not another file, not a file put in its place under its name, not the
// file once its size changed.
void identities() {
  platform::FileIdentity data = {};
  const File f = platform::open("DATA.BIN", OpenMode::read);
  check("identify", platform::identify(f, data));
  const File again = platform::open("DATA.BIN", OpenMode::attributes);
  check("same file, another handle", platform::same_file(again, data));
  platform::close(again);
  const File other = platform::open("SCRATCH.BIN", OpenMode::read);
  check("another file", !platform::same_file(other, data));
  platform::close(other);
  platform::close(f);
  check("same file, closed handle", !platform::same_file(f, data));

  platform::FileIdentity replaced = {};
  File r = platform::open("REPL.BIN", OpenMode::read);
  const bool known = platform::identify(r, replaced);
  platform::close(r);
  // The new file exists before the old one goes, so it cannot take over
  // the old one's number: a replacement as an editor or a copy makes it.
  const HANDLE h = CreateFileA("REPL.NEW", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  const bool made = h != INVALID_HANDLE_VALUE && WriteFile(h, "same size", 9, &written, nullptr) &&
                    CloseHandle(h) && MoveFileExA("REPL.NEW", "REPL.BIN", MOVEFILE_REPLACE_EXISTING);
  r = platform::open("REPL.BIN", OpenMode::read_write);
  check("replaced under its name", known && made && !platform::same_file(r, replaced));
  platform::FileIdentity before = {};
  const uint8_t more = '!';
  check("grown", platform::identify(r, before) && platform::seek(r, 9) &&
                     platform::write_file(r, &more, 1) && !platform::same_file(r, before));
  platform::close(r);
}

// Names Windows keeps for devices open no file, whatever the mode and the
// extension, and are refused before the device is reached; names that only
// look like them are files.
void devices() {
  static constexpr const char* names[] = {"DEV\\CON.EXE", "DEV\\nul.exe", "DEV\\Aux",
                                          "DEV\\prn.txt.exe", "DEV\\COM1.EXE", "DEV\\LPT9",
                                          "DEV\\COM0.EXE", "DEV\\CONIN$", "DEV\\NUL .EXE",
                                          "NUL", "con"};
  bool all = true;
  for (const char* name : names) {
    for (OpenMode mode : {OpenMode::read, OpenMode::attributes, OpenMode::read_write}) {
      const File f = platform::open(name, mode);
      if (f >= 0) platform::close(f);
      if (f != platform::file_is_device) all = false;
    }
  }
  check("device names", all);
  bool none = true;
  for (const char* name : {"DEV\\CONSOLE.EXE", "DEV\\COM10.EXE", "DEV\\LPT.EXE", "DEV\\XNUL.EXE"}) {
    const File f = platform::open(name, OpenMode::read);
    if (f < 0) none = false;
    platform::close(f);
  }
  check("names like devices", none);
}

// Every name one search delivers, with its kind, on one line.
void list(const char* pattern, uint16_t mask) {
  static platform::FindRecord record = {};
  if (platform::find_first(pattern, mask, record)) {
    do {
      platform::write(Stream::out, platform::found_name(record));
      if (platform::found_kind(record) != platform::EntryKind::plain_file)
        platform::write(Stream::out, "(not plain)");
      platform::write(Stream::out, "|");
    } while (platform::find_next(record));
  }
  platform::write(Stream::out, "\n");
}

void searches() {
  list("DIR\\*.TXT", 0);
  list("DIR\\*.TXT", platform::attribute_hidden | platform::attribute_system);
  list("DIR\\*.TXT", platform::attribute_directory);
  list("DIR\\?.txt", 0);
  platform::FindRecord record = {};
  check("find nothing", !platform::find_first("DIR\\*.COM", 0, record));
  check("find no folder", !platform::find_first("NODIR\\*.TXT", 0, record));
  check("find next after end", !platform::find_next(record));
  list("DEV\\*.EXE", 0);
}

bool refused(const char* path, OpenMode mode) {
  const File f = platform::open(path, mode);
  if (f >= 0) platform::close(f);
  return f == platform::no_file;
}

bool opens(const char* path, OpenMode mode) { return platform::close(platform::open(path, mode)); }

// Names that no Windows name may hold (a Linux folder under wine): each one
// delivered opens.
void odd_names() {
  static platform::FindRecord record = {};
  if (platform::find_first("ODD\\*.EXE", 0, record)) {
    do {
      char path[300] = "ODD\\";
      const char* name = platform::found_name(record);
      size_t n = 4;
      for (; *name != '\0' && n + 1 < sizeof path; ++name) path[n++] = *name;
      path[n] = '\0';
      platform::write(Stream::out, opens(path, OpenMode::read) ? "opens|" : "does not open|");
    } while (platform::find_next(record));
  }
  platform::write(Stream::out, "\n");
}

// Under the searched folder's name, a file opened for a change must lie in
// that folder: a Linux symbolic link leading out of it shows no reparse
// point under wine, but its file lies elsewhere. The search delivers such a
// name as a link, and the folder is held while it is searched.
void places() {
  list("LNK\\*.TXT", 0);
  check("link out, read", opens("LNK\\OUT.TXT", OpenMode::read));
  check("link out, attributes", refused("LNK\\OUT.TXT", OpenMode::attributes));
  check("link out, update", refused("LNK\\OUT.TXT", OpenMode::read_write));
  check("backslash name, update", refused("LNK\\x\\..\\..\\DATA.TXT", OpenMode::read_write));
  check("link in, update", opens("LNK\\SAME.TXT", OpenMode::read_write));
  check("file in, attributes", opens("lnk\\in.txt", OpenMode::attributes));
  check("folder held", !MoveFileA("LNK", "LNK2"));
}

// Console events, delivered as the console delivers them: a new thread
// running kernel32's CtrlRoutine, which calls the handlers from the last
// set. This program's own handler, set first, stands for the default one
// that would end it.
DWORD passed_on = 0;
volatile LONG close_seen = 0;
BOOL WINAPI last_handler(DWORD event) {
  if (event == CTRL_CLOSE_EVENT) {
    InterlockedExchange(&close_seen, 1);
    return FALSE;
  }
  passed_on |= 1u << event;
  return TRUE;
}

HANDLE deliver(DWORD event) {
  using Routine = DWORD(WINAPI*)(void*);
  const auto routine = reinterpret_cast<Routine>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CtrlRoutine")));
  if (routine == nullptr) return nullptr;
  return CreateThread(nullptr, 0, routine, reinterpret_cast<void*>(static_cast<uintptr_t>(event)),
                      0, nullptr);
}

bool delivered(DWORD event) {
  const HANDLE t = deliver(event);
  const bool done = t != nullptr && WaitForSingleObject(t, INFINITE) == WAIT_OBJECT_0;
  if (t != nullptr) CloseHandle(t);
  return done;
}

void console_events() {
  SetConsoleCtrlHandler(last_handler, TRUE);
  platform::hold_interrupts();
  check("nothing held", !platform::release_interrupts());
  const DWORD c = 1u << CTRL_C_EVENT;
  const DWORD brk = 1u << CTRL_BREAK_EVENT;
  check("outside: passed on", delivered(CTRL_C_EVENT) && delivered(CTRL_BREAK_EVENT) &&
                                  passed_on == (c | brk));
  passed_on = 0;
  platform::hold_interrupts();
  check("inside: held", delivered(CTRL_C_EVENT) && delivered(CTRL_BREAK_EVENT) && passed_on == 0);
  check("released: came", platform::release_interrupts());
  check("released again: none", !platform::release_interrupts());
  check("after: passed on", delivered(CTRL_C_EVENT) && passed_on == c);
  // Closing the window while held: the handler keeps the system's thread,
  // which would end the program once a handler returned.
  platform::hold_interrupts();
  SetConsoleCtrlHandler(last_handler, TRUE);
  const HANDLE t = deliver(CTRL_CLOSE_EVENT);
  while (t != nullptr && close_seen == 0) Sleep(1);
  check("inside: close kept", t != nullptr && WaitForSingleObject(t, 1000) == WAIT_TIMEOUT);
  check("released: close came", platform::release_interrupts());
}

// Every name one search delivers, with its kind, on one line.

void console() {
  platform::write_signed(Stream::out, -2147483647 - 1);
  platform::write(Stream::out, " ");
  platform::write_unsigned(Stream::out, 4294967295u);
  platform::write(Stream::out, " ");
  platform::write_signed(Stream::out, 0);
  platform::write(Stream::out, "\n\n");
  platform::write(Stream::err, "to stderr\n");
  // Standard input is a pipe: "a\r\n", Ctrl-Z and "b" come as they are.
  const int a = platform::read_char();
  const int cr = platform::read_char();
  const int lf = platform::read_char();
  const int ctrl_z = platform::read_char();
  const int b = platform::read_char();
  check("read_char", a == 'a' && cr == '\r' && lf == '\n' && ctrl_z == 0x1A && b == 'b');
  check("read_char after end", platform::read_char() == platform::end_of_input &&
                                   platform::read_char() == platform::end_of_input);
}

}  // namespace

int main() {
  buffered_reads();
  updates();
  refused_opens();
  attributes();
  identities();
  devices();
  searches();
  places();
  odd_names();
  console();
  console_events();
  platform::write(Stream::out, failures == 0 ? "done\n" : "failed\n");
  platform::exit(failures == 0 ? 0 : 1);
}
