/*
 * Implements the copy command. It imports or takes an item list, locks the data file's run journal
 * and decides between a new run and continuing the journal's, then starts the copy run and polls
 * it every 100 ms for progress and interruption. A CopyListener takes the run's callbacks and
 * keeps the data-file outcome, the first journal error and the failed items. The main thread reads
 * them after the run has ended to choose the exit status. SIGINT and SIGTERM only set a flag,
 * which the polling loop turns into a stop of the run.
 */
#include "CopyCommand.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include "CliSession.h"
#include "engine/DownloadWorker.h"
#include "engine/RunJournal.h"
#include "engine/RunMessages.h"
#include "model/CollectionRun.h"
#include "model/ItemList.h"
#include "os/FileSystem.h"
#include "text/LocalTime.h"
#include "text/TextCodec.h"

namespace quillon::cli {
namespace {

// The signal handler touches nothing but this atomic flag; the polling loop and the exit checks
// read it.
std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int) {
    g_interrupted.store(true);
}

// Remembers how the data file and the journal came out, for the exit status.
class CopyListener : public engine::RunListener {
  public:
    void runFinished(const model::RunCounters&) override {}
    void dataFileWritten(const std::string& path, bool ok, const std::string& reason) override {
        // Atomic rather than under the mutex; written() reads it after the run has ended, and the
        // last report wins.
        m_written = ok;
        if (!ok)
            printError("quillon-cli: the data file " + path +
                       " was not written: " + text::gbkToUtf8(reason));
    }
    void journalFailed(const std::string& reason) override {
        std::lock_guard lock(m_mutex);
        // Only the first journal failure is kept; later ones are dropped.
        if (m_journalError.empty())
            m_journalError = reason;
    }
    void failedItemsListed(const std::string& listPath,
                           const std::vector<model::FailedItem>& items) override {
        std::lock_guard lock(m_mutex);
        m_failedList = listPath;
        m_failed = items;
    }
    bool written() const { return m_written; }

    // The failed items with their reasons and where their list is, on stderr.
    void printFailedItems() const {
        // The same mutex guards the list set by failedItemsListed, so printing sees either the
        // whole list or none of it.
        std::lock_guard lock(m_mutex);
        if (m_failed.empty())
            return;
        printError("quillon-cli: " + std::to_string(m_failed.size()) + " items failed:");
        for (const model::FailedItem& item : m_failed) {
            printError("  " + std::to_string(item.position) + " " +
                       text::gbkToUtf8(item.entry.name) + " (" + item.entry.itemId +
                       "): " + text::gbkToUtf8(item.reason));
        }
        if (!m_failedList.empty())
            printError("quillon-cli: their list: " + m_failedList +
                       " (copy --list with it copies them again)");
    }
    std::string journalError() const {
        std::lock_guard lock(m_mutex);
        return m_journalError;
    }

