// DOS paths on a POSIX system: "\\" becomes "/", and each component is
// found regardless of case, an exact match first.
#pragma once

#include <cstddef>

namespace platform::posix {

// Writes the native path for dos_path into out; false when it does not fit.
bool native_path(const char* dos_path, char* out, size_t capacity);

// The folder of a directory search ("flight\\"), opened once when the
// search starts and kept open for the whole run, so that the files the
// search delivers are opened in that very folder, whatever its name leads
// to later. Returns the kept descriptor, or -1.
int keep_folder(const char* dos_directory);

// When dos_path names an entry directly inside the kept folder: that
// folder's descriptor, with name set to the entry's name in dos_path.
// -1 for every other path.
int kept_folder_of(const char* dos_path, const char*& name);

// Whether the kept folder's DOS name still leads to the kept folder.
bool kept_folder_still_named();

// The entry of the folder open on directory that matches name regardless
// of case, an exact match first, into out (capacity bytes); name itself
// when none does. False when it does not fit.
bool match_entry(int directory, const char* name, char* out, size_t capacity);

}  // namespace platform::posix
