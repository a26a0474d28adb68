// The contract's hook on Windows (platform/windows/files.cpp reads ahead
// 64 KB). Under wine, BAD.BIN is a Linux symbolic link to /proc/self/mem
// (tests/lib/contract_fixture.py): a file on the disk to Windows, whose
// read at offset 0 fails (EIO).
#include <windows.h>

#include "tests/platform/contract.h"

namespace contract {

namespace {
uint8_t buffer[65535];
}

const Platform under_test = {buffer,    sizeof buffer, 65536, "NUL",
                             "HID.TXT", "SYS.TXT",     true,  platform::no_file};

platform::File open_failing() { return platform::open_file("BAD.BIN", platform::OpenMode::read); }

// The new file exists before the old one goes, so it cannot take over the
// old one's number: a replacement as an editor or a copy makes it.
bool replace_file() {
  const HANDLE h = CreateFileA("REPL.NEW", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(h, "same size", 9, &written, nullptr) && written == 9;
  return CloseHandle(h) && ok && MoveFileExA("REPL.NEW", "REPL.BIN", MOVEFILE_REPLACE_EXISTING);
}

}  // namespace contract
