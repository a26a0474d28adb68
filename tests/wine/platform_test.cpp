// wptest.exe: the platform contract (tests/platform/contract.cpp) on
// Windows, and the checks only Windows has: the hold of an update open, an
// identity that changes with the size, device names, long names in the
// search, odd names, where an opened file lies, and the console's events.
// Run under wine as a scenario (tests/wine/scenarios_windows.py) in the
// contract's folder (tests/lib/contract_fixture.py) with, beside it, LONG with
// A.TXT, b.txt, "a long name.txt" and x.txtt, DEV with files under device
// names, ODD with names no Windows name may hold, and LNK with IN.TXT, the
// Linux symbolic links SAME.TXT (to IN.TXT) and OUT.TXT (to DATA.BIN,
// outside LNK) and "x\..\DATA.TXT". Prints the contract's lines, one line
// per check here and "done"; a failed check names itself.
#include <windows.h>

#include <cstdint>
#include <initializer_list>

#include "platform/install_section.h"
#include "platform/platform.h"
#include "tests/platform/contract.h"

namespace {

using platform::File;
using platform::OpenMode;
using platform::Stream;

uint8_t buffer[16];
int failures = 0;

void check(const char* name, bool ok) {
  platform::write(Stream::out, name);
  platform::write(Stream::out, ok ? " ok\n" : " FAIL\n");
  if (!ok) ++failures;
}

void updates() {
  File f = platform::open_file("SCRATCH.BIN", OpenMode::read_write);
  check("open read_write", f >= 0);
  // Held for update: a second update open is turned away as in use, a
  // reader is not.
  const File second = platform::open_file("SCRATCH.BIN", OpenMode::read_write);
  check("second update in use", second == platform::file_in_use);
  const File reader = platform::open_file("SCRATCH.BIN", OpenMode::read);
  check("reader beside update", reader >= 0 && platform::read_file(reader, buffer, 4) == 4);
  platform::close_file(reader);
  check("close written", platform::close_file(f));
  const File again = platform::open_file("SCRATCH.BIN", OpenMode::read_write);
  check("update after close", again >= 0);
  platform::close_file(again);
}

// The identity changes with the file's size (REPL.BIN, put in place by the
// contract).
void identity_and_size() {
  const File r = platform::open_file("REPL.BIN", OpenMode::read_write);
  platform::FileIdentity before = {};
  const uint8_t more = '!';
  check("grown", platform::identify(r, before) && platform::seek_file(r, 9) &&
                     platform::write_file(r, &more, 1) && !platform::same_file(r, before));
  platform::close_file(r);
}

// Names Windows keeps for devices open no file, whatever the mode and the
// extension, and are refused before the device is reached; names that only
// look like them are files.
void devices() {
  static constexpr const char* names[] = {
      "DEV\\CON.EXE", "DEV\\nul.exe",  "DEV\\Aux",    "DEV\\prn.txt.exe", "DEV\\COM1.EXE",
      "DEV\\LPT9",    "DEV\\COM0.EXE", "DEV\\CONIN$", "DEV\\NUL .EXE",    "NUL",
      "con"};
  bool all = true;
  for (const char* name : names) {
    for (OpenMode mode : {OpenMode::read, OpenMode::attributes, OpenMode::read_write}) {
      const File f = platform::open_file(name, mode);
      if (f >= 0) platform::close_file(f);
      if (f != platform::file_is_device) all = false;
    }
  }
  check("device names", all);
  bool none = true;
  for (const char* name : {"DEV\\CONSOLE.EXE", "DEV\\COM10.EXE", "DEV\\LPT.EXE", "DEV\\XNUL.EXE"}) {
    const File f = platform::open_file(name, OpenMode::read);
    if (f < 0) none = false;
    platform::close_file(f);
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

// Long names as the folder holds them, in order, and an extension of four
// letters that *.TXT does not take.
void searches() {
  list("LONG\\*.TXT", 0);
  list("LONG\\?.txt", 0);
  list("DEV\\*.EXE", 0);
}

bool refused(const char* path, OpenMode mode) {
  const File f = platform::open_file(path, mode);
  if (f >= 0) platform::close_file(f);
  return f == platform::no_file;
}

bool opens(const char* path, OpenMode mode) {
  return platform::close_file(platform::open_file(path, mode));
}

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
  // In a folder of the folder, in a folder beside it whose name begins
  // with its name ("LNK" and "LNKS"), or beside it with a name that does
  // ("LNKB.TXT"): not in the folder.
  check("link down, update", refused("LNK\\DOWN.TXT", OpenMode::read_write));
  check("link beside, update", refused("LNK\\SIB.TXT", OpenMode::read_write));
  check("link to a name beside, update", refused("LNK\\BESIDE.TXT", OpenMode::read_write));
  check("folder held", !MoveFileA("LNK", "LNK2"));
}

// A folder missing when the search first looks for it is held by no
// handle: a file that then appears under its name (LATER renamed GONE)
// cannot be shown to lie in it and is refused for a change, until a search
// finds the folder and holds it.
void missing_folder() {
  list("GONE\\*.TXT", 0);
  const bool moved = MoveFileA("LATER", "GONE");
  check("missing folder, update", moved && refused("GONE\\F.TXT", OpenMode::read_write));
  list("GONE\\*.TXT", 0);
  check("found at last, update", opens("GONE\\F.TXT", OpenMode::read_write));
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
  check("outside: passed on",
        delivered(CTRL_C_EVENT) && delivered(CTRL_BREAK_EVENT) && passed_on == (c | brk));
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

}  // namespace

int main() {
  if (contract::run() != 0) ++failures;
  updates();
  identity_and_size();
  devices();
  searches();
  places();
  missing_folder();
  odd_names();
  console_events();
  platform::write(Stream::out, failures == 0 ? "done\n" : "failed\n");
  platform::exit(failures == 0 ? 0 : 1);
}
