// Files on the Linux host: buffered reads, positioned writes, and the
// owner-write permission bit standing in for the read-only attribute.
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/paths.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr int max_open = 4;
constexpr size_t buffer_size = 65536;

struct OpenFile {
  int fd = -1;
  int64_t position = 0;      // where the next read or write happens
  int64_t buffer_start = 0;  // file offset of buffer[0]
  size_t buffer_length = 0;  // valid bytes in buffer
  bool failed = false;       // a read failed since the open
  bool moved = false;        // opened after the folder's name came to lead elsewhere
  unsigned char buffer[buffer_size];
};

OpenFile files[max_open];

OpenFile* slot(File f) {
  if (f < 0 || f >= max_open || files[f].fd < 0) return nullptr;
  return &files[f];
}

bool resolve(const char* dos_path, char* native) {
  return host::native_path(dos_path, native, 4096);
}

}  // namespace

namespace {

// Opens the file a DOS path names. An entry of the searched folder is
// opened in the folder kept open since the search started, never through
// a symbolic link, whatever the mode: a folder renamed and replaced, or a
// link put in the entry's place, while the menu waits leads nowhere else.
// moved: the folder's name no longer leads to the kept folder.
int open_native(const char* path, int flags, bool& moved) {
  moved = false;
  const char* name = nullptr;
  const int folder = host::kept_folder_of(path, name);
  if (folder >= 0) {
    char entry[256];
    if (!host::match_entry(folder, name, entry, sizeof entry)) return -1;
    const int fd = ::openat(folder, entry, flags | O_NOFOLLOW);
    if (fd >= 0) moved = !host::kept_folder_still_named();
    return fd;
  }
  char native[4096];
  if (!resolve(path, native)) return -1;
  return ::open(native, flags);
}

// Held for update until the close: a second copy of the tool (flock), or
// any program holding a POSIX or open-file-description lock on it (the
// OFD lock conflicts with both), turns us away instead of seeing us write
// between its own write and read-back. -1 when the file is held, 0 when
// locked, 1 when a lock could not be asked for.
int hold_for_update(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? -1 : 1;
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) return errno == EAGAIN || errno == EACCES ? -1 : 1;
  return 0;
}

}  // namespace

