// Find First / Find Next on a POSIX system: the entries of one directory, in the
// directory's own order, whose names match the pattern regardless of case.
// Plain files only: dot-files count as hidden, and directories, FIFOs,
// sockets and devices are never delivered. Symbolic links are delivered
// marked, and names with a backslash as they are, for the walk to skip them
// aloud. The searched folder is held open by descriptor from the first
// call on (paths.h), and read through it.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/own_state.h"
#include "platform/platform.h"
#include "platform/posix/paths.h"
#include "platform/search_pattern.h"

namespace platform {

namespace {

// The search's state in the caller's FindRecord: a POSIX file name can
// be far longer than DOS's 8.3, so it holds a whole NAME_MAX name.
struct Search {
  void* directory;  // the open directory stream of the search
  uint16_t attribute_mask;
  EntryKind kind;      // of the entry in name
  char wildcard[256];  // the name pattern of the search
  char name[256];
};
Search& state(FindRecord& record) { return search_state<Search>(record); }
const Search& state(const FindRecord& record) { return search_state<Search>(record); }

bool wanted(DIR* d, const dirent* e, Search& record) {
  if (e->d_name[0] == '.' && (record.attribute_mask & attribute_hidden) == 0) return false;
  if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) return false;
  if (std::strlen(e->d_name) >= sizeof(Search::name)) return false;
  if (::fnmatch(record.wildcard, e->d_name, FNM_CASEFOLD) != 0) return false;
  struct stat st;
  if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    record.kind = EntryKind::symbolic_link;
    return true;
  }
  // A name holding a backslash is delivered whatever it is, so that the
  // walk can say it passed over it.
  if (std::strchr(e->d_name, '\\') != nullptr) {
    record.kind = EntryKind::plain_file;
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
  }
  record.kind = EntryKind::plain_file;
  if (S_ISREG(st.st_mode)) return true;
  return S_ISDIR(st.st_mode) && (record.attribute_mask & attribute_directory) != 0;
}

bool next_entry(Search& record) {
  DIR* d = static_cast<DIR*>(record.directory);
  if (d == nullptr) return false;
  while (const dirent* e = ::readdir(d)) {
    if (wanted(d, e, record)) {
      std::strcpy(record.name, e->d_name);
      return true;
    }
  }
  ::closedir(d);
  record.directory = nullptr;
  return false;
}

}  // namespace

bool find_first(const char* pattern, uint16_t attribute_mask, FindRecord& into) {
  Search& record = state(into);
  if (record.directory != nullptr) ::closedir(static_cast<DIR*>(record.directory));
  record.directory = nullptr;
  record.name[0] = '\0';
  record.attribute_mask = attribute_mask;

  char directory[4096];
  const PatternParts parts = split_pattern(pattern);
  const size_t dir_length = parts.folder_length;
  if (dir_length >= sizeof directory || std::strlen(parts.wildcard) >= sizeof record.wildcard)
    return false;
  std::memcpy(directory, pattern, dir_length);
  directory[dir_length] = '\0';
  std::strcpy(record.wildcard, parts.wildcard);

  // The folder is opened once, when the search starts, and the stream reads
  // that folder whatever its name leads to later; the files it delivers are
  // opened in it (files.cpp).
  DIR* d = nullptr;
  if (dir_length == 0) {
    d = ::opendir(".");
  } else {
    const int folder = posix::keep_folder(directory);
    if (folder < 0) return false;
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    d = ::fdopendir(fd);
    if (d == nullptr) ::close(fd);
  }
  if (d == nullptr) return false;
  record.directory = d;
  return next_entry(record);
}

bool find_next(FindRecord& record) { return next_entry(state(record)); }

const char* found_name(const FindRecord& record) { return state(record).name; }

EntryKind found_kind(const FindRecord& record) { return state(record).kind; }

}  // namespace platform
