#pragma once

#include <string>
#include <vector>

namespace quillon::model {
struct FailedItem;
struct RunCounters;
} // namespace quillon::model

namespace quillon::engine {

// What a front end shows of the end of a run. Called on the thread of the
// worker that closes the run; a GUI hands each call to its own thread and
// waits, so the worker goes on only when the call has been carried out.
class RunListener {
  public:
    virtual ~RunListener() = default;

    // The items of the run that got no row, by position, written as a list
    // file to `listPath` that the list import reads (empty when it could not
    // be written). Called before runFinished, only when some item failed.
    virtual void failedItemsListed(const std::string& listPath,
                                   const std::vector<model::FailedItem>& items) {
        (void)listPath;
        (void)items;
    }

    // The completion summary: the run's final numbers. The front end shows
    // them and restores its run buttons.
    virtual void runFinished(const model::RunCounters& counters) = 0;

    // The data file was written to `path`, or could not be (`reason`).
    virtual void dataFileWritten(const std::string& path, bool ok, const std::string& reason) = 0;

    // The journal could not keep a finished item (`reason`, UTF-8 free
    // ASCII and GBK): the run stops, since what it copied could be lost.
    // Called on the failing worker's thread, possibly by several workers.
    virtual void journalFailed(const std::string& reason) { (void)reason; }
};

} // namespace quillon::engine
