// The game folder in memory: every file below the current directory,
// loaded on first use and written back to the disk when the program exits,
// so that a test finds the files as the program left them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::fault {

struct Entry {
  std::string disk_path;  // relative to the current directory: "flight/DEMO.EXE"
  std::string directory;  // the DOS path of its folder: "flight", "" at the top
  std::string name;       // as the directory holds it: "DEMO.EXE"
  EntryKind kind = EntryKind::plain_file;
  bool is_directory = false;
  bool is_device = false;     // opens as a device (kind:PATH=device)
  uint64_t serial = 0;        // which file the name holds: a swap gives it a new one
  bool on_disk_link = false;  // a symbolic link on the disk: listed, never opened
  std::vector<uint8_t> bytes;
  bool read_only = false;
  // As loaded, so that only what the program changed is written back.
  std::vector<uint8_t> loaded_bytes;
  bool loaded_read_only = false;
};

// The folder, in the order the disk's directories delivered the entries.
// The first call loads it and reads the fault script.
std::vector<Entry>& folder();

// The entry at a DOS path ("flight\\DEMO.EXE", "hs2.old"), found regardless
// of case and of the kind of slash; nullptr when there is none.
Entry* find_entry(const char* dos_path);

// True when two DOS paths name the same entry.
bool same_path(const std::string& a, const std::string& b);

// The entry's DOS path: its folder, a backslash, its name.
std::string dos_path_of(const Entry& e);

// Another program replaces the file at the path with a copy of it (a new
// file, the same bytes): handles open on it keep the old one, which is no
// longer in the folder.
void swap_file(const std::string& dos_path);

// True while a handle is open: none may be while the user is asked.
bool any_file_open();

// Writes every changed file back to the disk (bytes, then the read-only
// attribute as the owner-write bit). A file it cannot write ends the
// program with a message and status 99.
void write_back();

}  // namespace platform::fault
