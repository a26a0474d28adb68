// The promises of platform/platform.h, checked the same way on every
// platform (contract.cpp), and what each platform's hook file
// (hook_PLATFORM.cpp) tells the checks about itself.
//
// Run in a folder made by tests/lib/contract_fixture.py: DATA.BIN (data_size
// bytes, byte i = i * 7 mod 251, larger than every platform's read-ahead),
// SCRATCH.BIN (its first scratch_size bytes, changed here), ALIGNED.BIN
// (its first aligned_size bytes, a whole number of clusters on every FAT
// disk, changed here), REPL.BIN ("same size", replaced here), BAD.BIN
// (whose reads fail, see the hook), DIR with A.TXT, B.TXT, C.TXT, the
// folder SUB.TXT and the platform's hidden and system files. Standard input: "a\r\n", Ctrl-Z, "b".
//
// Prints the console's numbers, a line for every check that fails, and
// "contract ok" or "contract failed".
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace contract {

constexpr uint32_t data_size = 140000;
constexpr uint16_t scratch_size = 10000;
constexpr uint16_t aligned_size = 24576;

inline uint8_t expected_byte(uint32_t offset) { return static_cast<uint8_t>(offset * 7 % 251); }

struct Platform {
  // Room for the largest read the checks make (DOS has no 64 KB to spare).
  uint8_t* buffer;
  uint16_t buffer_size;
  // The read-ahead's length (the platform's files.cpp), whose edges the
  // reads cross.
  uint32_t read_ahead;
  // A name that opens a device, nullptr where the platform has none.
  const char* device;
  // DIR's hidden and system entries, nullptr where the platform has none.
  const char* hidden;
  const char* system;
  // The read-only bit set on a handle reads back (not on DOSBox's folders
  // of the host, whose set-attributes call changes nothing).
  bool keeps_read_only;
  // What an open of a name that does not exist gives.
  platform::File missing;
};
extern const Platform under_test;

// A handle of BAD.BIN on which every read fails: each platform has its own
// way of making that happen.
platform::File open_failing();

// Another program replaces REPL.BIN by a new file of the same bytes.
bool replace_file();

// Runs the checks; the number that failed.
int run();

// One check: quiet when it holds, else a line "NAME FAIL", counted. For
// the checks a platform's own program makes beside the contract.
void check(const char* name, bool ok);

// How many checks have failed so far.
int failed_checks();

}  // namespace contract
