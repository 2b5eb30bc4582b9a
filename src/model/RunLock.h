#pragma once

#include <string>

#include "os/FileSystem.h"

namespace quillon::model {

// An advisory lock that says "a live run is writing this data file". It is
// held on a small lock file beside the data file, removed on release; the
// kernel drops the lock when the process ends, however it ends, so a crash
// never leaves a stale lock (only an unlocked file, which the next run takes).
// Two locks on one file exclude each other within one process as well as
// across processes. Not copyable; released by release() or the destructor.
class RunLock {
  public:
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock();

    // The lock file of a data file: the data file's path + ".lock".
    static std::string lockPathFor(const std::string& dataFile);

    // Takes the lock of `dataFile` without waiting. False when another live
    // run holds it or the lock file cannot be made, with `reason` (GBK: the
    // lock file's path and the system's words) saying which.
    bool acquire(const std::string& dataFile, std::string& reason);

    // True when acquire failed because another run holds the lock.
    bool heldElsewhere() const { return m_heldElsewhere; }

    bool isHeld() const;
    void release();

  private:
    os::File m_file;
    std::string m_path;
    bool m_heldElsewhere = false;
};

} // namespace quillon::model
