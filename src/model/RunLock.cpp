#include "model/RunLock.h"

#include "os/FileLock.h"
#include "os/FileSystem.h"
#include "text/PathText.h"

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
        os::File file;
        if (const int error = file.open(path, os::File::Mode::ReadWriteCreate); error != 0) {
            reason = text::pathToGbk(path) + ": " + text::systemReasonGbk(error);
            return false;
        }
        int code = 0;
        const os::LockResult lock = os::lockExclusively(file.descriptor(), code);
        if (lock != os::LockResult::Taken) {
            m_heldElsewhere = lock == os::LockResult::HeldElsewhere;
            reason = text::pathToGbk(path) + (m_heldElsewhere ? ": held by another run"
                                                              : ": " + text::systemReasonGbk(code));
            return false;
        }
        // The holder before us removes the file as it lets go; a lock on a
        // removed file guards nothing, so take the one now at the path.
        if (file.isStillAt(path)) {
            m_file = std::move(file);
            m_path = path;
            return true;
        }
    }
}

bool RunLock::isHeld() const {
    return m_file.isOpen();
}

void RunLock::release() {
    if (m_file.isOpen()) {
        // Removed while still locked, so nobody can take a lock on it that
        // another would not see.
        os::removePath(m_path);
        m_file.close();
    }
}

} // namespace quillon::model
