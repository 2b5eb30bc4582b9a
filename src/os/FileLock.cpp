/*
 * Takes the exclusive flock once without waiting and tells taken, held elsewhere (EWOULDBLOCK) and
 * other failures apart.
 */
#include "os/FileLock.h"

#include <cerrno>
#include <sys/file.h>

namespace quillon::os {

LockResult lockExclusively(int descriptor, int& error) {
    error = 0;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return LockResult::Taken;
    error = errno;
    return error == EWOULDBLOCK ? LockResult::HeldElsewhere : LockResult::Failed;
}

} // namespace quillon::os
