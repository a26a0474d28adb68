// The contract's hook on the fault platform, which has no read-ahead: its
// reads come straight from the folder in memory. Its faults come from the
// script in MERVOX_FAULTS, set here before the folder is first loaded:
// every read of BAD.BIN fails, and DEVICE.BIN opens as a device.
#include <cstdlib>

#include "platform/fault/folder.h"
#include "tests/platform/contract.h"

namespace contract {

namespace {
uint8_t buffer[65535];

[[maybe_unused]] const bool script_set =
    setenv("MERVOX_FAULTS", "read_r:BAD.BIN=fail;kind:DEVICE.BIN=device", 1) == 0;
}  // namespace

const Platform under_test = {buffer,     sizeof buffer, 65536, "DEVICE.BIN",
                             ".HID.TXT", nullptr,       true,  platform::no_file};

platform::File open_failing() { return platform::open_file("BAD.BIN", platform::OpenMode::read); }

bool replace_file() {
  platform::fault::swap_file("REPL.BIN");
  return true;
}

}  // namespace contract
