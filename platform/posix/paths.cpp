#include "platform/posix/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform::posix {

namespace {

// Replaces name with the entry of d that matches it regardless of case, if
// any, and closes d.
void take_entry_case(DIR* d, char* name) {
  const size_t length = std::strlen(name);
  while (const dirent* e = ::readdir(d)) {
    if (std::strlen(e->d_name) == length && ::strcasecmp(e->d_name, name) == 0) {
      std::memcpy(name, e->d_name, length);
      break;
    }
  }
  ::closedir(d);
}

// Replaces the last component of path (which starts at name) with the
// entry of its directory that matches it regardless of case, if any.
void match_case(char* path, char* name) {
  struct stat st;
  if (::lstat(path, &st) == 0) return;  // exact match
  char saved = '\0';
  const char* directory = ".";
  if (name != path) {
    saved = name[-1];
    name[-1] = '\0';
    directory = path[0] == '\0' ? "/" : path;
  }
  DIR* d = ::opendir(directory);
  if (name != path) name[-1] = saved;
  if (d != nullptr) take_entry_case(d, name);
}

}  // namespace

bool native_path(const char* dos_path, char* out, size_t capacity) {
  size_t used = 0;
  char* component = out;
  for (const char* c = dos_path;; ++c) {
    if (used + 1 >= capacity) return false;
    const bool end = *c == '\0';
    const bool separator = *c == '\\' || *c == '/';
    if (end || separator) {
      out[used] = '\0';
      if (*component != '\0') match_case(out, component);
      if (end) return true;
      out[used++] = '/';
      component = out + used;
    } else {
      out[used++] = *c;
    }
  }
}

namespace {

// The one kept folder: its DOS name with the trailing separator, and the
// descriptor opened on it when the search started.
char kept_name[4096] = {};
size_t kept_length = 0;
int kept = -1;

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

int keep_folder(const char* dos_directory) {
  const size_t length = std::strlen(dos_directory);
  // A search in the current directory keeps nothing: the templates beside
  // the executables' folder are opened by name, as they always were.
  if (length == 0 || length >= sizeof kept_name) return -1;
  if (kept >= 0 && length == kept_length && ::strncasecmp(dos_directory, kept_name, length) == 0)
    return kept;
  char native[4096];
  if (!native_path(dos_directory, native, sizeof native)) return -1;
  // A folder that is itself a symbolic link is followed here, once: from
  // now on every open goes through this descriptor, not through the name.
  const int fd = ::open(native, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (kept >= 0) ::close(kept);
  kept = fd;
  std::memcpy(kept_name, dos_directory, length + 1);
  kept_length = length;
  return kept;
}

int kept_folder_of(const char* dos_path, const char*& name) {
  if (kept < 0 || ::strncasecmp(dos_path, kept_name, kept_length) != 0) return -1;
  const char* rest = dos_path + kept_length;
  if (*rest == '\0') return -1;
  for (const char* c = rest; *c != '\0'; ++c)
    if (is_separator(*c)) return -1;
  name = rest;
  return kept;
}

bool kept_folder_still_named() {
  char native[4096];
  struct stat now, held;
  return kept >= 0 && native_path(kept_name, native, sizeof native) && ::stat(native, &now) == 0 &&
         ::fstat(kept, &held) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino;
}

bool match_entry(int directory, const char* name, char* out, size_t capacity) {
  const size_t length = std::strlen(name);
  if (length >= capacity) return false;
  std::memcpy(out, name, length + 1);
  struct stat st;
  if (::fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  // A stream of its own on the folder: the search's stream keeps its place.
  const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return true;
  }
  take_entry_case(d, out);
  return true;
}

}  // namespace platform::posix
