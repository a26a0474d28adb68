// Device names and the held folder (place.h).
#include "place.h"

#include <initializer_list>

namespace platform::windows {

namespace {

// The folder as the search pattern names it, with its separator
// ("flight\\"), the handle that holds it, and its final path.
struct Folder {
  char prefix[262];
  HANDLE handle;     // null when none is held
  bool final_known;  // final path was read
  DWORD final_kind;  // how: with the drive letter, or the volume's device name
  DWORD final_length;
  wchar_t final_path[32768];
};

constinit Folder folder = {};

// A file's final path, of the same kind as the folder's.
wchar_t file_path[32768];

bool same_prefix(const char* path, const char* prefix) {
  for (; *prefix != '\0'; ++path, ++prefix)
    if (upper(*path) != upper(*prefix)) return false;
  return true;
}

size_t length(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool names_device(const char* path) {
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c)
    if (is_separator(*c) || *c == ':') name = c + 1;
  // The device is named by what comes before the first dot, less any
  // spaces at its end: "NUL", "nul.exe", "CON .TXT", "COM1.tar.gz".
  size_t n = 0;
  while (name[n] != '\0' && name[n] != '.') ++n;
  while (n > 0 && name[n - 1] == ' ') --n;
  char base[8] = {};
  if (n < 3 || n > 7) return false;
  for (size_t i = 0; i < n; ++i) base[i] = upper(name[i]);
  static constexpr const char* fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* f : fixed) {
    size_t i = 0;
    while (f[i] != '\0' && f[i] == base[i]) ++i;
    if (f[i] == '\0' && base[i] == '\0') return true;
  }
  if (n != 4) return false;
  const bool port = (base[0] == 'C' && base[1] == 'O' && base[2] == 'M') ||
                    (base[0] == 'L' && base[1] == 'P' && base[2] == 'T');
  // The digit may be 0-9 or, in the ANSI code page, a superscript 1, 2, 3.
  const auto digit = static_cast<unsigned char>(base[3]);
  return port &&
         ((digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3);
}

void hold_folder(const char* pattern) {
  size_t end = 0;
  for (size_t i = 0; pattern[i] != '\0'; ++i)
    if (is_separator(pattern[i])) end = i + 1;
  if (end == 0 || end >= sizeof folder.prefix) return;
  // Held already; a folder that could not be held (it was missing) is
  // looked for again.
  if (folder.handle != nullptr && folder.handle != INVALID_HANDLE_VALUE &&
      length(folder.prefix) == end && same_prefix(pattern, folder.prefix))
    return;
  if (folder.handle != nullptr && folder.handle != INVALID_HANDLE_VALUE) CloseHandle(folder.handle);
  for (size_t i = 0; i < end; ++i) folder.prefix[i] = pattern[i];
  folder.prefix[end] = '\0';
  char name[sizeof folder.prefix];
  for (size_t i = 0; i + 1 < end; ++i) name[i] = pattern[i];
  name[end - 1] = '\0';
  // Listing access, so that the sharing mode counts: without
  // FILE_SHARE_DELETE nobody can rename or remove the folder while we
  // hold it, and its final path stays the folder's.
  folder.handle = CreateFileA(name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  folder.final_known = false;
  if (folder.handle == INVALID_HANDLE_VALUE) return;
  // A volume without a drive letter (mounted in a folder) has its device
  // name instead.
  const DWORD capacity = sizeof folder.final_path / sizeof(wchar_t);
  DWORD n = 0;
  for (DWORD kind : {VOLUME_NAME_DOS, VOLUME_NAME_NT}) {
    folder.final_kind = FILE_NAME_NORMALIZED | kind;
    n = GetFinalPathNameByHandleW(folder.handle, folder.final_path, capacity, folder.final_kind);
    if (n != 0 && n < capacity) break;
  }
  if (n == 0 || n >= capacity) return;
  // The root of a drive ends with its separator already.
  folder.final_length = folder.final_path[n - 1] == L'\\' ? n - 1 : n;
  folder.final_known = true;
}

bool lies_in_folder(const char* path, HANDLE h) {
  if (folder.handle == nullptr || !same_prefix(path, folder.prefix)) return true;
  // The folder could not be held or its place not read: nothing under its
  // name can be shown to lie in it.
  if (!folder.final_known) return false;
  const DWORD capacity = sizeof file_path / sizeof(wchar_t);
  const DWORD n = GetFinalPathNameByHandleW(h, file_path, capacity, folder.final_kind);
  const DWORD f = folder.final_length;
  if (n == 0 || n >= capacity || n <= f + 1 || file_path[f] != L'\\') return false;
  for (DWORD i = f + 1; i < n; ++i)
    if (file_path[i] == L'\\') return false;
  // Windows compares names without regard to case, as the file system does.
  return CompareStringOrdinal(file_path, static_cast<int>(f), folder.final_path,
                              static_cast<int>(f), TRUE) == CSTR_EQUAL;
}

// Only the last name counts: the path is asked for without its volume,
// which every volume can give, a drive letter or none. The names must be
// the same to the letter (a link a.exe to A.EXE, which wine shows as a
// plain file, differs only in case), unless ignoring_case.
bool final_name_is(const char* name, HANDLE h, bool ignoring_case) {
  const DWORD capacity = sizeof file_path / sizeof(wchar_t);
  const DWORD n =
      GetFinalPathNameByHandleW(h, file_path, capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_NONE);
  if (n == 0 || n >= capacity) return false;
  DWORD last = n;
  while (last > 0 && file_path[last - 1] != L'\\') --last;
  wchar_t wide[MAX_PATH];
  const int w = MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH);
  return w > 1 && CompareStringOrdinal(file_path + last, static_cast<int>(n - last), wide, w - 1,
                                       ignoring_case ? TRUE : FALSE) == CSTR_EQUAL;
}

}  // namespace platform::windows
