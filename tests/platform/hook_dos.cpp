// The contract's hook on DOS (platform/dos/files.cpp reads ahead 8 KB).
// A read fails on a handle DOS opened for writing only (3Fh with carry).
// DOSBox's folders of the host show no hidden or system files, and its
// set-attributes call changes nothing.
#include "platform/dos/dos.h"
#include "tests/platform/contract.h"

namespace contract {

namespace {

// Longer than the read-ahead, so that the longest reads go straight.
uint8_t buffer[9000];

constexpr uint8_t fn_create = 0x3C;
constexpr uint8_t fn_delete = 0x41;
constexpr uint8_t fn_rename = 0x56;

}  // namespace

const Platform under_test = {buffer,  sizeof buffer, 8192,  "NUL",
                             nullptr, nullptr,       false, platform::file_not_found};

platform::File open_failing() {
  return static_cast<platform::File>(
      dos::call(dos::ax(dos::fn_open, 1), 0, 0, dos::offset_of("BAD.BIN")));
}

// A new file, written, then put in the old one's place: its time is now,
// the old one's (tests/lib/contract_fixture.py) years ago.
bool replace_file() {
  const int32_t h = dos::call(dos::ax(fn_create), 0, 0, dos::offset_of("REPL.NEW"));
  if (h < 0) return false;
  const uint16_t handle = static_cast<uint16_t>(h);
  const bool written =
      dos::call(dos::ax(dos::fn_write), handle, 9, dos::offset_of("same size")) == 9;
  if (dos::call(dos::ax(dos::fn_close), handle) < 0 || !written) return false;
  if (dos::call(dos::ax(fn_delete), 0, 0, dos::offset_of("REPL.BIN")) < 0) return false;
  dos::Registers r = {};
  r.ax = dos::ax(fn_rename);
  r.dx = dos::offset_of("REPL.NEW");
  r.di = dos::offset_of("REPL.BIN");
  return dos::int21(r);
}

}  // namespace contract
