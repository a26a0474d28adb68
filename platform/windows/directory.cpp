// Find First / Find Next on Windows: FindFirstFileA and FindNextFileA, with
// DOS's attribute rule: an entry that is a directory, hidden or system is
// delivered only when the mask asks for that bit, so the mask 0 gives plain
// files only. Names are delivered as the directory holds them, long names
// included, and must match the pattern by their long name: Windows also
// matches a generated short name, which would find "x.exee" for "*.exe". A
// reparse point (a symbolic link, a junction) is delivered marked, for the
// walk to skip it aloud, and so is a file whose name leads out of the
// searched folder or to another name in it (a Linux symbolic link under
// wine shows no reparse point). Every other name is delivered as it is,
// however odd: the walk says why it passes over a name that a path cannot
// hold.
#include <windows.h>

#include "place.h"
#include "platform/own_state.h"
#include "platform/platform.h"
#include "platform/search_pattern.h"
#include "platform_names.h"

namespace platform {

namespace {

// The search's state in the caller's FindRecord: the FindFirstFileA handle
// and the entry it delivered. A long name can hold up to MAX_PATH
// characters.
struct Search {
  void* search;  // the FindFirstFileA handle; null when none is open
  uint16_t attribute_mask;
  EntryKind kind;      // of the entry in name
  char folder[262];    // the pattern up to its file name ("flight\\")
  char wildcard[260];  // the name part of the pattern, matched against long names
  char name[260];
};
Search& state(FindRecord& record) { return search_state<Search>(record); }
const Search& state(const FindRecord& record) { return search_state<Search>(record); }

constexpr DWORD rule_bits =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;

// "*" and "?" as the shell has them, regardless of case.
bool matches(const char* wildcard, const char* name) {
  if (*wildcard == '\0') return *name == '\0';
  if (*wildcard == '*') {
    for (const char* rest = name;; ++rest) {
      if (matches(wildcard + 1, rest)) return true;
      if (*rest == '\0') return false;
    }
  }
  if (*name == '\0') return false;
  if (*wildcard != '?' && windows::upper(*wildcard) != windows::upper(*name)) return false;
  return matches(wildcard + 1, name + 1);
}

bool copy(char* into, size_t capacity, const char* from) {
  size_t i = 0;
  for (; from[i] != '\0'; ++i) {
    if (i + 1 >= capacity) return false;
    into[i] = from[i];
  }
  into[i] = '\0';
  return true;
}

// U+FFFD (EF BF BD), what the A functions put in a UTF-8 name in place of
// what they could not convert: wine's stand-in for bytes of a Linux name
// that are not UTF-8 (caf\xe9.exe and caf\xe8.exe both come as caf\uFFFD.exe,
// with one short name, CAF_~4DV.EXE, for the two), Windows's for half a
// surrogate pair.
bool holds_stand_in(const char* name) {
  for (; *name != '\0'; ++name)
    if (name[0] == '\xEF' && name[1] == '\xBF' && name[2] == '\xBD') return true;
  return false;
}

// A character no Windows name may hold, or what the A functions put in
// place of a character they could not convert ("?" in a legacy code page,
// U+FFFD in UTF-8). The name does not open.
bool holds_unopenable(const char* name) {
  for (const char* n = name; *n != '\0'; ++n) {
    for (const char* c = "*?<>|\""; *c != '\0'; ++c)
      if (*n == *c) return true;
  }
  return holds_stand_in(name);
}

// A name that, put after the folder, names exactly this entry: no path
// character, no control byte, no device.
bool opens_as_itself(const char* name) {
  for (const char* c = name; *c != '\0'; ++c)
    if (*c == '\\' || *c == '/' || *c == ':' || is_control_byte(*c)) return false;
  return !windows::names_device(name);
}

// Whether the entry's name leads elsewhere: to a file out of the searched
// folder, or to another name of the folder (which would offer one file
// twice). own_name: the entry's long name, which the file's final name
// must be, or nullptr where it cannot be compared (a long name that came
// with a stand-in for characters the code page lacks). by_short_name: the
// entry is opened by its short name, which wine gives two names that
// differ only in case alike: the names are then compared regardless of
// case, and a file met twice that way is left to the analysis, which
// passes over a second name. A file that cannot be opened here is left
// for the analysis to report.
bool leads_out(const Search& record, const char* own_name, bool by_short_name) {
  char path[sizeof record.folder + sizeof record.name];
  size_t n = 0;
  for (const char* c = record.folder; *c != '\0'; ++c) path[n++] = *c;
  for (const char* c = record.name; *c != '\0'; ++c) path[n++] = *c;
  path[n] = '\0';
  const HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool out = GetFileType(h) == FILE_TYPE_DISK &&
                   (!windows::lies_in_folder(path, h) ||
                    (own_name != nullptr && !windows::final_name_is(own_name, h, by_short_name)));
  CloseHandle(h);
  return out;
}

// Takes the entry into the record when the search may deliver it.
bool take(const WIN32_FIND_DATAA& d, Search& record) {
  const char* name = d.cFileName;
  if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return false;
  if ((d.dwFileAttributes & rule_bits & ~static_cast<DWORD>(record.attribute_mask)) != 0)
    return false;
  // Where names are UTF-8, a long name with a stand-in is delivered as it
  // came, marked, for the walk to pass over as the Linux build does: its
  // short name may be another file's too. A long name with characters
  // outside a legacy ANSI code page comes with a stand-in for them and
  // would not open, nor would a Linux name under wine that holds "*", "<",
  // ">", "|" or a quote: the short name does.
  const bool unconvertible = names_in_utf8() && holds_stand_in(name);
  if (!unconvertible && holds_unopenable(name) && d.cAlternateFileName[0] != '\0')
    name = d.cAlternateFileName;
  if (!matches(record.wildcard, name)) return false;
  if (!copy(record.name, sizeof record.name, name)) return false;
  if (unconvertible) {
    record.kind = EntryKind::unconvertible_name;
    return true;
  }
  record.kind = (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::reparse_point
                                                                         : EntryKind::plain_file;
  // A short name taken where names are UTF-8 stands for a long name that
  // holds only what no Windows name may (a Linux name under wine, which
  // gives such a file's final name as it is): a link under such a name
  // must lead to it as well.
  const char* own_name = name == d.cFileName || names_in_utf8() ? d.cFileName : nullptr;
  if (record.kind == EntryKind::plain_file && opens_as_itself(record.name) &&
      leads_out(record, own_name, name != d.cFileName))
    record.kind = EntryKind::reparse_point;
  return true;
}

void end_search(Search& record) {
  if (record.search != nullptr) FindClose(static_cast<HANDLE>(record.search));
  record.search = nullptr;
}

// From the entry in d on, the first one the search may deliver.
bool deliver(WIN32_FIND_DATAA& d, Search& record) {
  const HANDLE h = static_cast<HANDLE>(record.search);
  do {
    if (take(d, record)) return true;
  } while (FindNextFileA(h, &d));
  end_search(record);
  return false;
}

}  // namespace

bool find_first(const char* pattern, uint16_t attribute_mask, FindRecord& into) {
  Search& record = state(into);
  end_search(record);
  record.name[0] = '\0';
  record.attribute_mask = attribute_mask;
  const PatternParts parts = split_pattern(pattern, true);
  if (!copy(record.wildcard, sizeof record.wildcard, parts.wildcard)) return false;
  const size_t folder_length = parts.folder_length;
  if (folder_length >= sizeof record.folder) return false;
  for (size_t i = 0; i < folder_length; ++i) record.folder[i] = pattern[i];
  record.folder[folder_length] = '\0';
  windows::hold_folder(pattern);

  WIN32_FIND_DATAA d;
  const HANDLE h = FindFirstFileA(pattern, &d);
  if (h == INVALID_HANDLE_VALUE) return false;
  record.search = h;
  return deliver(d, record);
}

bool find_next(FindRecord& into) {
  Search& record = state(into);
  if (record.search == nullptr) return false;
  WIN32_FIND_DATAA d;
  if (!FindNextFileA(static_cast<HANDLE>(record.search), &d)) {
    end_search(record);
    return false;
  }
  return deliver(d, record);
}

const char* found_name(const FindRecord& record) { return state(record).name; }

EntryKind found_kind(const FindRecord& record) { return state(record).kind; }

}  // namespace platform
