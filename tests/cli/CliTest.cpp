/*
 * Runs the built quillon-cli through the shell and checks its exit statuses, its stdout summaries
 * and the files it writes. Each test gets a fresh temporary folder. Into it the fixture writes a
 * four-row item list and an options file asking for save type 4. cli() then prefixes the binary
 * path and that options file to every command. Expected item ids, hosts and counts come from a
 * sim::Catalog built in the test. stderr is thrown away unless a command redirects it itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "CommandOutput.h"
#include "TestFiles.h"
#include "model/ItemList.h"
#include "sim/Catalog.h"

namespace fs = std::filesystem;

namespace {

using Outcome = quillon::support::CommandOutput;

// Runs a shell command line and collects its standard output.
Outcome run(const std::string& commandLine) {
    // The trailing redirection applies to the whole command line, so only status and stdout reach
    // the test; runCommand supplies both.
    return quillon::support::runCommand(commandLine + " 2>/dev/null");
}

// Each test gets its own TempFolder, so list.txt, options.ini and outputs never leak between
// tests.
class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        // The first items of the default sandbox market.
        const quillon::sim::Catalog catalog;
        std::vector<quillon::model::ItemEntry> rows;
        // Four rows built from the first four catalog items of store 0; later tests rely on this
        // count, e.g. add expects 4 + the added rows and the summary expects 4.
        for (int i = 0; i < 4; ++i) {
            rows.push_back({catalog.itemTitle(0, i), "", "x", catalog.itemId(0, i)});
        }
        // Opened in binary mode so the bytes exportText returns reach the file unchanged.
        std::ofstream(m_folder / "list.txt", std::ios::binary)
            << quillon::model::ItemList::exportText(rows);
        std::ofstream(m_folder / "options.ini") << "[SAVE]\r\ntype=4\r\n";
    }

    std::string path(const std::string& name) const { return (m_folder / name).string(); }
    std::string cli() const {
        return std::string(QUILLON_CLI_PATH) + " --options " + path("options.ini");
    }

    // m_temp must stay declared before m_folder: members are built in declaration order, and
    // m_folder is initialised from m_temp.path().
    quillon::support::TempFolder m_temp;
    const fs::path m_folder{m_temp.path()};
};

TEST_F(Cli, CopiesAListOnTheSandboxAndPrintsTheSummary) {
    const Outcome outcome = run(cli() + " --sandbox --log " + path("log.txt") + " copy --list " +
                                path("list.txt") + " --out " + path("out/items.csv"));
    EXPECT_EQ(outcome.status, 0);
    // The whole stdout must match: four items attempted, four succeeded, none failed.
    EXPECT_EQ(outcome.out, "下载总数： 4\n成功下载： 4\n下载失败： 0\n");
    // The options file asked for the 4.x layout: a one-line header.
    std::ifstream csv(m_folder / "out/items.csv", std::ios::binary);
    std::string header;
    // Only the first line is read; rfind(prefix, 0) == 0 below is a starts-with check.
    std::getline(csv, header);
    EXPECT_EQ(header.rfind("\xB1\xA6\xB1\xB4\xC3\xFB\xB3\xC6,", 0), 0u) << header; // 宝贝名称,
    // A picture folder named after the data file's stem is expected beside it (out/items next to
    // out/items.csv).
    EXPECT_TRUE(fs::is_directory(m_folder / "out/items"));
    // The log file holds GBK lines ending in CR LF, as the log box would.
    const std::string log = quillon::support::readFile(m_folder / "log.txt");
    EXPECT_NE(log.find("\xCF\xDF\xB3\xCC\xA3\xBA"), std::string::npos); // 线程：
    // Checks that the log's final line ends in CR LF, not just LF.
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

TEST_F(Cli, AddKeepsTheRowsAlreadyInTheListFile) {
    const quillon::sim::Catalog catalog;
    const Outcome outcome = run(cli() + " --sandbox add store http://" + catalog.storeHost(1) +
                                "/ --list " + path("list.txt"));
    EXPECT_EQ(outcome.status, 0);
    quillon::model::ItemList list;
    ASSERT_TRUE(list.importFromFile(path("list.txt")));
    // Nothing is replaced: the four original rows stay in front and every item of store 1 follows
    // them.
    ASSERT_EQ(list.rowCount(), 4 + catalog.itemCount(1, -1));
    EXPECT_EQ(list.row(0).itemId, catalog.itemId(0, 0));
    // Index 4 is the first appended row, so this checks that added rows carry an item-page
    // address.
    EXPECT_EQ(list.row(4).address.rfind("http://" + catalog.itemHost() + "/item.htm?id=", 0), 0u);
}

// add says on stderr why nothing was added, exits with 5 and leaves the list
// file as it was.
TEST_F(Cli, AddThatFindsNoItemExitsWithFiveAndKeepsTheList) {
    const quillon::sim::Catalog catalog;
    // Snapshot of the list bytes, compared after each case to prove a failed add leaves the file
    // untouched.
    const std::string listBefore = quillon::support::readFile(path("list.txt"));
    struct Case {
        const char* what;
        std::string arguments;
        std::string message;
    } const cases[] = {
        {"an item address in store mode",
         "store http://" + catalog.itemHost() + "/item.htm?id=" + catalog.itemId(0, 0),
         "the address was refused"},
        {"a category address without a number", "category http://" + catalog.storeHost(0) + "/",
         "the address was refused"},
        {"an item page without an item", "single http://" + catalog.itemHost() + "/item.htm?id=1",
         "the address was refused"},
        {"a store that shows no list page", "store http://shop999.nowhere.test/", "no item found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The command's own redirection wins over the one run() adds.
        const Outcome outcome = run("{ " + cli() + " --sandbox add " + c.arguments + " --list " +
                                    path("list.txt") + " 2>" + path("err.txt") + "; }");
        // Exit status 5 is expected for every case, whether the address was refused or simply
        // yielded no items.
        EXPECT_EQ(outcome.status, 5);
        EXPECT_NE(quillon::support::readFile(path("err.txt")).find("quillon-cli: " + c.message),
                  std::string::npos)
            << quillon::support::readFile(path("err.txt"));
        EXPECT_EQ(quillon::support::readFile(path("list.txt")), listBefore);
    }
}

TEST_F(Cli, DemoCopiesOneStoreOfEachLayout) {
    // demo is run without --options, so it does not depend on the fixture's options file.
    const Outcome outcome = run(std::string(QUILLON_CLI_PATH) + " demo --dir " + path("demo"));
    EXPECT_EQ(outcome.status, 0);
    const quillon::sim::Catalog catalog;
    const int total =
        catalog.itemCount(0, -1) + catalog.itemCount(1, -1) + catalog.itemCount(2, -1);
    // A prefix check: the summary must start with the three totals, and further lines may follow.
    EXPECT_EQ(outcome.out.rfind("下载总数： " + std::to_string(total) + "\n成功下载： " +
                                    std::to_string(total) + "\n下载失败： 0\n",
                                0),
              0u)
        << outcome.out;
    EXPECT_TRUE(fs::exists(m_folder / "demo/items.csv"));
    EXPECT_TRUE(fs::exists(m_folder / "demo/list.txt"));
}

// Each case's status is checked alone; the expected values group usage and input errors as 2, a
// missing credential list as 3 and an unwritable data file as 1.
TEST_F(Cli, ExitStatuses) {
    // A configuration endpoint that nobody serves.
    std::ofstream(m_folder / "endpoints.ini")
        << "[ENDPOINTS]\nconfig=http://cfg.nowhere.test\n[CONNECT_TO]\n*=127.0.0.1:1\n";
    // An endpoints file with no [ENDPOINTS] section and an unparsable CONNECT_TO target.
    std::ofstream(m_folder / "bad-endpoints.ini") << "[CONNECT_TO]\nhost=not-an-address\n";
    // A directory in place of the data file, so writing taken.csv must fail.
    fs::create_directories(m_folder / "taken.csv");

    struct Case {
        const char* name;
        std::string arguments;
        int status;
    };
    const Case cases[] = {
        {"no command", "", 2},
        {"unknown option", "copy --list " + path("list.txt") + " --bogus", 2},
        {"missing list option", "copy", 2},
        {"unknown add mode", "--sandbox add shop http://x.test/", 2},
        {"add without address", "--sandbox add store", 2},
        {"unreadable list", "copy --list " + path("missing.txt"), 2},

        {"malformed endpoints file",
         "--endpoints " + path("bad-endpoints.ini") + " copy --list " + path("list.txt"), 2},
        {"no credential list",
         "--endpoints " + path("endpoints.ini") + " copy --list " + path("list.txt") + " --out " +
             path("a.csv"),
         3},
        {"data file cannot be written",
         "--sandbox copy --list " + path("list.txt") + " --out " + path("taken.csv"), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(cli() + " " + c.arguments).status, c.status) << c.name;
    }
    // --help must succeed even with no --options and no command.
    EXPECT_EQ(run(std::string(QUILLON_CLI_PATH) + " --help").status, 0);
    // An options file that does not exist is a usage error (2), not a silent default.
    EXPECT_EQ(run(std::string(QUILLON_CLI_PATH) + " --options " + path("none.ini") +
                  " --sandbox copy --list " + path("list.txt"))
                  .status,
              2);
}

} // namespace
