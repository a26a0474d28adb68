// The fault script: which platform call fails, the how-manyth, and what it
// does instead. Read once from the environment variable MERVOX_FAULTS, a
// list of rules separated by ';':
//
//   CALL[:PATH][@OFFSET][#N]=ACTION
//   kind:PATH=link|reparse|device
//
// CALL is one of get_attr, set_attr, open_r, open_rw, open_a, read_r,
// read_rw, seek_r, seek_rw, write, commit, close_r, close_rw, close_a,
// read_char, write_out, hold_range (the _r, _rw and _a calls are those on
// a file opened for reading, for update and for its attributes; write_out
// is a write to standard output). PATH limits the rule to one file ('/'
// or '\\', any case). @OFFSET limits it to the reads and writes whose
// bytes reach that file offset; #N to the N-th call that the rule
// matches, counted from 1. A rule without #N applies to every call it
// matches.
//
// ACTION:
//   fail     the call fails; a read or write at @OFFSET moves the bytes
//            before that offset first
//   short    a read or write moves half of its bytes, then fails
//   other    a read delivers, a write stores, every byte inverted, and
//            the call reports success
//   in_use   an open for update, or a hold on a range (hold_range), finds
//            the file held by another program
//   replace:DEST<SOURCE   (read_char) another program puts SOURCE's bytes
//            into DEST while the menu waits
//   swap:FILE  just before the call, another program replaces FILE with a
//            copy of it: the same bytes in another file, as a hard link to
//            an outside copy or a renamed folder would give
//   signal   a signal (Ctrl-C) arrives during the call: held while the
//            install holds interrupts, else the program ends at once
//            with status 130
//
// The kind rule makes the directory search deliver PATH as a symbolic link
// or a reparse point, or makes PATH open as a device.
//
// A rule that never applied is named on standard error when the program
// exits: a script that misses its call makes the test fail, not pass.
#pragma once

#include <cstdint>
#include <string>

namespace platform::fault {

enum class Call : uint8_t {
  get_attr,
  set_attr,
  open_r,
  open_rw,
  open_a,
  read_r,
  read_rw,
  seek_r,
  seek_rw,
  write,
  commit,
  close_r,
  close_rw,
  close_a,
  read_char,
  write_out,
  hold_range,
};

enum class Action : uint8_t { none, fail, short_count, other, in_use, replace, swap, signal };

struct Verdict {
  Action action = Action::none;
  int64_t at = -1;   // the rule's @OFFSET, or -1
  std::string dest;  // replace: the file replaced, and where its bytes come from
  std::string source;
};

// Reads the script (once, after the folder is loaded); ends the program
// with a message when a rule cannot be read.
void load_script();

// Counts one call against every rule that names it and returns what the
// first rule that applies makes of it. A swap or a signal is carried out
// here, and the call goes on as if no rule applied. from and count are the
// file range a read or write reaches (count 0: none).
Verdict fault_for(Call call, const std::string& path, int64_t from = -1, int64_t count = 0);

// A signal or Ctrl-C, as the console takes it (console.cpp).
void signal_arrives();

// Names on standard error every rule that never applied; false if any.
bool report_unused_rules();

}  // namespace platform::fault
