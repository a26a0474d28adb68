// Loads the game folder below the current directory with POSIX calls, and
// writes back what the program changed.
#include "platform/fault/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/fault/script.h"

namespace platform::fault {

namespace {

// Deep enough for any game folder; a link loop cannot recurse, since links
// are listed, not followed.
constexpr int max_depth = 8;

[[noreturn]] void give_up(const std::string& disk_path, const char* what) {
  std::fprintf(stderr, "fault platform: cannot %s %s\n", what, disk_path.c_str());
  std::exit(99);
}

std::vector<uint8_t> contents(const std::string& disk_path) {
  std::vector<uint8_t> bytes;
  const int fd = ::open(disk_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) give_up(disk_path, "read");
  uint8_t piece[65536];
  for (;;) {
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got < 0) give_up(disk_path, "read");
    if (got == 0) break;
    bytes.insert(bytes.end(), piece, piece + got);
  }
  ::close(fd);
  return bytes;
}

// The entries of one directory in its own order (the host's directory
// search delivers that order too), then those of its subdirectories.
void load(std::vector<Entry>& into, const std::string& disk_dir, const std::string& dos_dir,
          int depth) {
  DIR* d = ::opendir(disk_dir.empty() ? "." : disk_dir.c_str());
  if (d == nullptr) give_up(disk_dir, "list");
  std::vector<std::string> subdirectories;
  while (const dirent* de = ::readdir(d)) {
    const std::string name = de->d_name;
    if (name == "." || name == "..") continue;
    Entry e;
    e.disk_path = disk_dir.empty() ? name : disk_dir + "/" + name;
    e.directory = dos_dir;
    e.name = name;
    struct stat st;
    if (::lstat(e.disk_path.c_str(), &st) != 0) give_up(e.disk_path, "examine");
    if (S_ISLNK(st.st_mode)) {
      e.kind = EntryKind::symbolic_link;
      e.on_disk_link = true;
    } else if (S_ISDIR(st.st_mode)) {
      e.is_directory = true;
      if (depth < max_depth && name.find('\\') == std::string::npos) subdirectories.push_back(name);
    } else if (S_ISREG(st.st_mode)) {
      e.bytes = contents(e.disk_path);
      e.read_only = (st.st_mode & S_IWUSR) == 0;
    } else {
      continue;  // FIFOs, sockets, devices: nothing a game folder holds
    }
    static uint64_t next_serial = 1;
    e.serial = next_serial++;
    e.loaded_bytes = e.bytes;
    e.loaded_read_only = e.read_only;
    into.push_back(std::move(e));
  }
  ::closedir(d);
  for (const std::string& name : subdirectories) {
    load(into, disk_dir.empty() ? name : disk_dir + "/" + name,
         dos_dir.empty() ? name : dos_dir + "\\" + name, depth + 1);
  }
}

char folded(char c) {
  if (c == '/') return '\\';
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::vector<Entry> loaded;
bool is_loaded = false;

void set_owner_write(const Entry& e) {
  struct stat st;
  if (::stat(e.disk_path.c_str(), &st) != 0) give_up(e.disk_path, "examine");
  const mode_t mode =
      e.read_only ? (st.st_mode & 07777 & ~S_IWUSR) : (st.st_mode & 07777) | S_IWUSR;
  if (::chmod(e.disk_path.c_str(), mode) != 0) give_up(e.disk_path, "change the mode of");
}

}  // namespace

std::vector<Entry>& folder() {
  if (!is_loaded) {
    is_loaded = true;  // before the script, which looks entries up
    load(loaded, "", "", 0);
    load_script();
  }
  return loaded;
}

bool same_path(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

std::string dos_path_of(const Entry& e) {
  return e.directory.empty() ? e.name : e.directory + "\\" + e.name;
}

Entry* find_entry(const char* dos_path) {
  const std::string wanted = dos_path;
  // An exact match first, as the host's paths do.
  for (Entry& e : folder())
    if (dos_path_of(e) == wanted) return &e;
  for (Entry& e : folder())
    if (same_path(dos_path_of(e), wanted)) return &e;
  return nullptr;
}

void write_back() {
  if (!is_loaded) return;
  for (const Entry& e : loaded) {
    if (e.is_directory || e.on_disk_link) continue;
    if (e.bytes != e.loaded_bytes) {
      // A read-only file is made writable for the moment of the write.
      Entry writable = e;
      writable.read_only = false;
      set_owner_write(writable);
      const int fd = ::open(e.disk_path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) give_up(e.disk_path, "write back");
      size_t done = 0;
      while (done < e.bytes.size()) {
        const ssize_t n = ::write(fd, e.bytes.data() + done, e.bytes.size() - done);
        if (n <= 0) give_up(e.disk_path, "write back");
        done += static_cast<size_t>(n);
      }
      if (::close(fd) != 0) give_up(e.disk_path, "write back");
      set_owner_write(e);
    } else if (e.read_only != e.loaded_read_only) {
      set_owner_write(e);
    }
  }
}

}  // namespace platform::fault
