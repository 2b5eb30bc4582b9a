// The run journal: what it keeps, what it gives back, what a continued run
// removes, and how it meets files that are not sound journals.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "TestFiles.h"
#include "engine/ItemRecordCodec.h"
#include "engine/RunJournal.h"
#include "engine/RunShape.h"
#include "model/RunLock.h"
#include "text/TextCodec.h"

namespace fs = std::filesystem;

namespace quillon::engine {
namespace {

using support::readFile;
using support::writeFile;

// Every shape has the same two row settings, with index 1 being price_percent, so tests vary only
// the file, the ids or one setting.
RunShape shapeOf(const std::string& dataFile, std::vector<std::string> ids) {
    RunShape shape;
    shape.dataFile = dataFile;
    shape.itemIds = std::move(ids);
    // Tests compare these entries in order as name and value pairs.
    shape.rowSettings = {{"layout", "5"}, {"price_percent", "110"}};
    return shape;
}

// The desc has an explicit length of 12 so that the NUL is kept. With CR, LF, a quote, "|*|" and a
// high byte, it checks that the journal stores arbitrary bytes.
ItemRecord recordFor(const std::string& id) {
    ItemRecord record;
    record.itemId = id;
    record.title = text::gbk("宝贝 ") + id;
    record.desc = std::string("<p>\0\r\n\"|*|\xB1", 12); // any byte may occur
    // Two pictures are given, differing in every field, so that a swapped field would show.
    record.pictures = {{"a" + id, false, "0"}, {"b" + id, true, "1627207:28326"}};
    record.pictureText = "a" + id + ":1:0:|;b" + id + ":2:0:1627207:28326|;";
    return record;
}

class RunJournalTest : public ::testing::Test {
  protected:
    std::string dataFile() const { return m_folder.file("items.csv"); }
    // The journal's path is derived from the data file by RunJournal::pathFor.
    std::string journalFile() const { return RunJournal::pathFor(dataFile()); }
    // The picture folder is named after the data file without its extension, beside it.
    std::string pictureFolder() const { return m_folder.file("items"); }

    // A journal of four items in which 2 and 4 succeeded and 3 failed.
    void writeSampleJournal() {
        // Order needed: lock, then begin, then recordItem. Rows are recorded out of order (4, 3,
        // 2), and the failure passes nullptr and its reason.
        RunJournal journal;
        std::string reason;
        bool busy = false;
        ASSERT_TRUE(journal.lock(dataFile(), reason, busy)) << reason;
        ASSERT_TRUE(journal.begin(shapeOf(dataFile(), {"11", "22", "33", "44"}), reason)) << reason;
        const ItemRecord two = recordFor("22");
        const ItemRecord four = recordFor("44");
        ASSERT_TRUE(journal.recordItem(4, "44", &four, {}, reason)) << reason;
        ASSERT_TRUE(journal.recordItem(3, "33", nullptr, "timed out", reason)) << reason;
        ASSERT_TRUE(journal.recordItem(2, "22", &two, {}, reason)) << reason;
    }

    // A journal must be locked before it is inspected, so the helper locks first and releases the
    // lock when it returns.
    JournalReport inspect() {
        RunJournal journal;
        std::string reason;
        bool busy = false;
        EXPECT_TRUE(journal.lock(dataFile(), reason, busy)) << reason;
        return journal.inspect();
    }

