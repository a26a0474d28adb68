// How the DOS console writes its streams, inline: the console's shared
// half (platform/console_text.cpp) is their only caller, and every byte
// counts in a .COM program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/platform.h"

namespace platform::device {

constexpr bool crlf_newlines = true;    // DOS writes bytes as they are: "\r\n" is ours
constexpr uint16_t pending_size = 256;  // of the 64 KB the program has

}  // namespace platform::device

// DOSBox 0.74's image driver writes a new file on an image with no free
// cluster over the root directory's last sectors and reports every write
// done: the first write to standard output asks first, and on such a
// disk gets a handle DOS refuses (disk_checks.S).
extern "C" uint16_t dos_output_handle();

namespace platform::device {

// A short count (a full disk, a device that failed) is a failed write; so
// is a first write to standard output on a disk without a free cluster,
// which is not made.
inline bool write_all(Stream s, const char* data, size_t length) {
  const uint16_t handle = s == Stream::out ? dos_output_handle() : dos::handle_stderr;
  const uint16_t count = static_cast<uint16_t>(length);
  return dos::call(dos::ax(dos::fn_write), handle, count, dos::offset_of(data)) == count;
}

// Standard output is the console device, not a file or NUL: it is written
// at every write. Asked of DOS once (IOCTL 4400h), at the first write.
inline bool out_shown_at_once() {
  static constinit uint8_t known = 0;  // 0 unknown, 1 no, 2 yes
  if (known == 0) {
    const uint16_t console = dos::ioctl_is_device | dos::ioctl_console_out;
    const int32_t info = dos::device_info(dos::handle_stdout);
    known = info >= 0 && (info & console) == console ? 2 : 1;
  }
  return known == 2;
}

}  // namespace platform::device
