// hold.exe PATH: holds PATH for update the way another copy of the tool
// does (read and write access, shared with readers only), says "held" on
// standard output, and lets go when its standard input ends. The wine
// runner starts it to show what a second copy of the tool meets.
#include <windows.h>

namespace {

void say(const char* text) {
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, lstrlenA(text), &written, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    say("usage: hold PATH\r\n");
    return 2;
  }
  const HANDLE h = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    say("cannot hold\r\n");
    return 1;
  }
  say("held\r\n");
  char c;
  DWORD got;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1) {
  }
  CloseHandle(h);
  return 0;
}
