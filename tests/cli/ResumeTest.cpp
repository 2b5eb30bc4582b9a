// quillon-cli copy as a seller meets it over hours: killed at any moment and
// continued with --resume, two copies on one data file, unreadable journals,
// pictures that cannot be saved, and re-export from the journal.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestFiles.h"
#include "engine/RunJournal.h"
#include "model/ItemList.h"
#include "sim/SandboxMarket.h"

// Passed to posix_spawn so each child inherits the test's environment.
extern char** environ;

namespace fs = std::filesystem;
using namespace quillon;

namespace {

using support::readFile;
using support::writeFile;

// Items in the single sandbox store; the 24 in the expected summaries is this value.
constexpr int kItems = 24;

// One quillon-cli process with its output in files.
class CliProcess {
  public:
    // Spawns the binary directly, without a shell, so paths need no quoting. The child's stdout
    // and stderr go to outputStem.out and outputStem.err, each truncated first.
    CliProcess(const std::vector<std::string>& arguments, const std::string& outputStem) {
        m_out = outputStem + ".out";
        m_err = outputStem + ".err";
        std::vector<std::string> argv{QUILLON_CLI_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        // The pointers point into argv's strings, so argv must outlive posix_spawn; it does,
        // because both are locals of this constructor.
        for (std::string& argument : argv)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // On spawn failure m_pid stays -1, which makes the destructor skip the kill.
        if (posix_spawn(&m_pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Kills and reaps a child the test left running, so a failed assertion leaves no stray copy
    // writing files.
    ~CliProcess() {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
    }

    // The exit status, or 128 + the signal that ended it.
    int wait() {
        // The child can be reaped only once, so later calls return the cached status.
        if (m_ended)
            return m_status;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_ended = true;
        // For example, a child killed by SIGKILL (9) reports 137.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
    }
    bool running() {
        if (m_ended)
            return false;
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs. Any other result means the
        // child was reaped here, so its status is recorded now.
        if (::waitpid(m_pid, &status, WNOHANG) == 0)
            return true;
        m_ended = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    // Only sends the signal; the caller must still wait() to reap the child and read its status.
    void kill() { ::kill(m_pid, SIGKILL); }
    std::string out() const { return readFile(m_out); }
    std::string err() const { return readFile(m_err); }

  private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = -1;
    std::string m_out;
    std::string m_err;
};

// Items with a row in the journal of `dataFile`, read as another process would.
std::set<std::string> succeededIds(const std::string& dataFile) {
    std::set<std::string> ids;
    sqlite3* db = nullptr;
    const std::string path = engine::RunJournal::pathFor(dataFile);
    if (!fs::exists(path) ||
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_close accepts a null handle, so this is harmless when open never produced one.
        sqlite3_close(db);
        return ids;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT item_id FROM item WHERE state = 1", -1, &statement,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            ids.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    // Also fine when prepare failed and statement is still null.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ids;
}

// The data rows of a 5.x data file with picture names blanked out, sorted.
std::vector<std::string> normalizedRows(const std::string& dataFile) {
    const std::string text = readFile(dataFile);
    std::vector<std::string> rows;
    std::size_t start = 0;
    int line = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (++line > 3)
            rows.push_back(std::regex_replace(text.substr(start, end - start),
                                              std::regex("[0-9a-f]{32}"), "#"));
        // Steps past the CR LF; after the last line start exceeds the size and the loop ends.
        start = end + 2;
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::size_t fileCount(const fs::path& folder) {
    std::size_t count = 0;
    std::error_code error;
    // Any error, including a missing folder, stops the walk and returns the count so far, which is
    // 0 for a folder that does not exist.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file())
            ++count;
    }
    return count;
}

// The item ids the gateway was asked for since the log was last cleared.
std::multiset<std::string> fetchedIds(const sim::SandboxMarket& market) {
    std::multiset<std::string> ids;
    static const std::regex numIid("num_iid=([0-9]+)");
    for (const sim::LoggedRequest& request : market.requestLog()) {
        std::smatch match;
        if (request.host.rfind("gw.", 0) == 0 && std::regex_search(request.query, match, numIid))
            ids.insert(match[1]);
    }
    return ids;
}

class Resume : public ::testing::Test {
  protected:
    // The market, the shared files and one uninterrupted reference copy are built once for the
    // whole suite. Tests compare their output against that reference.
    static void SetUpTestSuite() {
        sim::MarketConfig config;
        config.storeCount = 1;
        config.itemsPerStore = kItems;
        // Each request is delayed 25 ms, which leaves time between finished items for the polling
        // loops to act.
        config.latencyMs = 25;
        s_market = new sim::SandboxMarket;
        ASSERT_TRUE(s_market->start(config, 0));
        s_shared = new support::TempFolder;
        writeFile(s_shared->file("endpoints.ini"), s_market->endpointsIni());
        // Save type 5, the layout whose three header lines normalizedRows skips.
        writeFile(s_shared->file("options.ini"), "[SAVE]\r\ntype=5\r\n");
        std::vector<model::ItemEntry> rows;
        const sim::Catalog& catalog = s_market->catalog();
        for (int i = 0; i < kItems; ++i)
            rows.push_back({catalog.itemTitle(0, i), "", "x", catalog.itemId(0, i)});
        writeFile(s_shared->file("list.txt"), model::ItemList::exportText(rows));

        // The run that nothing interrupts, to hold the others against.
        CliProcess whole(copyArguments(s_shared->file("whole/items.csv"), false),
                         s_shared->file("whole"));
        // If the reference run fails, every test comparing against whole/ would be meaningless, so
        // setup stops here.
        ASSERT_EQ(whole.wait(), 0) << whole.err();
    }
    static void TearDownTestSuite() {
        delete s_market;
        delete s_shared;
    }

    static std::vector<std::string> copyArguments(const std::string& dataFile, bool resume,
                                                  const std::string& list = {}) {
        std::vector<std::string> arguments{"--options",
                                           s_shared->file("options.ini"),
                                           "--endpoints",
                                           s_shared->file("endpoints.ini"),
                                           "copy",
                                           "--list",
                                           list.empty() ? s_shared->file("list.txt") : list,
                                           "--out",
                                           dataFile};
        if (resume)
            arguments.push_back("--resume");
        return arguments;
    }

    std::string dataFile() const { return m_folder.file("items.csv"); }

    static sim::SandboxMarket* s_market;
    static support::TempFolder* s_shared;
    support::TempFolder m_folder;
};

// Raw pointers are created in SetUpTestSuite and deleted in TearDownTestSuite.
sim::SandboxMarket* Resume::s_market = nullptr;
support::TempFolder* Resume::s_shared = nullptr;

// Each kill point starts a fresh folder. The copy is killed once the given number of rows is in
// the journal, or once the journal file exists for -1. The resumed run must then produce the
// reference rows and the same number of picture files, and it must not fetch any item again.
TEST_F(Resume, KilledAtAnyMomentAndContinuedGivesTheUninterruptedRowsOnce) {
    const std::vector<std::string> wholeRows = normalizedRows(s_shared->file("whole/items.csv"));
    const std::size_t wholePictures = fileCount(s_shared->file("whole/items"));
    ASSERT_EQ(wholeRows.size(), static_cast<std::size_t>(kItems));

    // Killed once this many items have their rows (-1: as soon as the journal exists).
    for (const int finishedAtKill : {-1, 1, kItems / 2, kItems - 1, kItems}) {
        SCOPED_TRACE(finishedAtKill);
        support::TempFolder folder;
        const std::string file = folder.file("items.csv");
        {
            CliProcess copy(copyArguments(file, false), folder.file("first"));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (;;) {
                // Polls every 2 ms and gives up after 60 s or when the copy exits by itself. With
                // kItems the copy may already have finished before the kill.
                const bool ready =
                    finishedAtKill < 0
                        ? fs::exists(engine::RunJournal::pathFor(file))
                        : succeededIds(file).size() >= static_cast<std::size_t>(finishedAtKill);
                if (ready || !copy.running() || std::chrono::steady_clock::now() > deadline)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            copy.kill();
            copy.wait();
        }
        // Read after the kill: the items the resumed run must not request again.
        const std::set<std::string> keptIds = succeededIds(file);

        // Clears the request log so fetchedIds sees only the resumed run's requests.
        s_market->clearRequestLog();
        CliProcess resumed(copyArguments(file, true), folder.file("second"));
        ASSERT_EQ(resumed.wait(), 0) << resumed.err();
        EXPECT_EQ(resumed.out(), "下载总数： 24\n成功下载： 24\n下载失败： 0\n");

        EXPECT_EQ(normalizedRows(file), wholeRows);
        for (const std::string& id : fetchedIds(*s_market))
            EXPECT_EQ(keptIds.count(id), 0u) << "item " << id << " was fetched again";
        EXPECT_EQ(fileCount(folder.file("items")), wholePictures);
    }
}

TEST_F(Resume, ASecondCopyOfTheSameDataFileIsRefusedAndTheFirstLosesNothing) {
    CliProcess first(copyArguments(dataFile(), false), m_folder.file("first"));
    // Waits for at least one journal row, so the second copy starts while the first is actively
    // writing.
    while (succeededIds(dataFile()).empty() && first.running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CliProcess second(copyArguments(dataFile(), false), m_folder.file("second"));
    // The second copy must exit with 4 while the first finishes untouched.
    EXPECT_EQ(second.wait(), 4);
    EXPECT_NE(second.err().find("another run is writing the data file"), std::string::npos)
        << second.err();
    ASSERT_EQ(first.wait(), 0) << first.err();
    EXPECT_EQ(normalizedRows(dataFile()), normalizedRows(s_shared->file("whole/items.csv")));
    // The first run must remove its lock file when it ends.
    EXPECT_FALSE(fs::exists(dataFile() + ".lock"));
}

TEST_F(Resume, AnUnreadableJournalIsNeverContinuedNorLost) {
    const std::string journal = engine::RunJournal::pathFor(dataFile());
    // 5000 copies of one byte: a file that is not a readable journal.
    const std::string noise(5000, '\x5A');
    writeFile(journal, noise);

    s_market->clearRequestLog();
    CliProcess refused(copyArguments(dataFile(), true), m_folder.file("refused"));
    EXPECT_EQ(refused.wait(), 2);
    EXPECT_NE(refused.err().find("cannot continue from the journal " + journal), std::string::npos)
        << refused.err();
    // The refused resume must leave the journal byte for byte as it was, and it must not send any
    // request.
    EXPECT_TRUE(readFile(journal) == noise);
    EXPECT_TRUE(s_market->requestLog().empty());

    CliProcess over(copyArguments(dataFile(), false), m_folder.file("over"));
    ASSERT_EQ(over.wait(), 0) << over.err();
    // A fresh run without --resume must move the unreadable journal aside. It reports the new path
    // on stderr, and that file must still hold the noise.
    const std::regex kept("kept as (\\S+)");
    std::smatch match;
    const std::string err = over.err();
    ASSERT_TRUE(std::regex_search(err, match, kept)) << err;
    EXPECT_TRUE(readFile(match[1].str()) == noise);
}

TEST_F(Resume, ContinuingAnotherListIsRefusedWithTheDifference) {
    {
        CliProcess first(copyArguments(dataFile(), false), m_folder.file("first"));
        // Stops the first copy after two items are journaled, leaving a partial run to resume.
        while (succeededIds(dataFile()).size() < 2 && first.running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        first.kill();
        first.wait();
    }
    model::ItemList list;
    ASSERT_TRUE(list.importFromFile(s_shared->file("list.txt")));
    std::vector<model::ItemEntry> rows = list.rows();
    // Swaps list positions 1 and 2, counting from 0. The first difference is then the second item,
    // which the refusal message must name.
    std::swap(rows[1], rows[2]);
    writeFile(m_folder.file("other.txt"), model::ItemList::exportText(rows));

    CliProcess refused(copyArguments(dataFile(), true, m_folder.file("other.txt")),
                       m_folder.file("refused"));
    EXPECT_EQ(refused.wait(), 2);
    EXPECT_NE(refused.err().find("第 2 个宝贝"), std::string::npos) << refused.err();

    // Without --resume the run starts over, and says what it gave up.
    CliProcess over(copyArguments(dataFile(), false, m_folder.file("other.txt")),
                    m_folder.file("over"));
    EXPECT_EQ(over.wait(), 0);
    EXPECT_NE(over.err().find("--resume would have continued it"), std::string::npos) << over.err();
}

// A plain file stands where the data file's folder would go, so the journal cannot be created. The
// run must exit 1, name the path, and send no request.
TEST_F(Resume, AJournalThatCannotBeCreatedStopsTheRunBeforeAnyRequest) {
    writeFile(m_folder.file("plain-file"), "in the way");
    s_market->clearRequestLog();
    CliProcess blocked(copyArguments(m_folder.file("plain-file/items.csv"), false),
                       m_folder.file("blocked"));
    EXPECT_EQ(blocked.wait(), 1);
    EXPECT_NE(blocked.err().find(m_folder.file("plain-file/items.csv")), std::string::npos)
        << blocked.err();
    EXPECT_TRUE(s_market->requestLog().empty());
}

TEST_F(Resume, PicturesThatCannotBeSavedAreCountedAndFailTheExitStatus) {
    // A file where the picture folder should be: no picture can be created.
    writeFile(m_folder.file("items"), "in the way");
    CliProcess copy(copyArguments(dataFile(), false), m_folder.file("copy"));
    EXPECT_EQ(copy.wait(), 1);
    const std::string out = copy.out();
    EXPECT_EQ(out.rfind("下载总数： 24\n成功下载： 24\n下载失败： 0\n图片保存失败： ", 0), 0u)
        << out;
    EXPECT_NE(copy.err().find("pictures could not be saved"), std::string::npos) << copy.err();
    EXPECT_TRUE(fs::exists(dataFile()));
}

TEST_F(Resume, ExportWritesTheOtherLayoutFromTheJournalWithItsPictures) {
    const std::string from = s_shared->file("whole/items.csv");
    const std::string to = m_folder.file("four/items4.csv");
    // Export must read only the reference run's journal and files and send no request to the
    // market.
    s_market->clearRequestLog();
    CliProcess exported({"export", "--from", from, "--layout", "4", "--out", to},
                        m_folder.file("export"));
    ASSERT_EQ(exported.wait(), 0) << exported.err();
    EXPECT_TRUE(s_market->requestLog().empty());

    const std::string text = readFile(to);
    const std::size_t headerEnd = text.find("\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    // The 4.x layout: one header line of 46 names.
    EXPECT_EQ(std::count(text.begin(), text.begin() + headerEnd, ','), 45);
    std::size_t rows = 0;
    // Counts CR LF-terminated lines after the header; 24 rows are expected.
    for (std::size_t at = headerEnd + 2; at < text.size(); at = text.find("\r\n", at) + 2)
        ++rows;
    EXPECT_EQ(rows, static_cast<std::size_t>(kItems));
    // Main pictures are entered as "name:0:index:|;" in the 4.x layout.
    EXPECT_TRUE(std::regex_search(text, std::regex("[0-9a-f]{32}:0:0:\\|;")));
    // The exported layout gets its own picture folder, beside the new data file, with as many
    // files as the reference run saved.
    EXPECT_EQ(fileCount(m_folder.file("four/items4")), fileCount(s_shared->file("whole/items")));

    // Exporting from a data file that does not exist is an input error, exit 2.
    CliProcess missing({"export", "--from", m_folder.file("none.csv"), "--layout", "5", "--out",
                        m_folder.file("x.csv")},
                       m_folder.file("missing"));
    EXPECT_EQ(missing.wait(), 2);
}

} // namespace
