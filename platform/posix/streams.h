// The standard streams on a POSIX system, as the Linux and the fault
// platforms write and read them: a call that a signal cut short is made
// again, and a stream that a caller left non-blocking (O_NONBLOCK, common
// with an event loop's pipes) is waited for when it answers EAGAIN: that
// is no end and no failure.
#pragma once

#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>

namespace platform::posix {

// Whether the failed call may be made again: it was cut by a signal, or
// its stream had nothing yet, or no room, and now has (poll).
inline bool try_again(int fd, short event) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  struct pollfd p = {fd, event, 0};
  while (::poll(&p, 1, -1) < 0)
    if (errno != EINTR) return false;
  return true;
}

// All of it to fd; false when a write failed or wrote nothing.
inline bool write_all(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (try_again(fd, POLLOUT)) continue;
      return false;
    }
    if (n == 0) return false;  // a device that takes nothing would loop forever
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// One byte of fd, or -1 at its end or when it can no longer be read.
inline int read_byte(int fd) {
  for (;;) {
    unsigned char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n == 1) return c;
    if (n < 0 && try_again(fd, POLLIN)) continue;
    return -1;
  }
}

}  // namespace platform::posix
