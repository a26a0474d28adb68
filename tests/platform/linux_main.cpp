// The contract on Linux, and the checks only Linux has: a symbolic
// link is never opened for a change, and the identity changes with the
// size. Run like the fault platform's program (run_contract.py) in the
// contract's folder, with LINK.BIN, a symbolic link to DATA.BIN beside it.
// Quiet when a check holds.
#include <cstdio>

#include "tests/platform/contract.h"

namespace {

using contract::check;
using platform::File;
using platform::OpenMode;

bool refused(const char* path, OpenMode mode) {
  const File f = platform::open_file(path, mode);
  if (f >= 0) platform::close_file(f);
  return f == platform::no_file;
}

// A link to a file of the folder: read through, never changed through.
void links() {
  const File r = platform::open_file("LINK.BIN", OpenMode::read);
  check("link, read", r >= 0);
  platform::close_file(r);
  check("link, attributes", refused("LINK.BIN", OpenMode::attributes));
  check("link, update", refused("LINK.BIN", OpenMode::read_write));
}

// Written past its end, the file is no longer the one analysed.
void grown() {
  std::FILE* made = std::fopen("GROW.BIN", "wb");
  const bool written = made != nullptr && std::fwrite("grows", 1, 5, made) == 5;
  if (made != nullptr) std::fclose(made);
  platform::FileIdentity before = {};
  const File f = platform::open_file("GROW.BIN", OpenMode::read_write);
  const uint8_t more = '!';
  check("grown", written && platform::identify(f, before) && platform::same_file(f, before) &&
                     platform::seek_file(f, 5) && platform::write_file(f, &more, 1) &&
                     !platform::same_file(f, before));
  platform::close_file(f);
  std::remove("GROW.BIN");
}

}  // namespace

int main() {
  contract::run();
  links();
  grown();
  platform::exit(contract::failed_checks() == 0 ? 0 : 1);
}