  private:
    std::atomic<bool> m_written{false};
    mutable std::mutex m_mutex;
    std::string m_journalError;
    std::string m_failedList;
    std::vector<model::FailedItem> m_failed;
};

// The default data file sits in the current folder, named "csv", the Unix time in seconds, then
// ".csv".
std::string defaultSavePath() {
    return os::joinPath(os::currentFolder(),
                        "csv" + text::unixStampText(text::StampUnit::Seconds) + ".csv");
}

void printSummary(const model::RunCounters& counters) {
    std::printf("%s%d\n", "下载总数： ", counters.total);
    std::printf("%s%d\n", "成功下载： ", counters.successCount);
    std::printf("%s%d\n", "下载失败： ", counters.failureCount);
    // The picture-failure line is printed only when at least one picture failed.
    if (counters.pictureFailures > 0)
        std::printf("%s%d\n", "图片保存失败： ", counters.pictureFailures);
    std::fflush(stdout);
}

// Decides between a new run and the continuation of the journal's, and
// prepares the journal for it; kExitOk or the status to end with.
int prepareJournal(CliSession& session, engine::RunJournal& journal, const model::ItemList& list,
                   const std::string& savePath, bool resume) {
    std::string reason;
    bool busy = false;
    // The journal lock is taken first, so two runs on one data file cannot both inspect and
    // rewrite its journal. busy tells a live run apart from other lock failures.
    if (!journal.lock(savePath, reason, busy)) {
        if (busy) {
            printError("quillon-cli: another run is writing the data file " + savePath +
                       "; wait for it to end or choose another --out");
            return kExitDataFileBusy;
        }
        printError("quillon-cli: cannot lock the data file " + savePath + ": " +
                   text::gbkToUtf8(reason));
        return kExitDataFileFailed;
    }

    const engine::JournalReport report = journal.inspect();
    const engine::RunShape shape =
        engine::RunShape::of(savePath, list, session.settings().values());
    const std::string journalPath = engine::RunJournal::pathFor(savePath);
    bool continuing = false;
    switch (report.state) {
    case engine::JournalReport::State::Unfinished:
    case engine::JournalReport::State::Finished: {
        const bool finished = report.state == engine::JournalReport::State::Finished;
        const std::string difference = engine::shapeDifference(report.shape, shape);
        // A resume is refused when this list and these settings give a run shape that differs from
        // the journal's; the difference text says how.
        if (resume && !difference.empty()) {
            printError("quillon-cli: cannot continue the run of " + savePath + ": " +
                       text::gbkToUtf8(difference) + "; run copy without --resume to start over");
            return kExitUsage;
        }
        // continuing is true only with --resume and matching shapes. Otherwise begin below
        // replaces the existing journal.
        continuing = resume;
        if (!resume && !finished) {
            printError("quillon-cli: the earlier run of " + savePath + " ended at item " +
                       std::to_string(report.finishedItems) + "/" +
                       std::to_string(report.shape.itemIds.size()) +
                       "; starting over (copy --resume would have continued it)");
        }
        // A run that had ended is continued too: its failed items are tried
        // again and the data file is written anew, nothing else is fetched.
        if (resume && finished)
            printError("quillon-cli: the earlier run of " + savePath +
                       " had ended; only its failed items are copied again");
        break;
    }
    case engine::JournalReport::State::Unreadable:
        // An unreadable journal blocks only a resume. Without --resume it falls through to begin,
        // which keeps the old file aside.
        if (resume) {
            printError("quillon-cli: cannot continue from the journal " + journalPath + ": " +
                       text::gbkToUtf8(report.problem) +
                       "; run copy without --resume to start over (the journal is kept aside)");
            return kExitUsage;
        }
        break;
    case engine::JournalReport::State::Absent:
        if (resume)
            printError("quillon-cli: no unfinished run of " + savePath + "; starting a new run");
        break;
    }

    // Credentials are loaded only after the journal decision, so a busy file or a refused resume
    // ends before this step.
    if (const int status = session.loadCredentials(); status != kExitOk)
        return status;

    if (continuing) {
        // Continuing picks the journal up with the current picture folder and returns without
        // calling begin.
        if (!journal.resume(session.settings().pictureFolder(), reason)) {
            printError("quillon-cli: cannot continue from the journal: " + text::gbkToUtf8(reason));
            return kExitUsage;
        }
        printError("quillon-cli: continuing the run of " + savePath + ": " +
                   std::to_string(journal.succeededCount()) + " of " +
                   std::to_string(list.rowCount()) + " items are already copied");
        return kExitOk;
    }
    std::string setAside;
    // begin starts a fresh journal for this shape; setAside names where an unreadable earlier
    // journal was kept.
    if (!journal.begin(shape, reason, &setAside)) {
        printError("quillon-cli: cannot create the run journal " + text::gbkToUtf8(reason));
        return kExitDataFileFailed;
    }
    if (!setAside.empty()) {
        printError("quillon-cli: the journal " + journalPath + " could not be read (" +
                   text::gbkToUtf8(report.problem) + "); it was kept as " + setAside);
    }
    return kExitOk;
}

} // namespace

