// The contract's hook on Linux (platform/posix/files.cpp reads ahead 64 KB).
// BAD.BIN is a symbolic link to /proc/self/mem
// (tests/lib/contract_fixture.py): a regular file to the open, whose read
// at offset 0 fails with EIO.
#include <unistd.h>
#include <cstdio>

#include "tests/platform/contract.h"

namespace contract {

namespace {
uint8_t buffer[65535];
}

// A dot-file is Linux's hidden file; it has no system files and no
// devices (anything but a regular file opens no file).
const Platform under_test = {buffer,     sizeof buffer, 65536, nullptr,
                             ".HID.TXT", nullptr,       true,  platform::no_file};

platform::File open_failing() { return platform::open_file("BAD.BIN", platform::OpenMode::read); }

// The new file exists before the old one goes, so it cannot take over the
// old one's inode: a replacement as an editor or a copy makes it.
bool replace_file() {
  std::FILE* f = std::fopen("REPL.NEW", "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite("same size", 1, 9, f) == 9;
  return std::fclose(f) == 0 && written && std::rename("REPL.NEW", "REPL.BIN") == 0;
}

}  // namespace contract