File open(const char* path, OpenMode mode) {
  File f = 0;
  while (f < max_open && files[f].fd >= 0) ++f;
  if (f == max_open) return no_file;
  // O_NONBLOCK so that a FIFO under a template's name cannot hang us;
  // anything but a regular file is refused. A file to be written must be
  // the entry itself, never what a symbolic link put in its place points at.
  const int access = mode == OpenMode::read_write ? O_RDWR | O_NOFOLLOW
                     : mode == OpenMode::attributes ? O_RDONLY | O_NOFOLLOW
                                                    : O_RDONLY;
  bool moved;
  int fd = open_native(path, access | O_NONBLOCK | O_CLOEXEC, moved);
  if (fd < 0) return no_file;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return no_file;
  }
  if (mode == OpenMode::read_write) {
    const int held = hold_for_update(fd);
    if (held != 0) {
      ::close(fd);
      return held < 0 ? file_in_use : no_file;
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  OpenFile& o = files[f];
  o.fd = fd;
  o.moved = moved;
  o.position = 0;
  o.buffer_start = 0;
  o.buffer_length = 0;
  o.failed = false;
  return f;
}

namespace {

// A read at least this long that the buffer does not hold goes straight
// into the caller's memory: the search's large reads are not copied twice.
constexpr size_t direct_read = 16384;

ssize_t pread_all(int fd, unsigned char* into, size_t count, int64_t position) {
  ssize_t got;
  do {
    got = ::pread(fd, into, count, position);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

uint16_t read(File f, void* buffer, uint16_t count) {
  OpenFile* o = slot(f);
  if (o == nullptr) return 0;
  unsigned char* into = static_cast<unsigned char*>(buffer);
  uint16_t delivered = 0;
  while (delivered < count) {
    const int64_t in_buffer = o->position - o->buffer_start;
    const size_t wanted = static_cast<size_t>(count - delivered);
    if (in_buffer >= 0 && static_cast<size_t>(in_buffer) < o->buffer_length) {
      size_t n = o->buffer_length - static_cast<size_t>(in_buffer);
      if (n > wanted) n = wanted;
      __builtin_memcpy(into + delivered, o->buffer + in_buffer, n);
      delivered = static_cast<uint16_t>(delivered + n);
      o->position += static_cast<int64_t>(n);
      continue;
    }
    if (wanted >= direct_read) {
      const ssize_t got = pread_all(o->fd, into + delivered, wanted, o->position);
      if (got < 0) o->failed = true;
      if (got <= 0) break;
      delivered = static_cast<uint16_t>(delivered + got);
      o->position += got;
      continue;
    }
    const ssize_t got = pread_all(o->fd, o->buffer, buffer_size, o->position);
    o->buffer_start = o->position;
    o->buffer_length = got > 0 ? static_cast<size_t>(got) : 0;
    if (got < 0) o->failed = true;
    if (got <= 0) break;
  }
  return delivered;
}

bool read_failed(File f) {
  const OpenFile* o = slot(f);
  return o == nullptr || o->failed;
}

bool write_file(File f, const void* buffer, uint16_t count) {
  OpenFile* o = slot(f);
  if (o == nullptr) return false;
  o->buffer_length = 0;  // whatever was read ahead may now be stale
  const unsigned char* from = static_cast<const unsigned char*>(buffer);
  size_t left = count;
  while (left > 0) {
    ssize_t n = ::pwrite(o->fd, from, left, o->position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    from += n;
    left -= static_cast<size_t>(n);
    o->position += n;
  }
  return true;
}

bool seek(File f, int32_t offset) {
  OpenFile* o = slot(f);
  if (o == nullptr) return false;
  if (offset < 0) {
    o->failed = true;
    return false;
  }
  // A seek is a re-read: what was read ahead may no longer be what the
  // file holds (a confirmation must see the file as it is now).
  o->buffer_length = 0;
  o->position = offset;
  return true;
}

bool commit(File f) {
  OpenFile* o = slot(f);
  return o != nullptr && ::fsync(o->fd) == 0;
}

bool close(File f) {
  OpenFile* o = slot(f);
  if (o == nullptr) return false;
  const int result = ::close(o->fd);
  o->fd = -1;
  return result == 0;
}

bool get_attributes(File f, uint16_t& attributes) {
  const OpenFile* o = slot(f);
  struct stat st;
  if (o == nullptr || ::fstat(o->fd, &st) != 0) return false;
  attributes = S_ISDIR(st.st_mode) ? attribute_directory : attribute_archive;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= attribute_read_only;
  return true;
}

bool set_attributes(File f, uint16_t attributes) {
  const OpenFile* o = slot(f);
  struct stat st;
  if (o == nullptr || ::fstat(o->fd, &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & attribute_read_only) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  if (mode == (st.st_mode & 07777)) return true;
  return ::fchmod(o->fd, mode) == 0;
}

namespace {
struct Identity {
  dev_t device;
  ino_t inode;
  off_t size;
};
}  // namespace

bool identify(File f, FileIdentity& identity) {
  const OpenFile* o = slot(f);
  struct stat st;
  if (o == nullptr || ::fstat(o->fd, &st) != 0) return false;
  static_assert(sizeof(Identity) <= sizeof identity.storage);
  *reinterpret_cast<Identity*>(identity.storage) = Identity{st.st_dev, st.st_ino, st.st_size};
  return true;
}

bool same_file(File f, const FileIdentity& identity) {
  const OpenFile* o = slot(f);
  struct stat st;
  if (o == nullptr || ::fstat(o->fd, &st) != 0) return false;
  // The file in the searched folder, once that folder's name leads to
  // another: no longer the file that the path names.
  if (o->moved) return false;
  const Identity& was = *reinterpret_cast<const Identity*>(identity.storage);
  return st.st_dev == was.device && st.st_ino == was.inode && st.st_size == was.size;
}

}  // namespace platform