    support::TempFolder m_folder;
};

TEST(ItemRecordCodec, EveryFieldAndPictureComesBackByteForByte) {
    ItemRecord record = recordFor("7");
    record.price = "12.30";
    record.skuText = "1:2:3:4;";
    record.property_alias = std::string("\0;", 2);
    // decodeRecord returns an empty value on failure, which ASSERT_TRUE checks.
    const auto decoded = decodeRecord(encodeRecord(record));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->desc, record.desc);
    EXPECT_EQ(decoded->property_alias, record.property_alias);
    EXPECT_EQ(decoded->pictures, record.pictures);
    // Encoding the decoded record again must give the same bytes.
    EXPECT_EQ(encodeRecord(*decoded), encodeRecord(record));
}

TEST(ItemRecordCodec, DamagedPackingsAreRefused) {
    const std::string good = encodeRecord(recordFor("7"));
    // The damaged packings are one byte short, a length of 5 followed by 2 bytes, a length that is
    // not a number, ':' and '=' swapped, and a length beyond any 64-bit integer.
    for (const std::string& damaged :
         {good.substr(0, good.size() - 1), std::string("title=5:ab"), std::string("title=x:ab"),
          std::string("title:3=abc"), std::string("title=99999999999999999999:a")}) {
        SCOPED_TRACE(damaged.substr(0, 40));
        EXPECT_FALSE(decodeRecord(damaged));
    }
}

TEST_F(RunJournalTest, RowsComeBackInTheOrderTheyFinishedAndTheReportCountsThem) {
    writeSampleJournal();
    // finishedItems counts the failure too, while succeededItems counts only 22 and 44.
    const JournalReport report = inspect();
    EXPECT_EQ(report.state, JournalReport::State::Unfinished);
    EXPECT_EQ(report.finishedItems, 3);
    EXPECT_EQ(report.succeededItems, 2);
    EXPECT_EQ(report.shape.itemIds, (std::vector<std::string>{"11", "22", "33", "44"}));
    // Only the row settings are compared, since shapeOf("", {}) differs in file and ids.
    EXPECT_EQ(report.shape.rowSettings, shapeOf("", {}).rowSettings);

    RunShape shape;
    std::vector<ItemRecord> records;
    std::string reason;
    // readJournal gives only successes, in the order they were recorded.
    ASSERT_TRUE(RunJournal::readJournal(dataFile(), shape, records, reason)) << reason;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].itemId, "44");
    EXPECT_EQ(records[1].itemId, "22");
    EXPECT_EQ(records[1].desc, recordFor("22").desc);
}

TEST_F(RunJournalTest, ContinuingKeepsSuccessesRetriesFailuresAndRemovesCutOffPictures) {
    writeSampleJournal();
    fs::create_directories(pictureFolder());
    for (const char* name : {"kept.tbi", "cut1.tbi", "cut2.tbi", "retry.tbi"})
        writeFile(fs::path(pictureFolder()) / name, "x");
    {
        RunJournal journal;
        std::string reason;
        bool busy = false;
        ASSERT_TRUE(journal.lock(dataFile(), reason, busy));
        // resume keeps items 2 and 4, reopens item 3 for a retry and deletes files claimed by
        // items that never finished.
        ASSERT_TRUE(journal.resume(pictureFolder(), reason)) << reason;
        // Item 1 was cut off after claiming its pictures; item 3 claims
        // pictures on its retry and is cut off again.
        ASSERT_TRUE(journal.claimPictures(1, "11", {"cut1.tbi", "cut2.tbi"}, reason));
        ASSERT_TRUE(journal.claimPictures(3, "33", {"retry.tbi"}, reason));
        // Item 2 claims kept.tbi and then records success, so its file survives the next resume.
        ASSERT_TRUE(journal.claimPictures(2, "22", {"kept.tbi"}, reason));
        const ItemRecord two = recordFor("22");
        ASSERT_TRUE(journal.recordItem(2, "22", &two, {}, reason));
    } // killed here, as far as the journal can tell

    RunJournal journal;
    std::string reason;
    bool busy = false;
    ASSERT_TRUE(journal.lock(dataFile(), reason, busy));
    ASSERT_TRUE(journal.resume(pictureFolder(), reason)) << reason;
    // Item 2 was recorded again but is still counted once.
    EXPECT_EQ(journal.succeededCount(), 2);
    EXPECT_TRUE(journal.hasSucceeded(2));
    EXPECT_TRUE(journal.hasSucceeded(4));
    EXPECT_FALSE(journal.hasSucceeded(1));
    EXPECT_FALSE(journal.hasSucceeded(3));
    EXPECT_TRUE(fs::exists(fs::path(pictureFolder()) / "kept.tbi"));
    EXPECT_FALSE(fs::exists(fs::path(pictureFolder()) / "cut1.tbi"));
    EXPECT_FALSE(fs::exists(fs::path(pictureFolder()) / "cut2.tbi"));
    EXPECT_FALSE(fs::exists(fs::path(pictureFolder()) / "retry.tbi"));

    // The retried failure succeeds: it now finishes last.
    const ItemRecord three = recordFor("33");
    // The retried item is appended, so it finishes last.
    ASSERT_TRUE(journal.recordItem(3, "33", &three, {}, reason));
    EXPECT_EQ(journal.succeededCount(), 3);
    std::vector<ItemRecord> records;
    ASSERT_TRUE(journal.succeededRecords(records, reason));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records.back().itemId, "33");

    // Only markComplete makes the report say Finished.
    ASSERT_TRUE(journal.markComplete(reason));
    journal.close();
    EXPECT_EQ(inspect().state, JournalReport::State::Finished);
}

