// Find First / Find Next over the in-memory folder, delivering what the
// host's search delivers: the entries of one folder in the disk's order
// whose names match the pattern regardless of case; no dot-files, no
// directories (unless the mask asks for them); symbolic links and names
// with a backslash marked, for the walk to skip them aloud.
#include <fnmatch.h>

#include <cstring>

#include "platform/fault/folder.h"
#include "platform/own_state.h"
#include "platform/platform.h"
#include "platform/search_pattern.h"

namespace platform {

namespace {

// The search's state in the caller's FindRecord: the search walks the
// in-memory folder by index, so it holds only where it stands.
struct Search {
  int32_t next;  // index of the folder entry to look at next
  uint16_t attribute_mask;
  EntryKind kind;       // of the entry in name
  char directory[256];  // the folder searched, as the pattern names it
  char wildcard[256];   // the name pattern of the search
  char name[256];
};
Search& state(FindRecord& record) { return search_state<Search>(record); }
const Search& state(const FindRecord& record) { return search_state<Search>(record); }

bool wanted(const fault::Entry& e, const Search& record) {
  if (!fault::same_path(e.directory, record.directory)) return false;
  if (e.name[0] == '.' && (record.attribute_mask & attribute_hidden) == 0) return false;
  if (e.name.size() >= sizeof(Search::name)) return false;
  if (::fnmatch(record.wildcard, e.name.c_str(), FNM_CASEFOLD) != 0) return false;
  if (e.kind != EntryKind::plain_file) return true;
  return !e.is_directory || (record.attribute_mask & attribute_directory) != 0;
}

bool next_entry(Search& record) {
  const std::vector<fault::Entry>& entries = fault::folder();
  while (record.next >= 0 && static_cast<size_t>(record.next) < entries.size()) {
    const fault::Entry& e = entries[static_cast<size_t>(record.next++)];
    if (wanted(e, record)) {
      std::strcpy(record.name, e.name.c_str());
      record.kind = e.kind;
      return true;
    }
  }
  record.next = -1;
  return false;
}

}  // namespace

bool find_first(const char* pattern, uint16_t attribute_mask, FindRecord& into) {
  Search& record = state(into);
  record.next = -1;
  record.name[0] = '\0';
  record.attribute_mask = attribute_mask;
  const PatternParts parts = split_pattern(pattern);
  size_t dir_length = parts.folder_length;
  if (dir_length > 0) --dir_length;  // without the separator
  if (dir_length >= sizeof record.directory ||
      std::strlen(parts.wildcard) >= sizeof record.wildcard)
    return false;
  std::memcpy(record.directory, pattern, dir_length);
  record.directory[dir_length] = '\0';
  std::strcpy(record.wildcard, parts.wildcard);
  record.next = 0;
  return next_entry(record);
}

bool find_next(FindRecord& record) { return next_entry(state(record)); }

const char* found_name(const FindRecord& record) { return state(record).name; }

EntryKind found_kind(const FindRecord& record) { return state(record).kind; }

}  // namespace platform
