// The reading half of an open file on the Linux and Windows hosts: a 64 KB
// read-ahead per file, reads of 16 KB or more that it does not hold going
// straight into the caller's memory (the search's large reads are not
// copied twice), seeks that drop what was read ahead, and the mark a failed
// read or seek leaves until the close. Each platform supplies the read
// itself; DOS, with its 16-bit counts and far buffers, has its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class ReadAhead {
 public:
  static constexpr size_t buffer_size = 65536;
  static constexpr size_t direct_read = 16384;

  // A file just opened: at offset 0, nothing read ahead, no failure.
  void start() {
    position_ = 0;
    buffer_start_ = 0;
    buffer_length_ = 0;
    failed_ = false;
  }

  int64_t position() const { return position_; }
  bool failed() const { return failed_; }

  // count bytes from the position on, fewer at the end of the file or where
  // a read fails. fetch(into, count, offset) reads the file at offset and
  // gives the bytes it read, 0 at the end, or a negative number on error.
  template <class Fetch>
  uint16_t read(void* buffer, uint16_t count, Fetch fetch) {
    unsigned char* into = static_cast<unsigned char*>(buffer);
    uint16_t delivered = 0;
    while (delivered < count) {
      const size_t wanted = static_cast<size_t>(count - delivered);
      const int64_t in_buffer = position_ - buffer_start_;
      if (in_buffer >= 0 && static_cast<size_t>(in_buffer) < buffer_length_) {
        size_t n = buffer_length_ - static_cast<size_t>(in_buffer);
        if (n > wanted) n = wanted;
        __builtin_memcpy(into + delivered, buffer_ + in_buffer, n);
        delivered = static_cast<uint16_t>(delivered + n);
        position_ += static_cast<int64_t>(n);
        continue;
      }
      if (wanted >= direct_read) {
        const int64_t got = fetch(into + delivered, wanted, position_);
        if (got < 0) failed_ = true;
        if (got <= 0) break;
        delivered = static_cast<uint16_t>(delivered + got);
        position_ += got;
        continue;
      }
      const int64_t got = fetch(buffer_, buffer_size, position_);
      buffer_start_ = position_;
      buffer_length_ = got > 0 ? static_cast<size_t>(got) : 0;
      if (got < 0) failed_ = true;
      if (got <= 0) break;
    }
    return delivered;
  }

  // A seek is a re-read: what was read ahead may no longer be what the
  // file holds (a confirmation must see the file as it is now). A negative
  // offset fails and marks the file.
  bool seek(int32_t offset) {
    if (offset < 0) {
      failed_ = true;
      return false;
    }
    buffer_length_ = 0;
    position_ = offset;
    return true;
  }

  // Before a write at the position: whatever was read ahead may be stale.
  void forget() { buffer_length_ = 0; }
  // After count bytes were written at the position.
  void advance(int64_t count) { position_ += count; }

 private:
  int64_t position_ = 0;      // where the next read or write happens
  int64_t buffer_start_ = 0;  // file offset of buffer_[0]
  size_t buffer_length_ = 0;  // valid bytes in buffer_
  bool failed_ = false;       // a read failed since the open
  unsigned char buffer_[buffer_size];
};

}  // namespace platform
