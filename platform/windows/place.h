// Where a file lies, for this platform's own sources: the folder a search
// runs in is held open for the rest of the run (it cannot be renamed or
// removed meanwhile), and a file opened under that folder's name for a
// change must lie in it. A name under the folder may still lead out of it:
// a Linux symbolic link under wine, which shows no reparse point, or a name
// holding backslashes.
#pragma once

#include <windows.h>

namespace platform::windows {

// A letter of the ASCII alphabet in upper case: Windows names compare
// regardless of case.
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the file name in path is a name Windows keeps for a device
// (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$), with or without
// an extension: such a name opens the device, wherever the folder.
bool names_device(const char* path);

// Opens and holds the folder of a search pattern ("flight\\*.exe" holds
// "flight"), once per folder; a pattern without a folder holds nothing.
void hold_folder(const char* pattern);

// For a path under the held folder ("flight\\NAME"): true when the file
// that h has open lies directly in that folder. True for every path not
// under it.
bool lies_in_folder(const char* path, HANDLE h);

// True when the file that h has open bears name itself, not another name
// of the same file (a Linux symbolic link under wine leading to a file of
// the same folder, which shows no reparse point).
bool final_name_is(const char* name, HANDLE h, bool ignoring_case);

}  // namespace platform::windows