int runCopy(CliSession& session, const std::string& listFile, const std::string& outCsv,
            bool resume) {
    model::ItemList list;
    std::string reason;
    if (!list.importFromFile(listFile, &reason)) {
        printError("quillon-cli: cannot read the list file " + listFile + ": " +
                   text::gbkToUtf8(reason));
        return kExitUsage;
    }
    // An empty list is a usage error, so no run or journal is made for it.
    if (list.rowCount() == 0) {
        printError("quillon-cli: the list file " + listFile + " holds no item");
        return kExitUsage;
    }
    return copyList(session, list, outCsv.empty() ? defaultSavePath() : outCsv, resume);
}

int copyList(CliSession& session, model::ItemList& list, const std::string& givenPath,
             bool resume) {
    // Absolute, so that the description's file:/// links name the pictures
    // wherever the data file is opened from.
    const std::string savePath = os::absolutePath(givenPath);
    // A command-line user names a new folder as readily as an existing one.
    const std::string parent = os::parentOf(savePath);
    // Creating the parent folder here lets the lock, the journal and the data file all be made in
    // a folder that did not exist.
    if (const int error = os::createFolders(parent); error != 0) {
        printError("quillon-cli: the data file " + savePath + " cannot be written: its folder " +
                   parent + " cannot be made: " + os::systemReason(error));
        return kExitDataFileFailed;
    }
    session.settings().setSavePath(savePath);
    // setSavePath fills the settings from the path; an empty output name is refused with the same
    // message the settings use.
    if (session.settings().values().outputName.empty()) {
        printError("quillon-cli: " + savePath + ": 请检查文件名是否正确！");
        return kExitUsage;
    }

    engine::RunJournal journal;
    if (const int status = prepareJournal(session, journal, list, savePath, resume);
        status != kExitOk)
        return status;

    model::CollectionRun run;
    CopyListener listener;
    // The job points at locals and session members; waitUntilEnded below keeps them alive until
    // the run is over.
    const engine::CopyJob job{.run = &run,
                              .list = &list,
                              .settings = &session.settings(),
                              .log = &session.log(),
                              .credentials = &session.credentials(),
                              .endpoints = &session.endpoints(),
                              .listener = &listener,
                              .journal = &journal};
    if (!engine::startCopyRun(job)) {
        printError("quillon-cli: the run did not start");
        return kExitUsage;
    }

    // Handlers are installed only once the run has started, so an interrupt before then ends the
    // process as usual.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    while (run.isRunning()) {
        if (g_interrupted.load()) {
            // The counter is cleared before the stop so that log lines written during the stop are
            // not followed by a stale counter.
            session.console().clearProgress();
            run.stop();
            break;
        }
        const model::RunCounters counters = run.counters();
        session.console().showProgress(counters.itemsDone, counters.total);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Waits for the workers in both cases, the loop's natural end and the break on interrupt.
    run.waitUntilEnded();
    session.console().clearProgress();

    const model::RunCounters counters = run.counters();
    // A stopped run that never wrote the data file ends here. A run that ended by itself just as
    // the interrupt came counts as finished below.
    if (!listener.written() && (run.isStopRequested() || g_interrupted.load())) {
        const int kept = journal.succeededCount();
        session.log().append(model::ActivityLog::stamp() + engine::stoppedRunLine(kept));
        // A journal failure also stops the run; it is reported as a data file failure, not an
        // interruption.
        if (const std::string error = listener.journalError(); !error.empty()) {
            printError("quillon-cli: the run journal could not keep an item, so the run stopped: " +
                       text::gbkToUtf8(error));
            return kExitDataFileFailed;
        }
        printError("quillon-cli: stopped; the data file is not written. The " +
                   std::to_string(kept) + " items copied so far are kept: copy --resume continues");
        return kExitInterrupted;
    }
    if (g_interrupted.load())
        printError("quillon-cli: the run had already ended; the data file " + savePath +
                   " is written");

    printSummary(counters);
    listener.printFailedItems();
    // A written data file still gives kExitDataFileFailed when any picture failed to save.
    if (!listener.written())
        return kExitDataFileFailed;
    if (counters.pictureFailures > 0) {
        printError("quillon-cli: " + std::to_string(counters.pictureFailures) +
                   " pictures could not be saved (see the log lines 图片保存失败)");
        return kExitDataFileFailed;
    }
    return kExitOk;
}

} // namespace quillon::cli
