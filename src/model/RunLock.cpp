#include "model/RunLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::model {

RunLock::~RunLock() {
    release();
}

std::string RunLock::lockPathFor(const std::string& dataFile) {
    return dataFile + ".lock";
}

bool RunLock::acquire(const std::string& dataFile, std::string& reason) {
    release();
    m_heldElsewhere = false;
    const std::string path = lockPathFor(dataFile);
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            reason = path + ": " + std::strerror(errno);
            return false;
        }
        // flock belongs to the open file, not the process: a second open in
        // this process is refused as another process would be.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            m_heldElsewhere = code == EWOULDBLOCK;
            reason = m_heldElsewhere ? path + ": held by another run"
                                     : path + ": " + std::strerror(code);
            return false;
        }
        // The holder before us removes the file as it lets go; a lock on a
        // removed file guards nothing, so take the one now at the path.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_fd = fd;
            m_path = path;
            return true;
        }
        ::close(fd);
    }
}

void RunLock::release() {
    if (m_fd >= 0) {
        // Removed while still locked, so nobody can take a lock on it that
        // another would not see.
        ::unlink(m_path.c_str());
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace quillon::model
