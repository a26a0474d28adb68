// Files on DOS: handle calls of int 21h. Reads go through one buffer of a
// few KB, so that the search's 100-byte reads do not each cost a call.
#include "platform/dos/dos.h"
#include "platform/own_state.h"
#include "platform/platform.h"

extern "C" int32_t dos_read_whole(uint16_t handle, void* into, uint16_t count);  // disk_checks.S

namespace platform {

namespace {

constexpr uint16_t read_buffer_size = 8192;
constexpr uint8_t seek_from_start = 0;
constexpr uint8_t seek_from_current = 1;
constexpr uint8_t seek_from_end = 2;

// The buffer belongs to one handle at a time. The handle's DOS position
// lies at the end of what was read ahead; the caller's position is `next`.
constinit uint8_t read_buffer[read_buffer_size] = {};
constinit File buffer_owner = no_file;
constinit uint16_t buffer_next = 0;
constinit uint16_t buffer_filled = 0;
// One bit per handle whose read failed (3Fh with carry), from the failure
// until the handle is closed; cleared again when DOS hands the number out
// anew. A program's handle table has 20 entries unless it asks DOS for
// more (67h), which these programs never do.
constinit uint32_t failed_reads = 0;

// The handle's bit in failed_reads.
inline uint32_t handle_bit(File f) { return uint32_t{1} << (f & 31); }

// Marks the handle as a failed read; false, for the caller's answer.
bool mark_failed(File f) {
  failed_reads |= handle_bit(f);
  return false;
}

// The path each handle was opened with: DOS changes attributes by path
// only. The paths are the caller's, alive while the handle is open.
constexpr File max_handles = 20;
constinit const char* handle_paths[max_handles] = {};

// A seek (42h): the position it leads to (DX:AX) in `at`. Unsigned: a
// FAT file may be up to 4 GB - 1 long.
bool dos_seek_to(File f, uint8_t from, int32_t offset, uint32_t& at) {
  dos::Registers r = {};
  r.ax = dos::ax(dos::fn_seek, from);
  r.bx = static_cast<uint16_t>(f);
  r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
  r.dx = static_cast<uint16_t>(offset);
  if (!dos::int21(r)) return false;
  at = static_cast<uint32_t>(r.dx) << 16 | r.ax;
  return true;
}

// A multiple of every sector size a FAT disk may have.
constexpr uint32_t sector_multiple = 4096;

// Puts the handle at `position` so that the next read or write acts
// there. DOSBox 0.74's FAT image driver loses track of its sector after a
// seek to, or a read up to, an end of file on a cluster boundary; a seek
// elsewhere then reads the wrong bytes and drops the next write. A
// 1-byte read at a sector boundary puts it right; on every other drive it
// changes nothing. A failure of that read is the disk's (a bad sector, a
// critical error answered "fail") and fails the positioning like the
// seek's own: the handle then stands elsewhere, and every caller stops or
// marks it.
bool position_at(File f, uint32_t position) {
  uint32_t at;
  uint8_t scratch;
  return dos_seek_to(f, seek_from_start, static_cast<int32_t>(position & ~(sector_multiple - 1)),
                     at) &&
         dos::call(dos::ax(dos::fn_read), static_cast<uint16_t>(f), 1, dos::offset_of(&scratch)) >=
             0 &&
         dos_seek_to(f, seek_from_start, static_cast<int32_t>(position), at);
}

// One read call (3Fh); a failure reads 0 bytes and marks the handle, and
// so does a read that stopped short before the file's end, as its size
// has it (disk_checks.S): the cluster chain ends early (a broken chain,
// which CHKDSK reports; in DOSBox, a chain read from another image's FAT
// sector) and the bytes after it were never read.
uint16_t dos_read(File f, void* into, uint16_t count) {
  const int32_t got = dos_read_whole(static_cast<uint16_t>(f), into, count);
  if (got >= 0) return static_cast<uint16_t>(got);
  mark_failed(f);
  return 0;
}

// Gives the buffer up: the handle's DOS position moves back to where its
// reader stands, so that a write or a read without the buffer lands there.
// When it cannot, the handle's place is lost: it is marked as a failed
// read, and the answer is false.
bool release_buffer() {
  const File owner = buffer_owner;
  const uint16_t ahead = static_cast<uint16_t>(buffer_filled - buffer_next);
  buffer_owner = no_file;
  buffer_next = buffer_filled = 0;
  uint32_t at;
  return owner == no_file || ahead == 0 ||
         (dos_seek_to(owner, seek_from_current, -static_cast<int32_t>(ahead), at) &&
          position_at(owner, at)) ||
         mark_failed(owner);
}

// Whatever was read ahead is of no use after an absolute seek or a close.
void drop_buffer(File f) {
  if (buffer_owner == f) {
    buffer_owner = no_file;
    buffer_next = buffer_filled = 0;
  }
}

// AL is the major version and AH the minor: swapped, they compare as one
// number. The function never sets carry.
bool dos_version_at_least_3_30() {
  const uint16_t version = static_cast<uint16_t>(dos::call(dos::ax(dos::fn_version)));
  return static_cast<uint16_t>(version << 8 | version >> 8) >= (3 << 8 | 30);
}

// Close (3Eh), straight to DOS.
bool close_handle(uint16_t handle) { return dos::call(dos::ax(dos::fn_close), handle) >= 0; }

// rep movsd, then the odd bytes: a 386 moves 4 bytes in the time of one
// (and DOSBox counts one instruction per repetition). ES = DS.
[[gnu::always_inline]] inline void copy(uint8_t* into, const uint8_t* from, uint16_t count) {
  uint16_t dwords = static_cast<uint16_t>(count >> 2);
  asm volatile("rep movsl" : "+D"(into), "+S"(from), "+c"(dwords) : : "memory");
  count &= 3;
  asm volatile("rep movsb" : "+D"(into), "+S"(from), "+c"(count) : : "memory");
}

// Everything but the usual case: another handle's buffer, a read that
// needs the next block from DOS, or one that goes straight past the buffer.
[[gnu::noinline]] uint16_t read_through(File f, uint8_t* into, uint16_t count) {
  if (f < 0) return 0;
  if (buffer_owner != f) {
    release_buffer();
    buffer_owner = f;
  }
  uint16_t delivered = 0;
  while (delivered < count) {
    if (buffer_next == buffer_filled) {
      const uint16_t wanted = static_cast<uint16_t>(count - delivered);
      if (wanted >= read_buffer_size) {
        // Too big to gain from the buffer: straight into the caller's.
        const uint16_t got = dos_read(f, into + delivered, wanted);
        delivered = static_cast<uint16_t>(delivered + got);
        if (got < wanted) break;
        continue;
      }
      buffer_next = 0;
      buffer_filled = dos_read(f, read_buffer, read_buffer_size);
      if (buffer_filled == 0) break;
    }
    uint16_t n = static_cast<uint16_t>(buffer_filled - buffer_next);
    if (n > count - delivered) n = static_cast<uint16_t>(count - delivered);
    copy(into + delivered, read_buffer + buffer_next, n);
    buffer_next = static_cast<uint16_t>(buffer_next + n);
    delivered = static_cast<uint16_t>(delivered + n);
  }
  return delivered;
}

// A character device, or a handle DOS cannot tell about: never read as a
// file.
bool is_device(File f) {
  const int32_t info = dos::device_info(static_cast<uint16_t>(f));
  return info < 0 || (info & dos::ioctl_is_device) != 0;
}

// The path a handle was opened with, or null.
const char* path_of(File f) { return f >= 0 && f < max_handles ? handle_paths[f] : nullptr; }

// Access and sharing in one byte (DOS 3.1 and later): an update reads and
// writes and denies others writing, so that a second copy of the tool
// cannot change the file meanwhile; a read lets others do anything, so a
// copy may analyse a file another holds. DOS acts on the sharing bits only
// where SHARE or a network is loaded; DOS 2 knows none of them and answers
// "invalid access code", and then the access bits alone are asked for.
constexpr uint8_t open_update = 0x22;  // read/write, deny write
constexpr uint8_t open_read = 0x40;    // read, deny none
constexpr uint16_t error_file_not_found = 0x02;
constexpr uint16_t error_path_not_found = 0x03;
constexpr uint16_t error_invalid_access = 0x0C;
constexpr uint16_t error_sharing_violation = 0x20;
constexpr uint16_t error_lock_violation = 0x21;

}  // namespace

// Open (3Dh), asking for sharing where DOS knows of it; a device is
// closed again.
File open_file(const char* path, OpenMode mode) {
  uint8_t access = mode == OpenMode::read_write ? open_update : open_read;
  for (;;) {
    const int32_t got = dos::call(dos::ax(dos::fn_open, access), 0, 0, dos::offset_of(path));
    if (got >= 0) {
      const File f = static_cast<File>(got);
      if (is_device(f)) {
        close_handle(static_cast<uint16_t>(f));
        return file_is_device;
      }
      failed_reads &= ~handle_bit(f);
      if (f < max_handles) handle_paths[f] = path;
      return f;
    }
    const int32_t error = -got;
    if (error == error_invalid_access && access > 2) {
      access &= 3;
      continue;
    }
    // A name DOS listed but cannot open: a host name on a DOSBox mount
    // that no DOS name can hold (A;B.EXE, UTF-8 bytes).
    if (error == error_file_not_found || error == error_path_not_found) return file_not_found;
    // Refused by another program's sharing mode or lock.
    if (error == error_sharing_violation || error == error_lock_violation) return file_in_use;
    return no_file;
  }
}

// The search reads N bytes at a time, nearly always from what is already
// in the buffer: that case costs a handful of instructions and the copy.
uint16_t read_file(File f, void* buffer, uint16_t count) {
  if (f == buffer_owner && count <= static_cast<uint16_t>(buffer_filled - buffer_next)) {
    copy(static_cast<uint8_t*>(buffer), read_buffer + buffer_next, count);
    buffer_next = static_cast<uint16_t>(buffer_next + count);
    return count;
  }
  return read_through(f, static_cast<uint8_t*>(buffer), count);
}

// The mark dos_read and seek leave until the handle is closed.
bool read_failed(File f) { return f < 0 || (failed_reads & handle_bit(f)) != 0; }

// Write (40h) at the handle's position, after the read-ahead is given up.
bool write_file(File f, const void* buffer, uint16_t count) {
  if (f < 0) return false;
  // The read-ahead of any handle may be stale after this; a write whose
  // place is not known is not made.
  if (!release_buffer()) return false;
  if (count == 0) return true;  // a write of 0 bytes would truncate the file
  // Fewer bytes written: the disk is full.
  return dos::call(dos::ax(dos::fn_write), static_cast<uint16_t>(f), count,
                   dos::offset_of(buffer)) == count;
}

// An absolute seek (4200h); a failed one marks the handle as a failed read.
bool seek_file(File f, int32_t offset) {
  if (f < 0) return false;
  drop_buffer(f);
  return (offset >= 0 && position_at(f, static_cast<uint32_t>(offset))) || mark_failed(f);
}

// Commit (68h) came with DOS 3.3; before it, closing a duplicate of the
// handle makes DOS write the file's buffers and directory entry. A disk
// cache below DOS (SMARTDRV's write-behind) may still hold the sectors
// then: a disk reset (0Dh), which such caches honour, sends them to the
// disk before the block is read back. It answers nothing.
bool commit_file(File f) {
  if (f < 0) return false;
  const uint16_t handle = static_cast<uint16_t>(f);
  bool committed;
  if (dos_version_at_least_3_30()) {
    committed = dos::call(dos::ax(dos::fn_commit), handle) >= 0;
  } else {
    const int32_t copy = dos::call(dos::ax(dos::fn_dup), handle);
    committed = copy >= 0 && close_handle(static_cast<uint16_t>(copy));
  }
  // Straight to DOS: through dos::call it would cost a .COM three times
  // the bytes.
  asm volatile("movb %0, %%ah\n\tint $0x21" : : "i"(dos::fn_disk_reset) : "ax", "memory");
  return committed;
}

// DOSBox 0.74's FAT image drive keeps one sector per handle and writes it
// back at every close, even for a handle that never wrote: the install's
// attribute handle, open while the update handle wrote the same sector,
// would put the old bytes back. A seek to where the handle stands reads
// its sector again first; on DOS itself it changes nothing.
bool close_file(File f) {
  if (f < 0) return false;
  drop_buffer(f);
  failed_reads &= ~handle_bit(f);
  if (f < max_handles) handle_paths[f] = nullptr;
  uint32_t at;
  dos_seek_to(f, seek_from_current, 0, at);
  return close_handle(static_cast<uint16_t>(f));
}

// The update's deny-write open holds the whole file.
bool hold_range(File, int32_t, uint16_t) { return true; }

// Get attributes (4300h), by the handle's path.
bool get_attributes(File f, uint16_t& attributes) {
  const char* path = path_of(f);
  if (path == nullptr) return false;
  dos::Registers r = {};
  r.ax = dos::ax(dos::fn_attributes, dos::attributes_get);
  r.dx = dos::offset_of(path);
  if (!dos::int21(r)) return false;
  attributes = r.cx;
  return true;
}

// Set attributes (4301h), by the handle's path.
bool set_attributes(File f, uint16_t attributes) {
  const char* path = path_of(f);
  return path != nullptr && dos::call(dos::ax(dos::fn_attributes, dos::attributes_set), 0,
                                      attributes, dos::offset_of(path)) >= 0;
}

namespace {

// All DOS can tell of which file a handle has open: its size, and the date
// and time of its last write (57h).
struct Identity {
  uint32_t size;
  uint16_t time;
  uint16_t date;
};

// The size is where a seek to the end leads; the handle's reader is put
// back where it stood (the read-ahead given up first), so that the handle
// reads on as if nothing had happened.
bool identity_of(File f, Identity& id) {
  if (f < 0) return false;
  release_buffer();
  dos::Registers r = {};
  r.ax = dos::ax(dos::fn_file_time, dos::file_time_get);
  r.bx = static_cast<uint16_t>(f);
  if (!dos::int21(r)) return false;
  id.time = r.cx;
  id.date = r.dx;
  uint32_t at;
  return dos_seek_to(f, seek_from_current, 0, at) && dos_seek_to(f, seek_from_end, 0, id.size) &&
         position_at(f, at);
}

}  // namespace

// The handle's identity, kept in the caller's storage.
bool identify(File f, FileIdentity& identity) {
  return identity_of(f, identity_state<Identity>(identity));
}

// True when the handle's file still has the identity it had.
bool same_file(File f, const FileIdentity& identity) {
  Identity now;
  const Identity& was = identity_state<Identity>(identity);
  return identity_of(f, now) && now.size == was.size && now.time == was.time &&
         now.date == was.date;
}

// Size, date and time are all DOS can tell: two files alike in them are
// not known to be one.
bool same_file(const FileIdentity&, const FileIdentity&) { return false; }

// FAT has no hard links, and DOS mounts nothing onto a file.
OtherNames other_names(File) { return OtherNames::only_name; }

}  // namespace platform
