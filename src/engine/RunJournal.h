#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/ItemRecord.h"
#include "engine/RunShape.h"
#include "model/RunLock.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quillon::engine {

// What an existing journal says about the run that wrote it.
struct JournalReport {
    enum class State {
        Absent,     // no journal: nothing to continue
        Unfinished, // a run stopped, crashed or was killed before its end
        Finished,   // the record of a run that wrote its data file
        Unreadable, // corrupt, truncated, of another version, or no journal at all
    };
    State state = State::Absent;
    RunShape shape;         // Unfinished and Finished
    int finishedItems = 0;  // items that ended, with or without a row
    int succeededItems = 0; // items with a row
    std::string problem;    // Unreadable: why, in GBK
};

// The run journal: a small SQLite database beside the data file (its path +
// ".journal") in which every finished item is committed before its worker
// takes the next one, so that a stopped, crashed or killed run loses nothing
// it finished and can go on where it ended. It also records what the run is
// (RunShape), the picture files an item in hand has claimed, and whether the
// data file was written.
//
// One journal serves one run: the front end locks the data file, inspects the
// journal, then begins a new run or resumes the old one; the workers record
// items from any thread (calls are serialized); the last worker reads the
// rows back and marks the journal complete.
class RunJournal {
  public:
    RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;
    ~RunJournal();

    static std::string pathFor(const std::string& dataFile);

    // Takes the run lock of `dataFile` and removes the temporary files that a
    // killed run left beside it. False when another live run writes the same
    // data file (`busy` set) or the lock cannot be taken, with `reason`.
    bool lock(const std::string& dataFile, std::string& reason, bool& busy);

    // Reads the journal of the locked data file without changing it.
    JournalReport inspect() const;

    // Starts a fresh journal for `shape`. An unreadable journal is never
    // deleted: it is renamed aside and `setAside` names where it went. False
    // when the journal cannot be created, with the path and the reason.
    bool begin(const RunShape& shape, std::string& reason, std::string* setAside = nullptr);

    // Opens the unfinished journal to go on with it: items that succeeded
    // stay done; the picture files claimed by items that did not finish are
    // removed from `pictureFolder`, since those items are copied again.
    bool resume(const std::string& pictureFolder, std::string& reason);

    // After begin or resume: whether the item at 1-based `position` already
    // has its row, and how many have.
    bool hasSucceeded(int position) const;
    int succeededCount() const;

    // --- worker threads ---

    // Records the picture files (names inside the picture folder) that the
    // item at `position` is about to write, before the first is created.
    bool claimPictures(int position, const std::string& itemId,
                       const std::vector<std::string>& files, std::string& reason);

    // Commits the end of one item: its record (nullptr when it failed) or the
    // failure's reason. Durable when this returns true.
    bool recordItem(int position, const std::string& itemId, const ItemRecord* record,
                    const std::string& failure, std::string& reason);

    // The records of every item with a row, in the order they finished.
    bool succeededRecords(std::vector<ItemRecord>& records, std::string& reason) const;

    // The data file was written: the journal stays as the record of the run.
    bool markComplete(std::string& reason);

    // Closes the database and releases the lock.
    void close();

    // For re-export: the shape and the records of the journal of `dataFile`,
    // finished or not, read without the run lock.
    static bool readJournal(const std::string& dataFile, RunShape& shape,
                            std::vector<ItemRecord>& records, std::string& reason);

  private:
    bool openDatabase(bool create, std::string& reason);
    bool configureDatabase(std::string& reason);
    void closeDatabase();
    // Under m_mutex: false, with the reason, before begin or resume or after close.
    bool isOpen(std::string& reason) const;

    mutable std::mutex m_mutex;
    model::RunLock m_lock;
    std::string m_dataFile;
    std::string m_path;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_claimStatement = nullptr;
    sqlite3_stmt* m_recordStatement = nullptr;
    std::vector<char> m_succeeded; // by position, 1-based
    int m_succeededCount = 0;
    long long m_finishOrder = 0;
};

} // namespace quillon::engine
