#include "platform/host/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

namespace platform::host {

namespace {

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
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name) == 0 && std::strlen(e->d_name) == std::strlen(name)) {
      std::memcpy(name, e->d_name, std::strlen(name));
      break;
    }
  }
  ::closedir(d);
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

}  // namespace platform::host
