// The calls on a file that POSIX leaves to the system
// (platform/posix/file_calls.h), as Linux makes them: an flock and an
// open-file-description lock, and statx's mount id.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <cerrno>

#include "platform/posix/file_calls.h"

namespace platform::posix {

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

// The mount a descriptor's file lies on; false where statx does not tell.
bool mount_of(int fd, uint64_t& id) {
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || (sx.stx_mask & STATX_MNT_ID) == 0)
    return false;
  id = sx.stx_mnt_id;
  return true;
}

}  // namespace platform::posix
