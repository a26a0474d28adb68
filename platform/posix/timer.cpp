// The millisecond wait on a POSIX system.
#include <cerrno>
#include <ctime>

#include "platform/platform.h"

namespace platform {

void wait_ms(uint16_t ms) {
  struct timespec t = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
