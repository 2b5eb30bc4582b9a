/*
 * Keeps a SQLite journal beside a data file so that an item collection run can be resumed after it
 * is cut off. lock takes the data file's lock and clears what an interrupted run left; begin then
 * builds a new journal, or resume reopens the existing one and rebuilds the table of succeeded
 * positions. While workers run, claimPictures records the picture names an item in hand has taken,
 * and recordItem marks the item succeeded or failed with a rising finish order; markComplete flags
 * the run at the end. m_mutex guards the open connection, its two kept statements and the success
 * table, while inspect and readJournal work through connections of their own.
 */
#include "engine/RunJournal.h"

#include <sqlite3.h>

#include <cerrno>

#include "engine/ItemRecordCodec.h"
#include "os/FileSystem.h"
#include "text/LocalTime.h"
#include "text/PathText.h"
#include "text/TextCodec.h"

namespace quillon::engine {
namespace {

// "QLNJ": tells our journals from any other SQLite file.
constexpr int kApplicationId = 0x514C4E4A;
// Raised whenever the tables change in a way older programs cannot read.
constexpr int kFormatVersion = 1;

// Item states; 0, an item in hand that has claimed its pictures, is written
// by claimPictures' statement.
constexpr int kSucceeded = 1;
// State of an item whose record could not be made: its row keeps the failure text and a NULL
// record.
constexpr int kFailed = 2;

// run holds the description of the run as keys and values (data_file, item_ids, row_settings,
// state). item has one row per position: pictures holds the packed names claimed, and record holds
// the packed ItemRecord once the item succeeds.
constexpr const char* kSchema = R"sql(
CREATE TABLE run(key TEXT PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE item(
    position INTEGER PRIMARY KEY,
    item_id TEXT NOT NULL,
    state INTEGER NOT NULL,
    finished INTEGER,
    pictures BLOB,
    record BLOB,
    failure BLOB);
)sql";

// sqlite3_open_v2 leaves the handle null only when it cannot allocate one, so a null connection
// means memory ran out.
std::string errorOf(sqlite3* db) {
    return db == nullptr ? std::string("out of memory") : std::string(sqlite3_errmsg(db));
}

// One prepared statement, finalized on every path.
class Statement {
  public:
    // A failed preparation leaves the statement null; ok() and prepared() report it, and
    // finalizing null does nothing.
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    // One of the journal's kept statements (prepared once, since preparing
    // costs more than the commit): reset for its next use, not finalized.
    Statement(sqlite3* db, sqlite3_stmt*& kept, const char* sql) : m_db(db), m_kept(true) {
        // `kept` is the journal's own member, so the statement is prepared on its first use after
        // closeDatabase and reused until the next closeDatabase finalizes it; this object only
        // borrows it.
        if (kept == nullptr && sqlite3_prepare_v2(db, sql, -1, &kept, nullptr) != SQLITE_OK)
            kept = nullptr;
        m_statement = kept;
    }
    // A kept statement is reset and its bindings cleared, so its next user starts with no pending
    // row and no old values.
    ~Statement() {
        if (!m_kept) {
            sqlite3_finalize(m_statement);
        } else if (m_statement != nullptr) {
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_statement != nullptr; }
    // ok(), or false with the database's reason.
    bool prepared(std::string& reason) const {
        if (!ok())
            reason = errorOf(m_db);
        return ok();
    }
    // Runs a statement that gives no rows; false with the database's reason.
    bool finish(std::string& reason) {
        if (step() == SQLITE_DONE)
            return true;
        reason = errorOf(m_db);
        return false;
    }
    // Strings are bound with SQLITE_TRANSIENT, so SQLite copies the bytes, and a temporary such as
    // the std::string made in putRunValue may end before the statement runs. bind stores a BLOB
    // and bindText stores TEXT.
    void bind(int index, long long value) { sqlite3_bind_int64(m_statement, index, value); }
    void bind(int index, const std::string& value) {
        sqlite3_bind_blob(m_statement, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    void bindText(int index, const std::string& value) {
        sqlite3_bind_text(m_statement, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    void bindNull(int index) { sqlite3_bind_null(m_statement, index); }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(m_statement); }
    long long integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    // A NULL column and an empty blob both give a null pointer, and both read as an empty string.
    std::string bytes(int column) const {
        const void* data = sqlite3_column_blob(m_statement, column);
        const int size = sqlite3_column_bytes(m_statement, column);
        return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
    }

  private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    bool m_kept = false;
};

// sqlite3_exec runs each statement in `sql` in turn and stops at the first error; its message is
// allocated by SQLite and freed here.
bool execute(sqlite3* db, const char* sql, std::string& reason) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    reason = message != nullptr ? message : errorOf(db);
    sqlite3_free(message);
    return false;
}

// The single integer a pragma or query gives; nullopt on error.
std::optional<long long> queryInteger(sqlite3* db, const char* sql) {
    Statement statement(db, sql);
    if (!statement.ok() || statement.step() != SQLITE_ROW)
        return std::nullopt;
    return statement.integer(0);
}

// key is the primary key, so writing a key again replaces its value; markComplete turns "running"
// into "complete" this way.
bool putRunValue(sqlite3* db, const char* key, const std::string& value, std::string& reason) {
    Statement statement(db, "INSERT OR REPLACE INTO run(key, value) VALUES(?1, ?2)");
    if (!statement.prepared(reason))
        return false;
    statement.bindText(1, std::string(key));
    statement.bind(2, value);
    return statement.finish(reason);
}

// nullopt both when the key is missing and when the query fails.
std::optional<std::string> runValue(sqlite3* db, const char* key) {
    Statement statement(db, "SELECT value FROM run WHERE key = ?1");
    if (!statement.ok())
        return std::nullopt;
    const std::string name(key);
    statement.bindText(1, name);
    if (statement.step() != SQLITE_ROW)
        return std::nullopt;
    return statement.bytes(0);
}

// Opens `path` (which must exist unless `create`), in WAL mode.
sqlite3* openAt(const std::string& path, bool create, std::string& reason) {
    // SQLITE_OPEN_NOMUTEX drops SQLite's own per-connection locking: m_db is used only under
    // m_mutex, and the other connections live within a single call.
    sqlite3* db = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    // A failed open may still hand back a handle that carries the error, which is read first and
    // then freed.
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        reason = errorOf(db);
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 2000 ms for a lock held by another connection before a statement gives up as
    // busy.
    sqlite3_busy_timeout(db, 2000);
    return db;
}

// Checks that `db` is a sound journal of this program and reads what the run
// is. Empty on success; otherwise the problem, in GBK.
std::string readShape(sqlite3* db, RunShape& shape, bool& complete) {
    const auto application = queryInteger(db, "PRAGMA application_id");
    if (!application)
        return text::gbk("不是可以读取的数据库文件：") + errorOf(db);
    if (*application != kApplicationId)
        return text::gbk("不是采集记录文件");
    const auto version = queryInteger(db, "PRAGMA user_version");
    if (!version || *version != kFormatVersion)
        return text::gbk("由另一个版本的程序写成");
    {
        Statement check(db, "PRAGMA quick_check");
        // quick_check gives the single row "ok" when it finds nothing wrong; otherwise its first
        // row describes the damage and goes into the message.
        if (!check.ok() || check.step() != SQLITE_ROW || check.bytes(0) != "ok")
            return text::gbk("文件已损坏：") + (check.ok() ? check.bytes(0) : errorOf(db));
    }
    const auto dataFile = runValue(db, "data_file");
    const auto ids = runValue(db, "item_ids");
    const auto settings = runValue(db, "row_settings");
    const auto state = runValue(db, "state");
    if (!dataFile || !ids || !settings || !state)
        return text::gbk("缺少采集的说明");
    const auto idList = decodeNames(*ids);
    const auto settingList = unpackFields(*settings);
    if (!idList || !settingList)
        return text::gbk("采集的说明已损坏");
    shape.dataFile = *dataFile;
    shape.itemIds = *idList;
    shape.rowSettings = *settingList;
    complete = *state == "complete";
    return {};
}

// The current Unix time in whole seconds, appended to the name of a set-aside journal.
std::string stampSuffix() {
    return text::unixStampText(text::StampUnit::Seconds);
}

// The temporary files of an interrupted atomic write of `dataFile`.
void removeLeftoverTemporaries(const std::string& dataFile) {
    // Matches names in the data file's folder that start with its temporary prefix and end in
    // ".tmp". A bare file name has no parent, so the current folder is searched.
    const std::string prefix = os::temporaryPrefixFor(dataFile);
    std::string folder = os::parentOf(dataFile);
    if (folder.empty())
        folder = ".";
    for (const std::string& name : os::folderEntries(folder)) {
        if (name.starts_with(prefix) && name.ends_with(".tmp"))
            os::removePath(os::joinPath(folder, name));
    }
}

} // namespace

RunJournal::RunJournal() = default;

RunJournal::~RunJournal() {
    close();
}

std::string RunJournal::pathFor(const std::string& dataFile) {
    return dataFile + ".journal";
}

// Closes any open connection, then takes the data file's lock. On failure, busy tells whether the
// lock is held elsewhere rather than failing for another reason. m_dataFile and m_path are set
// only once the lock is held.
bool RunJournal::lock(const std::string& dataFile, std::string& reason, bool& busy) {
    std::lock_guard guard(m_mutex);
    closeDatabase();
    busy = false;
    if (!m_lock.acquire(dataFile, reason)) {
        busy = m_lock.heldElsewhere();
        return false;
    }
    m_dataFile = dataFile;
    m_path = pathFor(dataFile);
    // No other live run writes this data file: what lies beside it is stale.
    removeLeftoverTemporaries(dataFile);
    // begin builds the new journal at ".new", and until that file is switched to WAL it keeps a
    // rollback journal named "-journal" beside it, so both can be left over when begin was cut
    // off.
    os::removePath(m_path + ".new");
    os::removePath(m_path + ".new-journal");
    return true;
}

// Reports on the journal at m_path through its own connection. The result is the default report
// when no file exists, and Unreadable with a GBK problem when the file is empty, will not open or
// fails readShape. Otherwise it is Finished or Unfinished, with the counts of finished items
// (states 1 and 2) and of succeeded ones.
JournalReport RunJournal::inspect() const {
    std::lock_guard guard(m_mutex);
    JournalReport report;
    if (!os::exists(m_path))
        return report;
    report.state = JournalReport::State::Unreadable;
    int sizeError = 0;
    // A zero-byte file is reported as empty here instead of being opened, since SQLite would take
    // it for a new empty database.
    if (os::fileSize(m_path, &sizeError) == 0 && sizeError == 0) {
        report.problem = text::gbk("文件是空的");
        return report;
    }
    std::string reason;
    sqlite3* db = openAt(m_path, false, reason);
    if (db == nullptr) {
        report.problem = text::gbk("无法打开：") + reason;
        return report;
    }
    bool complete = false;
    report.problem = readShape(db, report.shape, complete);
    if (report.problem.empty()) {
        const auto finished = queryInteger(db, "SELECT count(*) FROM item WHERE state IN (1, 2)");
        const auto succeeded = queryInteger(db, "SELECT count(*) FROM item WHERE state = 1");
        if (finished && succeeded) {
            report.state =
                complete ? JournalReport::State::Finished : JournalReport::State::Unfinished;
            report.finishedItems = static_cast<int>(*finished);
            report.succeededItems = static_cast<int>(*succeeded);
        } else {
            report.problem = text::gbk("文件已损坏：") + errorOf(db);
        }
    }
    sqlite3_close(db);
    return report;
}

// inspect locks m_mutex itself, so it runs before the guard. A journal that cannot be read is
// renamed aside and named through setAside; any other journal is deleted with its side files
// before the new one is built.
bool RunJournal::begin(const RunShape& shape, std::string& reason, std::string* setAside) {
    const JournalReport earlier = inspect();
    std::lock_guard guard(m_mutex);
    closeDatabase();
    if (earlier.state == JournalReport::State::Unreadable) {
        // The stamp keeps earlier set-aside journals, as in "<data
        // file>.journal.unreadable-<seconds>". The WAL and shared-memory files move with it so
        // they still match their database, and failures moving them are not reported.
        const std::string aside = m_path + ".unreadable-" + stampSuffix();
        if (const int error = os::renamePath(m_path, aside); error != 0) {
            reason = text::pathToGbk(m_path) + ": " + text::systemReasonGbk(error);
            return false;
        }
        for (const char* suffix : {"-wal", "-shm"}) {
            if (os::exists(m_path + suffix))
                os::renamePath(m_path + suffix, aside + suffix);
        }
        if (setAside != nullptr)
            *setAside = aside;
    } else {
        for (const char* suffix : {"", "-wal", "-shm"})
            os::removePath(m_path + suffix);
    }

    // Made whole under another name and then renamed, so that a kill in the
    // middle never leaves a journal that is half made.
    const std::string fresh = m_path + ".new";
    os::removePath(fresh);
    os::removePath(fresh + "-journal");
    sqlite3* db = openAt(fresh, true, reason);
    if (db == nullptr) {
        reason = text::pathToGbk(fresh) + ": " + reason;
        return false;
    }
    // Written into the file's header; readShape checks both before it reads anything else.
    const std::string pragmas = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                                "; PRAGMA user_version = " + std::to_string(kFormatVersion) + ";";
    // Runs in one transaction: && stops at the first failed step, whose reason is kept. The
    // connection is closed either way before the rename.
    const bool made = execute(db, "BEGIN", reason) && execute(db, kSchema, reason) &&
                      execute(db, pragmas.c_str(), reason) &&
                      putRunValue(db, "data_file", shape.dataFile, reason) &&
                      putRunValue(db, "item_ids", encodeNames(shape.itemIds), reason) &&
                      putRunValue(db, "row_settings", packFields(shape.rowSettings), reason) &&
                      putRunValue(db, "state", "running", reason) && execute(db, "COMMIT", reason);
    sqlite3_close(db);
    // renamed stays 0 when nothing was made, so the message then takes the database's reason, and
    // otherwise the system's reason for the rename.
    const int renamed = made ? os::renamePath(fresh, m_path) : 0;
    if (!made || renamed != 0) {
        reason = text::pathToGbk(m_path) + ": " + (made ? text::systemReasonGbk(renamed) : reason);
        os::removePath(fresh);
        return false;
    }
    // Reopened at the final path and switched to WAL. The success table has a slot per item plus
    // an unused slot 0, because positions run from 1 to itemIds.size(); for example, 3 ids give
    // slots 0 to 3.
    if (!openDatabase(false, reason))
        return false;
    m_succeeded.assign(shape.itemIds.size() + 1, 0);
    m_succeededCount = 0;
    // A new journal starts its finish order at 0, so the first item recorded gets 1.
    m_finishOrder = 0;
    return true;
}

// Reopens the journal at m_path so a run can continue it. readShape must pass before
// configureDatabase, whose WAL switch writes to the file. Succeeded positions are counted again,
// the finish order continues from the largest one kept, and pictures claimed by items that did not
// succeed are deleted from pictureFolder.
bool RunJournal::resume(const std::string& pictureFolder, std::string& reason) {
    std::lock_guard guard(m_mutex);
    closeDatabase();
    // Checked before anything is written: a file that is not our journal
    // must stay as it is.
    m_db = openAt(m_path, false, reason);
    if (m_db == nullptr) {
        reason = text::pathToGbk(m_path) + ": " + reason;
        return false;
    }
    RunShape shape;
    bool complete = false;
    if (const std::string problem = readShape(m_db, shape, complete); !problem.empty()) {
        reason = text::pathToGbk(m_path) + ": " + problem;
        closeDatabase();
        return false;
    }
    if (!configureDatabase(reason))
        return false;
    m_succeeded.assign(shape.itemIds.size() + 1, 0);
    m_succeededCount = 0;
    // New finishes are numbered after every kept one, so readRecords still lists all items in the
    // order they finished; an empty table gives 0.
    m_finishOrder = queryInteger(m_db, "SELECT coalesce(max(finished), 0) FROM item").value_or(0);

    // Items cut off in mid-copy are copied again under new picture names, so
    // the files they claimed would only be left over.
    std::vector<std::string> leftovers;
    {
        Statement items(m_db, "SELECT position, state, pictures FROM item");
        if (!items.ok()) {
            reason = text::pathToGbk(m_path) + ": " + errorOf(m_db);
            closeDatabase();
            return false;
        }
        int step = SQLITE_ROW;
        while ((step = items.step()) == SQLITE_ROW) {
            const long long position = items.integer(0);
            if (items.integer(1) == kSucceeded) {
                // A position outside 1..itemIds.size(), or one already counted, leaves the count
                // as it is.
                if (position >= 1 && position < static_cast<long long>(m_succeeded.size()) &&
                    !m_succeeded[position]) {
                    m_succeeded[position] = 1;
                    ++m_succeededCount;
                }
                continue;
            }
            // Rows in state 0 or 2 give up their claimed names; a pictures value that is NULL or
            // does not decode gives none.
            if (const auto names = decodeNames(items.bytes(2)))
                leftovers.insert(leftovers.end(), names->begin(), names->end());
        }
        if (step != SQLITE_DONE) {
            reason = text::pathToGbk(m_path) + ": " + errorOf(m_db);
            closeDatabase();
            return false;
        }
    }
    for (const std::string& name : leftovers) {
        // Names come from our own claims; never follow one out of the folder.
        if (name.find('/') == std::string::npos && name != ".." && !name.empty())
            os::removePath(os::joinPath(pictureFolder, name));
    }
    // Clears the claims whose files were just deleted, so a later resume does not try to delete
    // files under these names again.
    if (!execute(m_db, "UPDATE item SET pictures = NULL WHERE state <> 1", reason)) {
        reason = text::pathToGbk(m_path) + ": " + reason;
        closeDatabase();
        return false;
    }
    return true;
}

// False for positions outside 1..itemIds.size(), which covers every position before begin or
// resume has sized the table.
bool RunJournal::hasSucceeded(int position) const {
    std::lock_guard guard(m_mutex);
    return position >= 1 && position < static_cast<int>(m_succeeded.size()) &&
           m_succeeded[position] != 0;
}

int RunJournal::succeededCount() const {
    std::lock_guard guard(m_mutex);
    return m_succeededCount;
}

// Marks the item at `position` as in hand (state 0) with the names it claimed. An earlier row for
// the position, even a succeeded or failed one, goes back to state 0 with these names, while its
// finished, record and failure columns are left as they were.
bool RunJournal::claimPictures(int position, const std::string& itemId,
                               const std::vector<std::string>& files, std::string& reason) {
    // Packed outside the lock, which the five workers reach in step.
    const std::string names = encodeNames(files);
    std::lock_guard guard(m_mutex);
    if (!isOpen(reason))
        return false;
    Statement statement(m_db, m_claimStatement,
                        "INSERT INTO item(position, item_id, state, pictures) "
                        "VALUES(?1, ?2, 0, ?3) ON CONFLICT(position) DO UPDATE SET "
                        "item_id = excluded.item_id, state = 0, pictures = excluded.pictures");
    if (!statement.prepared(reason))
        return false;
    statement.bind(1, position);
    statement.bindText(2, itemId);
    statement.bind(3, names);
    return statement.finish(reason);
}

// Writes the item's outcome: with a record, state 1 and the packed record; without one, state 2, a
// NULL record and the failure text. The pictures column is left untouched. The record is packed
// before the lock is taken.
bool RunJournal::recordItem(int position, const std::string& itemId, const ItemRecord* record,
                            const std::string& failure, std::string& reason) {
    const std::string packed = record != nullptr ? encodeRecord(*record) : std::string();
    std::lock_guard guard(m_mutex);
    if (!isOpen(reason))
        return false;
    Statement statement(m_db, m_recordStatement,
                        "INSERT INTO item(position, item_id, state, finished, record, failure) "
                        "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(position) DO UPDATE SET "
                        "item_id = excluded.item_id, state = excluded.state, "
                        "finished = excluded.finished, record = excluded.record, "
                        "failure = excluded.failure");
    if (!statement.prepared(reason))
        return false;
    // m_finishOrder moves on only after the write succeeds, so a failed write uses up no number.
    const long long order = m_finishOrder + 1;
    statement.bind(1, position);
    statement.bindText(2, itemId);
    statement.bind(3, record != nullptr ? kSucceeded : kFailed);
    statement.bind(4, order);
    if (record != nullptr)
        statement.bind(5, packed);
    else
        statement.bindNull(5);
    statement.bind(6, failure);
    if (!statement.finish(reason))
        return false;
    m_finishOrder = order;
    // The count moves by the change in this slot: a position that succeeded and is now recorded as
    // failed takes 1 off, and recording a success twice adds nothing. Positions out of range are
    // written but not counted.
    if (position >= 1 && position < static_cast<int>(m_succeeded.size())) {
        const char now = record != nullptr ? 1 : 0;
        m_succeededCount += now - m_succeeded[position];
        m_succeeded[position] = now;
    }
    return true;
}

namespace {

// Appends the records of succeeded items in the order they finished, ties broken by position. A
// record that will not decode stops the read, and the records before it stay appended.
bool readRecords(sqlite3* db, std::vector<ItemRecord>& records, std::string& reason) {
    Statement statement(db, "SELECT record FROM item WHERE state = 1 ORDER BY finished, position");
    if (!statement.prepared(reason))
        return false;
    int step = SQLITE_ROW;
    while ((step = statement.step()) == SQLITE_ROW) {
        auto record = decodeRecord(statement.bytes(0));
        if (!record) {
            reason = "a damaged item record";
            return false;
        }
        records.push_back(std::move(*record));
    }
    if (step != SQLITE_DONE) {
        reason = errorOf(db);
        return false;
    }
    return true;
}

} // namespace

// Reads through the open connection under the lock, so a run in progress sees every item recorded
// so far.
bool RunJournal::succeededRecords(std::vector<ItemRecord>& records, std::string& reason) const {
    std::lock_guard guard(m_mutex);
    if (!isOpen(reason))
        return false;
    if (!readRecords(m_db, records, reason)) {
        reason = text::pathToGbk(m_path) + ": " + reason;
        return false;
    }
    return true;
}

// From then on, inspect reports the journal as Finished.
bool RunJournal::markComplete(std::string& reason) {
    std::lock_guard guard(m_mutex);
    if (!isOpen(reason))
        return false;
    if (!putRunValue(m_db, "state", "complete", reason)) {
        reason = text::pathToGbk(m_path) + ": " + reason;
        return false;
    }
    return true;
}

// Also called by the destructor, so a journal that goes out of scope releases the data file's
// lock.
void RunJournal::close() {
    std::lock_guard guard(m_mutex);
    closeDatabase();
    m_lock.release();
}

// Reads a journal by its data file alone, through its own connection and without the data file's
// lock or m_mutex. It gives the shape and the succeeded records, or false with the reason.
bool RunJournal::readJournal(const std::string& dataFile, RunShape& shape,
                             std::vector<ItemRecord>& records, std::string& reason) {
    const std::string path = pathFor(dataFile);
    if (!os::exists(path)) {
        reason = path + ": no such journal";
        return false;
    }
    sqlite3* db = openAt(path, false, reason);
    if (db == nullptr) {
        reason = text::pathToGbk(path) + ": " + reason;
        return false;
    }
    bool complete = false;
    std::string problem = readShape(db, shape, complete);
    bool ok = problem.empty();
    if (!ok)
        reason = text::pathToGbk(path) + ": " + problem;
    else if (!readRecords(db, records, reason)) {
        reason = text::pathToGbk(path) + ": " + reason;
        ok = false;
    }
    sqlite3_close(db);
    return ok;
}

// Sets m_db and switches it to WAL; on any failure m_db is left null.
bool RunJournal::openDatabase(bool create, std::string& reason) {
    m_db = openAt(m_path, create, reason);
    if (m_db == nullptr) {
        reason = text::pathToGbk(m_path) + ": " + reason;
        return false;
    }
    return configureDatabase(reason);
}

// journal_mode = WAL is stored in the file itself, so later connections find it too; on failure
// the connection is closed.
bool RunJournal::configureDatabase(std::string& reason) {
    // WAL with synchronous=NORMAL: a commit is a write() into the WAL file,
    // which the kernel keeps once the call returns, so killing the process
    // never loses a committed item; only a power cut or an OS crash can take
    // back the last commits, and never leaves the journal inconsistent. FULL
    // would add an fsync per item for that case alone.
    std::string pragmaError;
    if (!execute(m_db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;", pragmaError)) {
        reason = text::pathToGbk(m_path) + ": " + pragmaError;
        closeDatabase();
        return false;
    }
    return true;
}

// Methods that need the connection fail with this reason after close, or before begin or resume
// has opened it.
bool RunJournal::isOpen(std::string& reason) const {
    if (m_db != nullptr)
        return true;
    reason = "the journal is closed";
    return false;
}

// The kept statements are finalized before the connection closes, since sqlite3_close refuses a
// connection whose statements are still open; finalizing null ones does nothing.
void RunJournal::closeDatabase() {
    sqlite3_finalize(m_claimStatement);
    sqlite3_finalize(m_recordStatement);
    m_claimStatement = nullptr;
    m_recordStatement = nullptr;
    if (m_db != nullptr) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

} // namespace quillon::engine
