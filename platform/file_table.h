// The open files of the Linux and Windows hosts: a few slots, each the
// system's handle of a file and its read-ahead (read_ahead.h), found by the
// File number the core holds. What the two differ in, the system calls,
// each passes in; the slot, the read-failed mark and the seek are here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/read_ahead.h"

namespace platform {

// Slot is the platform's record of an open file: a member `handle`, which
// is `closed` while the slot is free, and a ReadAhead `data`, beside
// whatever else the platform keeps of the file.
template <class Slot, auto closed>
class FileTable {
 public:
  static constexpr File slots = 4;

  // The slot of an open file; nullptr for any other number.
  Slot* find(File f) {
    if (f < 0 || f >= slots || slot_[f].handle == closed) return nullptr;
    return &slot_[f];
  }

  // The first free slot, or no_file when every one holds a file.
  File free_slot() const {
    File f = 0;
    while (f < slots && slot_[f].handle != closed) ++f;
    return f == slots ? no_file : f;
  }

  // Slot f (free) takes a file just opened: at offset 0, nothing read.
  Slot& take(File f, decltype(Slot::handle) handle) {
    Slot& o = slot_[f];
    o.handle = handle;
    o.data.start();
    return o;
  }

  // Through the file's read-ahead; fetch(slot, into, count, offset) reads
  // the file at offset: the bytes it read, 0 at the end, negative on error.
  template <class Fetch>
  uint16_t read(File f, void* buffer, uint16_t count, Fetch fetch) {
    Slot* o = find(f);
    if (o == nullptr) return 0;
    return o->data.read(buffer, count, [o, &fetch](unsigned char* into, size_t wanted, int64_t at) {
      return fetch(*o, into, wanted, at);
    });
  }

  bool read_failed(File f) {
    const Slot* o = find(f);
    return o == nullptr || o->data.failed();
  }

  // All count bytes at the file's position; put(slot, from, count, offset)
  // writes some of them: how many, 0 or negative when it wrote none.
  template <class Put>
  bool write(File f, const void* buffer, uint16_t count, Put put) {
    Slot* o = find(f);
    if (o == nullptr) return false;
    o->data.forget();
    const unsigned char* from = static_cast<const unsigned char*>(buffer);
    size_t left = count;
    while (left > 0) {
      const int64_t n = put(*o, from, left, o->data.position());
      if (n <= 0) return false;
      from += n;
      left -= static_cast<size_t>(n);
      o->data.advance(n);
    }
    return true;
  }

  bool seek(File f, int32_t offset) {
    Slot* o = find(f);
    return o != nullptr && o->data.seek(offset);
  }

  // Frees the slot; shut(handle) closes the system's handle and says
  // whether that went well.
  template <class Shut>
  bool close(File f, Shut shut) {
    Slot* o = find(f);
    if (o == nullptr) return false;
    const bool closed_well = shut(o->handle);
    o->handle = closed;
    return closed_well;
  }

 private:
  Slot slot_[slots];
};

}  // namespace platform
