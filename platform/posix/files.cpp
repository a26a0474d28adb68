// Files on a POSIX system: buffered reads, positioned writes, and the
// owner-write permission bit standing in for the read-only attribute. How
// a file is held for update and which mount it lies on are the system's
// own (file_calls.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/file_table.h"
#include "platform/own_state.h"
#include "platform/platform.h"
#include "platform/posix/file_calls.h"
#include "platform/posix/paths.h"
#include "platform/read_ahead.h"

namespace platform {

namespace {

struct OpenFile {
  int handle = -1;     // the descriptor; -1 when the slot is free
  bool moved = false;  // opened after the folder's name came to lead elsewhere
  int folder = -1;     // the kept folder it was opened in, if any
  ReadAhead data;
};

FileTable<OpenFile, -1> files;

// Which file a handle has open, and its size: a file written past its end
// since the analysis is no longer the file that was analysed.
struct Identity {
  dev_t device;
  ino_t inode;
  off_t size;
};

bool resolve(const char* dos_path, char* native) {
  return posix::native_path(dos_path, native, 4096);
}

// Opens the file a DOS path names. An entry of the searched folder is
// opened in the folder kept open since the search started, never through
// a symbolic link, whatever the mode: a folder renamed and replaced, or a
// link put in the entry's place, while the menu waits leads nowhere else.
// moved: the folder's name no longer leads to the kept folder.
int open_native(const char* path, int flags, bool& moved, int& folder) {
  moved = false;
  const char* name = nullptr;
  folder = posix::kept_folder_of(path, name);
  if (folder >= 0) {
    char entry[256];
    if (!posix::match_entry(folder, name, entry, sizeof entry)) return -1;
    const int fd = ::openat(folder, entry, flags | O_NOFOLLOW);
    if (fd >= 0) moved = !posix::kept_folder_still_named();
    return fd;
  }
  char native[4096];
  if (!resolve(path, native)) return -1;
  return ::open(native, flags);
}

}  // namespace

File open_file(const char* path, OpenMode mode) {
  const File f = files.free_slot();
  if (f == no_file) return no_file;
  // O_NONBLOCK so that a FIFO under a template's name cannot hang us. A
  // FIFO, socket or device is closed again unread, as a device (it may
  // have taken a file's place since the search looked at it); a folder is
  // no file. A file to be written must be the entry itself, never what a
  // symbolic link put in its place points at.
  const int access = mode == OpenMode::read_write   ? O_RDWR | O_NOFOLLOW
                     : mode == OpenMode::attributes ? O_RDONLY | O_NOFOLLOW
                                                    : O_RDONLY;
  bool moved;
  int folder;
  int fd = open_native(path, access | O_NONBLOCK | O_CLOEXEC, moved, folder);
  if (fd < 0) return no_file;
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return known && !S_ISDIR(st.st_mode) ? file_is_device : no_file;
  }
  if (mode == OpenMode::read_write) {
    const int held = posix::hold_for_update(fd);
    if (held != 0) {
      ::close(fd);
      return held < 0 ? file_in_use : no_file;
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  OpenFile& o = files.take(f, fd);
  o.moved = moved;
  o.folder = folder;
  return f;
}

uint16_t read_file(File f, void* buffer, uint16_t count) {
  return files.read(f, buffer, count,
                    [](const OpenFile& o, unsigned char* into, size_t wanted, int64_t at) {
                      ssize_t got;
                      do {
                        got = ::pread(o.handle, into, wanted, at);
                      } while (got < 0 && errno == EINTR);
                      return static_cast<int64_t>(got);
                    });
}

bool read_failed(File f) { return files.read_failed(f); }

bool write_file(File f, const void* buffer, uint16_t count) {
  return files.write(f, buffer, count,
                     [](const OpenFile& o, const unsigned char* from, size_t left, int64_t at) {
                       ssize_t n;
                       do {
                         n = ::pwrite(o.handle, from, left, at);
                       } while (n < 0 && errno == EINTR);
                       return static_cast<int64_t>(n);
                     });
}

bool seek_file(File f, int32_t offset) { return files.seek(f, offset); }

bool commit_file(File f) {
  const OpenFile* o = files.find(f);
  return o != nullptr && ::fsync(o->handle) == 0;
}

bool close_file(File f) {
  return files.close(f, [](int fd) { return ::close(fd) == 0; });
}

// The open for update holds the whole file (hold_for_update), which
// another program's lock over any range of it already refuses.
bool hold_range(File f, int32_t, uint16_t) { return files.find(f) != nullptr; }

bool get_attributes(File f, uint16_t& attributes) {
  const OpenFile* o = files.find(f);
  struct stat st;
  if (o == nullptr || ::fstat(o->handle, &st) != 0) return false;
  attributes = S_ISDIR(st.st_mode) ? attribute_directory : attribute_archive;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= attribute_read_only;
  return true;
}

bool set_attributes(File f, uint16_t attributes) {
  const OpenFile* o = files.find(f);
  struct stat st;
  if (o == nullptr || ::fstat(o->handle, &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & attribute_read_only) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  if (mode == (st.st_mode & 07777)) return true;
  return ::fchmod(o->handle, mode) == 0;
}

bool identify(File f, FileIdentity& identity) {
  const OpenFile* o = files.find(f);
  struct stat st;
  if (o == nullptr || ::fstat(o->handle, &st) != 0) return false;
  identity_state<Identity>(identity) = Identity{st.st_dev, st.st_ino, st.st_size};
  return true;
}

bool same_file(File f, const FileIdentity& identity) {
  const OpenFile* o = files.find(f);
  struct stat st;
  if (o == nullptr || ::fstat(o->handle, &st) != 0) return false;
  // The file in the searched folder, once that folder's name leads to
  // another: no longer the file that the path names.
  if (o->moved) return false;
  const Identity& was = identity_state<Identity>(identity);
  return st.st_dev == was.device && st.st_ino == was.inode && st.st_size == was.size;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  const Identity& x = identity_state<Identity>(a);
  const Identity& y = identity_state<Identity>(b);
  return x.device == y.device && x.inode == y.inode;
}

// More than one link, or a file of the folder that lies on another mount
// than the folder (a bind mount shows the device and inode of its source,
// which may be on the folder's device: only the mount tells).
OtherNames other_names(File f) {
  const OpenFile* o = files.find(f);
  struct stat st;
  if (o == nullptr || ::fstat(o->handle, &st) != 0) return OtherNames::unknown;
  if (st.st_nlink > 1) return OtherNames::hard_links;
  if (o->folder < 0) return OtherNames::only_name;
  uint64_t file_mount, folder_mount;
  if (posix::mount_of(o->handle, file_mount) && posix::mount_of(o->folder, folder_mount))
    return file_mount != folder_mount ? OtherNames::mounted : OtherNames::only_name;
  struct stat in;
  if (::fstat(o->folder, &in) != 0) return OtherNames::unknown;
  return st.st_dev != in.st_dev ? OtherNames::mounted : OtherNames::only_name;
}

}  // namespace platform