TEST_F(RunJournalTest, BeginningAgainForgetsTheEarlierRun) {
    writeSampleJournal();
    RunJournal journal;
    std::string reason;
    bool busy = false;
    ASSERT_TRUE(journal.lock(dataFile(), reason, busy));
    // begin on an existing journal drops its rows and its shape.
    ASSERT_TRUE(journal.begin(shapeOf(dataFile(), {"11", "22"}), reason)) << reason;
    EXPECT_EQ(journal.succeededCount(), 0);
    EXPECT_FALSE(journal.hasSucceeded(2));
    journal.close();
    const JournalReport report = inspect();
    EXPECT_EQ(report.finishedItems, 0);
    EXPECT_EQ(report.shape.itemIds.size(), 2u);
}

// Files in the journal's place that are not sound journals of this program.
TEST_F(RunJournalTest, UnreadableJournalsAreReportedAndKeptAside) {
    writeSampleJournal();
    const std::string sound = readFile(journalFile());
    // The journal must be larger than 8192 bytes so that cutting it to 6000 truncates real
    // content.
    ASSERT_GT(sound.size(), 8192u);

    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(7);
    std::string noise(64 * 1024, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());

    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"truncated", [&](const std::string& path) { writeFile(path, sound.substr(0, 6000)); }},
        {"zero bytes", [](const std::string& path) { writeFile(path, ""); }},
        {"random bytes", [&](const std::string& path) { writeFile(path, noise); }},
        {"another SQLite file",
         [](const std::string& path) {
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES(1);", nullptr, nullptr,
                          nullptr);
             sqlite3_close(db);
         }},
        {"another version",
         [&](const std::string& path) {
             writeFile(path, sound);
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"header of a journal, pages of noise",
         [&](const std::string& path) { writeFile(path, sound.substr(0, 100) + noise); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The -wal and -shm side files are removed so that each case starts from the one file it
        // made.
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(journalFile() + suffix);
        c.make(journalFile());
        const std::string bytes = readFile(journalFile());

        const JournalReport report = inspect();
        EXPECT_EQ(report.state, JournalReport::State::Unreadable);
        EXPECT_FALSE(report.problem.empty());
        RunShape shape;
        std::vector<ItemRecord> records;
        std::string reason;
        EXPECT_FALSE(RunJournal::readJournal(dataFile(), shape, records, reason));
        // Inspecting and reading must leave the file byte for byte.
        EXPECT_TRUE(readFile(journalFile()) == bytes) << "looking at it changed it";

        RunJournal journal;
        bool busy = false;
        ASSERT_TRUE(journal.lock(dataFile(), reason, busy));
        // resume refuses an unreadable journal without touching it.
        EXPECT_FALSE(journal.resume(pictureFolder(), reason));
        EXPECT_TRUE(readFile(journalFile()) == bytes) << "trying to continue changed it";
        std::string aside;
        // begin with an aside path moves the unreadable file away, then starts a fresh journal.
        ASSERT_TRUE(journal.begin(shapeOf(dataFile(), {"1"}), reason, &aside)) << reason;
        ASSERT_FALSE(aside.empty());
        EXPECT_TRUE(readFile(aside) == bytes) << "the unreadable journal must be kept";
        journal.close();
        EXPECT_EQ(inspect().state, JournalReport::State::Unfinished);
        // The moved copy is removed so that the next case starts clean.
        fs::remove(aside);
    }
}

TEST_F(RunJournalTest, AJournalThatCannotBeCreatedSaysWhere) {
    writeFile(m_folder.file("file"), "not a folder");
    // The parent "file" is a regular file, so nothing can be created below it.
    const std::string blocked = m_folder.file("file/items.csv");
    RunJournal journal;
    std::string reason;
    bool busy = false;
    EXPECT_FALSE(journal.lock(blocked, reason, busy));
    // busy stays false, which tells this failure apart from a lock held elsewhere.
    EXPECT_FALSE(busy);
    EXPECT_NE(reason.find(m_folder.file("file/items.csv")), std::string::npos) << reason;
}

// shapeDifference gives GBK text, which is converted to UTF-8 so that it can be searched for the
// UTF-8 fragments.
TEST(RunShape, DifferencesNameWhatChanged) {
    const RunShape earlier = shapeOf("a.csv", {"1", "2", "3"});
    struct Case {
        const char* name;
        RunShape now;
        const char* mentions; // UTF-8; empty: no difference
    };
    RunShape otherId = earlier;
    otherId.itemIds[1] = "9";
    RunShape shorter = earlier;
    shorter.itemIds.pop_back();
    RunShape otherPrice = earlier;
    // Index 1 is price_percent, changed from 110 to 100.
    otherPrice.rowSettings[1].second = "100";
    RunShape newSetting = earlier;
    newSetting.rowSettings.emplace_back("stock_value", "5");
    const Case cases[] = {
        {"same", earlier, ""},
        {"another id", otherId, "第 2 个宝贝"},
        {"fewer items", shorter, "上次 3 个宝贝，这次 2 个"},
        {"another percentage", otherPrice, "价格百分比 上次是“110”，这次是“100”"},
        {"a setting the journal lacks", newSetting, "库存数量"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string difference = text::gbkToUtf8(shapeDifference(earlier, c.now));
        // An empty fragment means that the shapes must show no difference at all.
        if (*c.mentions == '\0')
            EXPECT_EQ(difference, "");
        else
            EXPECT_NE(difference.find(c.mentions), std::string::npos) << difference;
    }
}

TEST(RunLock, OneHolderPerDataFileAcrossThreadsAndProcesses) {
    support::TempFolder folder;
    const std::string dataFile = folder.file("items.csv");
    std::string reason;
    {
        model::RunLock first;
        model::RunLock second;
        ASSERT_TRUE(first.acquire(dataFile, reason)) << reason;
        // A second lock in the same process fails while the first is held.
        EXPECT_FALSE(second.acquire(dataFile, reason));
        EXPECT_TRUE(second.heldElsewhere());
        first.release();
        EXPECT_TRUE(second.acquire(dataFile, reason)) << reason;
    }
    // Releasing both locks, on leaving the scope, removes the lock file.
    EXPECT_FALSE(fs::exists(model::RunLock::lockPathFor(dataFile)));

    // A holder that is killed leaves no lock behind.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child takes the lock, reports through the pipe and then waits until it is killed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        model::RunLock held;
        std::string childReason;
        const char ok = held.acquire(dataFile, childReason) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 'n';
    // This read blocks until the child has tried the lock, so the parent's attempt is sure to come
    // after it.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    model::RunLock mine;
    EXPECT_FALSE(mine.acquire(dataFile, reason));
    EXPECT_TRUE(mine.heldElsewhere());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Once the child is killed and reaped, the lock is free.
    EXPECT_TRUE(mine.acquire(dataFile, reason)) << reason;
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(RunJournalTest, TheNextRunRemovesTheTemporaryFileOfAKilledWrite) {
    // The leftover name embeds this data file's name, while the stranger embeds another file's
    // name.
    const std::string leftover = m_folder.file(".items.csv.quillon-4242-0.tmp");
    const std::string stranger = m_folder.file(".other.csv.quillon-4242-0.tmp");
    writeFile(leftover, "half a data file");
    writeFile(stranger, "another file's");
    RunJournal journal;
    std::string reason;
    bool busy = false;
    ASSERT_TRUE(journal.lock(dataFile(), reason, busy));
    // Locking removes only the temporary files of its own data file.
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(stranger));
}

} // namespace
} // namespace quillon::engine
