// Files on Windows: CreateFileA handles, reads through the read-ahead the
// hosts share, writes at the caller's position, and the real read-only
// attribute. DOS paths ("flight\\NAME.EXE") are Windows paths as they are.
#include <windows.h>

#include "platform/platform.h"
#include "platform/read_ahead.h"
#include "place.h"

namespace platform {

namespace {

constexpr int max_open = 4;

struct OpenFile {
  HANDLE handle = nullptr;  // null when the slot is free
  ReadAhead data;
};

OpenFile files[max_open];

OpenFile* slot(File f) {
  if (f < 0 || f >= max_open || files[f].handle == nullptr) return nullptr;
  return &files[f];
}

bool move_to(const OpenFile& o, int64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = position;
  return SetFilePointerEx(o.handle, to, nullptr, FILE_BEGIN) != 0;
}

// Only a file on a disk is a file to us: anything else that a name opens
// (a pipe, a device under a name we did not know) is file_is_device.
bool on_disk(HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; }

// A symbolic link (any reparse point) in the target's place is not written
// through: it may lead out of the game folder.
bool is_reparse_point(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return !GetFileInformationByHandle(h, &info) ||
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The attribute bits SetFileAttributesA takes; the others (directory,
// compressed, reparse point ...) it cannot change.
constexpr DWORD settable_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

// Reads share the file with everyone. An update shares it with readers
// only, so it is held until the close: a second copy of the tool that
// wants to write it gets a sharing violation, reported as file_in_use.
// A device name is never opened: opening it would reach the device. A file
// opened for a change under the searched folder's name must lie in that
// folder; one that lies elsewhere is refused like a missing file.
File open_file(const char* path, OpenMode mode) {
  if (windows::names_device(path)) return file_is_device;
  File f = 0;
  while (f < max_open && files[f].handle != nullptr) ++f;
  if (f == max_open) return no_file;
  HANDLE h;
  if (mode == OpenMode::read) {
    h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  } else if (mode == OpenMode::attributes) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    h = CreateFileA(path, GENERIC_READ | FILE_WRITE_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                    flags, nullptr);
    // Wine grants the right to change attributes only with the right to
    // write the file, which a read-only file does not give. Without the
    // right the handle still reads them; a change that is then refused is
    // reported by set_attributes.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
      h = CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
  } else {
    h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const bool taken = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    return mode == OpenMode::read_write && taken ? file_in_use : no_file;
  }
  if (!on_disk(h)) {
    CloseHandle(h);
    return file_is_device;
  }
  if (mode != OpenMode::read && (is_reparse_point(h) || !windows::lies_in_folder(path, h))) {
    CloseHandle(h);
    return no_file;
  }
  OpenFile& o = files[f];
  o.handle = h;
  o.data.start();
  return f;
}

uint16_t read_file(File f, void* buffer, uint16_t count) {
  OpenFile* o = slot(f);
  if (o == nullptr) return 0;
  return o->data.read(buffer, count, [o](unsigned char* into, size_t wanted, int64_t at) {
    DWORD got = 0;
    const bool ok = move_to(*o, at) &&
                    ReadFile(o->handle, into, static_cast<DWORD>(wanted), &got, nullptr) != 0;
    return ok ? static_cast<int64_t>(got) : int64_t{-1};
  });
}

bool read_failed(File f) {
  const OpenFile* o = slot(f);
  return o == nullptr || o->data.failed();
}

bool write_file(File f, const void* buffer, uint16_t count) {
  OpenFile* o = slot(f);
  if (o == nullptr) return false;
  o->data.forget();
  if (!move_to(*o, o->data.position())) return false;
  const unsigned char* from = static_cast<const unsigned char*>(buffer);
  DWORD left = count;
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(o->handle, from, left, &written, nullptr) || written == 0) return false;
    from += written;
    left -= written;
    o->data.advance(written);
  }
  return true;
}

bool seek_file(File f, int32_t offset) {
  OpenFile* o = slot(f);
  return o != nullptr && o->data.seek(offset);
}

bool commit_file(File f) {
  OpenFile* o = slot(f);
  return o != nullptr && FlushFileBuffers(o->handle) != 0;
}

bool close_file(File f) {
  OpenFile* o = slot(f);
  if (o == nullptr) return false;
  const bool closed = CloseHandle(o->handle) != 0;
  o->handle = nullptr;
  return closed;
}

bool get_attributes(File f, uint16_t& attributes) {
  const OpenFile* o = slot(f);
  BY_HANDLE_FILE_INFORMATION info;
  if (o == nullptr || !GetFileInformationByHandle(o->handle, &info)) return false;
  attributes = static_cast<uint16_t>(info.dwFileAttributes);
  return true;
}

// A reparse point's attributes are not changed: the change would reach the
// file it leads to, wherever that lies.
bool set_attributes(File f, uint16_t attributes) {
  const OpenFile* o = slot(f);
  BY_HANDLE_FILE_INFORMATION info;
  if (o == nullptr || !GetFileInformationByHandle(o->handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return false;
  const DWORD now = info.dwFileAttributes;
  const DWORD wanted = attributes & settable_attributes;
  if (wanted == (now & settable_attributes)) return true;
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted;
  return SetFileInformationByHandle(o->handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

namespace {
// The volume and the file's number on it, and its size. FILE_ID_INFO has
// the full 128-bit number that ReFS gives its files; where it is not
// known, the 64-bit file index of BY_HANDLE_FILE_INFORMATION stands in.
// Both handles of one file give the same kind.
struct Identity {
  ULONGLONG volume;
  unsigned char id[16];
  ULONGLONG size;
};

bool identity_of(const OpenFile* o, Identity& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (o == nullptr || !GetFileInformationByHandle(o->handle, &info)) return false;
  id = Identity{};
  FILE_ID_INFO full;
  if (GetFileInformationByHandleEx(o->handle, FileIdInfo, &full, sizeof full)) {
    id.volume = full.VolumeSerialNumber;
    for (size_t i = 0; i < sizeof id.id; ++i) id.id[i] = full.FileId.Identifier[i];
  } else {
    id.volume = info.dwVolumeSerialNumber;
    const ULONGLONG index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    for (size_t i = 0; i < 8; ++i) id.id[i] = static_cast<unsigned char>(index >> (8 * i));
  }
  id.size = (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}
}  // namespace

bool identify(File f, FileIdentity& identity) {
  static_assert(sizeof(Identity) <= sizeof identity.storage);
  return identity_of(slot(f), *reinterpret_cast<Identity*>(identity.storage));
}

bool same_file(File f, const FileIdentity& identity) {
  Identity now;
  const Identity& was = *reinterpret_cast<const Identity*>(identity.storage);
  if (!identity_of(slot(f), now) || now.volume != was.volume || now.size != was.size) return false;
  for (size_t i = 0; i < sizeof now.id; ++i)
    if (now.id[i] != was.id[i]) return false;
  return true;
}

}  // namespace platform
