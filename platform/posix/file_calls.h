// The calls on a file that the POSIX files (files.cpp) take from the
// system's own folder: what POSIX gives in no one form that every system
// has. Each POSIX platform defines them (platform/linux/file_calls.cpp).
#pragma once

#include <cstdint>

namespace platform::posix {

// Holds the file open on fd for update until its close, so that no other
// program writes it meanwhile, nor any that asks for the hold: -1 when
// another holds it, 0 when held, 1 when a hold could not be asked for.
int hold_for_update(int fd);

// The mount the file open on fd lies on; false where the system does not
// tell (the caller then compares devices).
bool mount_of(int fd, uint64_t& id);

}  // namespace platform::posix
