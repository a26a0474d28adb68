// Files on Windows: CreateFileA handles, reads through the read-ahead the
// hosts share, writes at the caller's position, and the real read-only
// attribute. DOS paths ("flight\\NAME.EXE") are Windows paths as they are.
#include <windows.h>

#include "place.h"
#include "platform/file_table.h"
#include "platform/own_state.h"
#include "platform/platform.h"
#include "platform/read_ahead.h"

namespace platform {

namespace {

struct OpenFile {
  HANDLE handle = nullptr;  // null when the slot is free
  ReadAhead data;
};

FileTable<OpenFile, nullptr> files;

// The byte range this program holds (hold_range), and on which file.
struct HeldRange {
  File file = no_file;
  DWORD offset = 0;
  DWORD length = 0;
};
HeldRange held;

void give_back_range() {
  const OpenFile* o = files.find(held.file);
  if (o != nullptr) {
    OVERLAPPED at = {};
    at.Offset = held.offset;
    UnlockFileEx(o->handle, 0, held.length, 0, &at);
  }
  held = HeldRange{};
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
  const File f = files.free_slot();
  if (f == no_file) return no_file;
  HANDLE h;
  if (mode == OpenMode::read) {
    h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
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
    return taken ? file_in_use : no_file;
  }
  if (!on_disk(h)) {
    CloseHandle(h);
    return file_is_device;
  }
  if (mode != OpenMode::read && (is_reparse_point(h) || !windows::lies_in_folder(path, h))) {
    CloseHandle(h);
    return no_file;
  }
  files.take(f, h);
  return f;
}

uint16_t read_file(File f, void* buffer, uint16_t count) {
  return files.read(
      f, buffer, count, [](const OpenFile& o, unsigned char* into, size_t wanted, int64_t at) {
        DWORD got = 0;
        const bool ok = move_to(o, at) &&
                        ReadFile(o.handle, into, static_cast<DWORD>(wanted), &got, nullptr) != 0;
        return ok ? static_cast<int64_t>(got) : int64_t{-1};
      });
}

bool read_failed(File f) { return files.read_failed(f); }

bool write_file(File f, const void* buffer, uint16_t count) {
  return files.write(f, buffer, count,
                     [](const OpenFile& o, const unsigned char* from, size_t left, int64_t at) {
                       DWORD written = 0;
                       if (!move_to(o, at) ||
                           !WriteFile(o.handle, from, static_cast<DWORD>(left), &written, nullptr))
                         return int64_t{-1};
                       return static_cast<int64_t>(written);
                     });
}

bool seek_file(File f, int32_t offset) { return files.seek(f, offset); }

bool commit_file(File f) {
  const OpenFile* o = files.find(f);
  return o != nullptr && FlushFileBuffers(o->handle) != 0;
}

bool close_file(File f) {
  if (f == held.file) give_back_range();
  return files.close(f, [](HANDLE h) { return CloseHandle(h) != 0; });
}

// Windows locks ranges per handle: a lock taken on one handle keeps even
// this program's other handles out of the bytes, so the range moves from
// the attribute handle to the update handle, which writes them. Another
// program's lock over them (LockFileEx, as a database or a game's own
// patcher takes) is a refusal; real Windows would refuse the write anyway.
bool hold_range(File f, int32_t offset, uint16_t length) {
  const OpenFile* o = files.find(f);
  if (o == nullptr || offset < 0) return false;
  give_back_range();
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  if (!LockFileEx(o->handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0,
                  &at))
    return false;
  held = HeldRange{f, static_cast<DWORD>(offset), length};
  return true;
}

bool get_attributes(File f, uint16_t& attributes) {
  const OpenFile* o = files.find(f);
  BY_HANDLE_FILE_INFORMATION info;
  if (o == nullptr || !GetFileInformationByHandle(o->handle, &info)) return false;
  attributes = static_cast<uint16_t>(info.dwFileAttributes);
  return true;
}

// A reparse point's attributes are not changed: the change would reach the
// file it leads to, wherever that lies.
bool set_attributes(File f, uint16_t attributes) {
  const OpenFile* o = files.find(f);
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
    const ULONGLONG index =
        (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    for (size_t i = 0; i < 8; ++i) id.id[i] = static_cast<unsigned char>(index >> (8 * i));
  }
  id.size = (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}
}  // namespace

bool identify(File f, FileIdentity& identity) {
  return identity_of(files.find(f), identity_state<Identity>(identity));
}

namespace {
bool same_number(const Identity& a, const Identity& b) {
  if (a.volume != b.volume) return false;
  for (size_t i = 0; i < sizeof a.id; ++i)
    if (a.id[i] != b.id[i]) return false;
  return true;
}
}  // namespace

bool same_file(File f, const FileIdentity& identity) {
  Identity now;
  const Identity& was = identity_state<Identity>(identity);
  return identity_of(files.find(f), now) && now.size == was.size && same_number(now, was);
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return same_number(identity_state<Identity>(a), identity_state<Identity>(b));
}

// A hard link's other names (wine counts a Linux file's links); Windows
// mounts volumes on folders only.
OtherNames other_names(File f) {
  const OpenFile* o = files.find(f);
  BY_HANDLE_FILE_INFORMATION info;
  if (o == nullptr || !GetFileInformationByHandle(o->handle, &info)) return OtherNames::unknown;
  return info.nNumberOfLinks > 1 ? OtherNames::hard_links : OtherNames::only_name;
}

}  // namespace platform
