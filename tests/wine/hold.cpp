// hold.exe PATH: holds PATH for update the way another copy of the tool
// does (read and write access, shared with readers only), says "held" on
// standard output, and lets go when its standard input ends. The wine
// runner starts it to show what a second copy of the tool meets.
// hold.exe PATH FIRST COUNT: opens PATH for reading, shared with everyone,
// and holds bytes FIRST to FIRST + COUNT - 1 with an exclusive LockFileEx
// instead, as a program that locks a record of a file does.
#include <windows.h>

#include <cstdlib>

namespace {

void say(const char* text) {
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, lstrlenA(text), &written, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    say("usage: hold PATH [FIRST COUNT]\r\n");
    return 2;
  }
  const bool range = argc == 4;
  const HANDLE h = range ? CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                         : CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    say("cannot hold\r\n");
    return 1;
  }
  if (range) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    const DWORD count = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, count, 0, &at)) {
      say("cannot lock\r\n");
      return 1;
    }
  }
  say("held\r\n");
  char c;
  DWORD got;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1) {
  }
  CloseHandle(h);
  return 0;
}
