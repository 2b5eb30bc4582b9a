/*
 * End-to-end tests of a copy run against a sandbox market. Each test starts the simulated market,
 * points the run's endpoints and credentials at it and fills the item list. It then starts a run
 * with engine::startCopyRun and checks what the run left behind: the data file, the picture
 * folders, log lines, counters and listener callbacks. The CopyRun fixture owns every object a run
 * touches and hands them out by pointer through job(), so these objects must outlive the run.
 * Faults come from the market's config rules and, for file writes, from a process-wide write hook
 * that FullDisk installs and removes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "acquisition/AddToList.h"
#include "api/CredentialList.h"
#include "engine/AssistantCsv.h"
#include "engine/DownloadWorker.h"
#include "engine/ItemPictures.h"
#include "engine/RunJournal.h"
#include "model/ActivityLog.h"
#include "model/CollectionRun.h"
#include "model/ItemList.h"
#include "model/Settings.h"
#include "net/Endpoints.h"
#include "net/PlainDownload.h"
#include "sim/PictureMaker.h"
#include "sim/SandboxMarket.h"
#include "text/GbkText.h"
#include "text/Number.h"
#include "text/PathText.h"
#include "text/TextCodec.h"

namespace fs = std::filesystem;
using namespace quillon;

namespace {

// Splits one data row into its columns: "," outside quotes; a quoted column
// keeps its doubled quotes.
std::vector<std::string> columnsOf(const std::string& row) {
    // Starts with one empty column, so an empty row gives one column and each unquoted comma opens
    // the next. Quote characters stay in the text, and callers strip them with unquote. Example:
    // a,"b,c" gives {a, "b,c"}.
    std::vector<std::string> columns(1);
    bool quoted = false;
    for (char c : row) {
        // A doubled quote flips the state twice and leaves it as it was, so escaped quotes inside
        // a quoted column do not end it.
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            columns.emplace_back();
        } else {
            columns.back() += c;
        }
    }
    return columns;
}

// Strips a single outer pair, and only when both ends are quotes and the text has at least two
// characters. Inner doubled quotes are kept.
std::string unquote(const std::string& column) {
    if (column.size() >= 2 && column.front() == '"' && column.back() == '"') {
        return column.substr(1, column.size() - 2);
    }
    return column;
}

using quillon::support::readFile;

// The rows of a data file after its header (1 line for 4.x, 3 for 5.x).
std::vector<std::string> dataRows(const std::string& file, int version) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits only on CRLF, so a bare LF stays inside its line. A trailing CRLF adds no empty last
    // line, because start then equals file.size().
    while (start < file.size()) {
        std::size_t end = file.find("\r\n", start);
        if (end == std::string::npos)
            end = file.size();
        lines.push_back(file.substr(start, end - start));
        // On the last line, end is file.size(), so start passes the size and the loop ends.
        start = end + 2;
    }
    // Every version other than 4 is taken as having three header lines.
    const std::size_t headerLines = version == 4 ? 1 : 3;
    // A file shorter than its header gives no rows instead of an iterator past the end.
    if (lines.size() < headerLines)
        return {};
    return std::vector<std::string>(lines.begin() + headerLines, lines.end());
}

int countLines(const std::vector<std::string>& lines, const std::string& utf8Piece) {
    // Log lines are held in GBK, so the UTF-8 piece is converted before searching. The result
    // counts matching lines, not occurrences; a line containing the piece twice counts once.
    const std::string piece = text::gbk(utf8Piece);
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return text::containsText(line, piece);
    }));
}

// Run callbacks arrive on run threads. One mutex guards all three fields so the test thread reads
// whole copies. m_reason keeps only the latest reason.
class RecordingListener : public engine::RunListener {
  public:
    void runFinished(const model::RunCounters& counters) override {
        std::lock_guard lock(m_mutex);
        m_summaries.push_back(counters);
    }
    void dataFileWritten(const std::string&, bool ok, const std::string& reason) override {
        std::lock_guard lock(m_mutex);
        m_fileResults.push_back(ok);
        m_reason = reason;
    }
    std::vector<model::RunCounters> summaries() const {
        std::lock_guard lock(m_mutex);
        return m_summaries;
    }
    std::vector<bool> fileResults() const {
        std::lock_guard lock(m_mutex);
        return m_fileResults;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<model::RunCounters> m_summaries;
    std::vector<bool> m_fileResults;
    std::string m_reason;
};

class CopyRun : public ::testing::Test {
  protected:
    // Mode 3 is the fixture's default; tests that need another description failure mode set it
    // again. The data file sits in the temp folder, and the tests look for the picture folder
    // "items" and the list "items.failed.txt" beside it.
    void SetUp() override {
        m_log.addSink(&m_lines);
        model::SettingsValues values;
        values.descFailMode = 3;
        m_settings.setValues(values);
        m_settings.setSavePath((m_folder / "items.csv").string());
    }

    // A test that failed early can leave a run going. It is stopped before the market, whose
    // server its workers are still calling.
    void TearDown() override {
        if (m_run.isRunning())
            m_run.stop();
        m_market.stop();
    }

    // Port 0 is passed to start. The endpoints are copied only after the start and the credentials
    // are loaded through them, so startMarket must come before any run. A failed ASSERT here
    // returns only from this helper.
    void startMarket(const sim::MarketConfig& config = {}) {
        std::string error;
        ASSERT_TRUE(m_market.start(config, 0, &error)) << error;
        m_endpoints = m_market.endpoints();
        ASSERT_TRUE(api::loadCredentials(m_credentials, m_endpoints));
    }

    // The first `count` items of sandbox store `store`, as list rows.
    void listItems(int store, int count) {
        const sim::Catalog& catalog = m_market.catalog();
        for (int i = 0; i < count; ++i) {
            m_list.append({catalog.itemTitle(store, i), catalog.itemPrice(store, i), "",
                           catalog.itemId(store, i)});
        }
    }

    // The first `count` items of the first store with their addresses, as a
    // list file would give them.
    void listItemsWithAddresses(int count) {
        const sim::Catalog& catalog = m_market.catalog();
        for (int i = 0; i < count; ++i) {
            const std::string id = catalog.itemId(0, i);
            m_list.append({catalog.itemTitle(0, i), catalog.itemPrice(0, i),
                           "http://" + catalog.itemHost() + "/item.htm?id=" + id, id});
        }
    }

    // Every pointer refers to a fixture member, so one job can be rebuilt for each run. Tests add
    // a journal themselves when they need one. The short wrapPause keeps a run that wraps around
    // the credential list from stalling the tests.
    engine::CopyJob job() {
        return {.run = &m_run,
                .list = &m_list,
                .settings = &m_settings,
                .log = &m_log,
                .credentials = &m_credentials,
                .endpoints = &m_endpoints,
                .listener = &m_listener,
                .wrapPause = std::chrono::milliseconds(50)};
    }

    // Starts a run and waits for its end, failing instead of hanging.
    void copyAll() {
        ASSERT_TRUE(engine::startCopyRun(job()));
        // The wait runs on its own thread so it can be timed out. A future from std::async blocks
        // in its destructor until the task ends, so on timeout stop() is needed to let
        // waitUntilEnded return.
        auto ended = std::async(std::launch::async, [this] { m_run.waitUntilEnded(); });
        if (ended.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            m_run.stop();
            // FAIL() returns only from copyAll, and the calling test goes on to its own checks.
            FAIL() << "the run did not end";
        }
    }

    std::string dataFile() const { return readFile(m_folder / "items.csv"); }
    fs::path pictureFolder() const { return m_folder / "items"; }

    support::TempFolder m_temp; // first, so it goes after the run writing into it
    // Declared after m_temp, so it is initialised from a folder that already exists.
    const fs::path m_folder{m_temp.path()};
    sim::SandboxMarket m_market;
    model::ActivityLog m_log;
    model::MemoryLogSink m_lines;
    model::Settings m_settings;
    model::ItemList m_list;
    model::CollectionRun m_run;
    api::CredentialList m_credentials;
    net::Endpoints m_endpoints; // the market's, read by every request of a run
    RecordingListener m_listener;
};

TEST_F(CopyRun, CopiesEveryItemInBothLayouts) {
    struct Layout {
        int version;
        std::size_t columns;
        std::size_t pictureColumn; // 0-based
        std::size_t idColumn;
    };
    // The column count, picture column and id column of each layout. For example, 5.x rows have 44
    // columns, with pictures at index 28 and the id at 36.
    for (const Layout layout : {Layout{4, 46, 35, 44}, Layout{5, 44, 28, 36}}) {
        SCOPED_TRACE(layout.version);
        m_list.clear();
        // Each pass starts with an empty folder and a freshly started market. The market is
        // stopped at the end of the pass so the next startMarket can start it again.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        startMarket();
        model::SettingsValues values = m_settings.values();
        values.assistantVersion = layout.version;
        m_settings.setValues(values);
        listItems(0, 7);
        copyAll();

        const std::string file = dataFile();
        const std::string header = engine::AssistantCsv::header(layout.version);
        // The header must be a prefix of the file; dataRows then skips its 1 or 3 lines.
        ASSERT_EQ(file.substr(0, header.size()), header);
        const auto rows = dataRows(file, layout.version);
        ASSERT_EQ(rows.size(), 7u);

        std::set<std::string> ids;
        for (const std::string& row : rows) {
            const auto columns = columnsOf(row);
            ASSERT_EQ(columns.size(), layout.columns) << row;
            const std::string id = columns[layout.idColumn];
            ids.insert(id);
            const auto item = m_market.catalog().itemById(id);
            ASSERT_TRUE(item.has_value()) << id;

            // One picture entry per main and property picture, each file on
            // disk holding the bytes the sandbox served for it.
            const std::string pictures = unquote(columns[layout.pictureColumn]);
            std::vector<std::string> names;
            // Entries end with "|;" and the file name is the text before the first ':'. For
            // example, "n1:x|;n2:y|;" gives the names n1 and n2.
            for (std::size_t at = 0; at < pictures.size();) {
                const std::size_t end = pictures.find("|;", at);
                // An entry without its terminator fails the row instead of looping forever.
                ASSERT_NE(end, std::string::npos) << pictures;
                names.push_back(pictures.substr(at, pictures.find(':', at) - at));
                at = end + 2;
            }
            const std::size_t mainCount = item->mainPictures.size();
            ASSERT_EQ(names.size(), mainCount + item->propPictures.size()) << pictures;
            // Names come in order: main pictures first, then property pictures. This is how index
            // i maps to a catalog PictureRef.
            for (std::size_t i = 0; i < names.size(); ++i) {
                const sim::PictureRef& ref =
                    i < mainCount ? item->mainPictures[i] : item->propPictures[i - mainCount];
                // Picture files are named with 32 characters plus ".tbi", and their bytes must
                // equal what PictureMaker makes for the ref's format and key.
                EXPECT_EQ(names[i].size(), 32u);
                EXPECT_EQ(readFile(pictureFolder() / (names[i] + ".tbi")),
                          sim::PictureMaker::make(ref.format, ref.key))
                    << names[i];
            }
        }
        EXPECT_EQ(ids.size(), 7u);
        EXPECT_FALSE(m_listener.summaries().empty());
        EXPECT_EQ(m_listener.summaries().back().successCount, 7);
        m_market.stop();
    }
}

TEST_F(CopyRun, RotatesToTheNextCredentialAndKeepsItForTheNextRun) {
    sim::MarketConfig config;
    // The first entry of the list carries a secret the gateway does not know.
    const auto known = sim::MarketConfig::defaultCredentials();
    // The second and third entries use the sandbox's own secrets, so only the first call fails and
    // the run should move on exactly once.
    config.credentialListBody = "<?xml version=\"1.0\" encoding=\"utf-8\"?><apps>"
                                "<app appkey=\"" +
                                known[0].appKey +
                                "\" appsecret=\"wrong\"/>"
                                "<app appkey=\"" +
                                known[1].appKey + "\" appsecret=\"" + known[1].appSecret +
                                "\"/>"
                                "<app appkey=\"" +
                                known[2].appKey + "\" appsecret=\"" + known[2].appSecret +
                                "\"/></apps>";
    startMarket(config);
    listItems(1, 1);
    copyAll();

    const auto lines = m_lines.lines();
    // One rotation line is expected, and no line that appears when every credential is used up.
    EXPECT_EQ(countLines(lines, "正在尝试下一组App"), 1);
    EXPECT_EQ(countLines(lines, "淘宝接口忙"), 0);
    EXPECT_EQ(m_credentials.currentCredential(), 2);
    EXPECT_EQ(m_run.counters().successCount, 1);

    // A second run in the same process starts with the credential the first ended on.
    m_market.clearRequestLog();
    copyAll();
    // Only gateway calls use /router/rest. One item means one call, so exactly one query is
    // expected.
    std::vector<std::string> keys;
    for (const auto& request : m_market.requestLog()) {
        if (request.path == "/router/rest")
            keys.push_back(request.query);
    }
    ASSERT_EQ(keys.size(), 1u);
    // The trailing "&" keeps one key from matching as the prefix of a longer key.
    EXPECT_NE(keys[0].find("app_key=" + known[1].appKey + "&"), std::string::npos);
    // The log sink is shared by both runs, so a count still at 1 means the second run made no
    // rotation of its own.
    EXPECT_EQ(countLines(m_lines.lines(), "正在尝试下一组App"), 1);
}

TEST_F(CopyRun, WrapsAroundTheListWithAPauseAfterTheLastCredential) {
    sim::MarketConfig config;
    // Two credentials, the first refused after its first call.
    config.credentials = sim::MarketConfig::defaultCredentials();
    // With only two credentials, each allowing one call, two items use up the whole list.
    config.credentials.resize(2);
    config.credentials[0].callLimit = 1;
    config.credentials[1].callLimit = 1;
    startMarket(config);
    listItems(0, 3);
    ASSERT_TRUE(engine::startCopyRun(job()));
    // Both credentials are used up after two items: the third keeps the
    // worker rotating until the run is stopped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls for up to 30 s until two exhausted-list lines appear. The run never ends on its own
    // while the third item keeps rotating.
    while (countLines(m_lines.lines(), "淘宝接口忙") < 2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A stopped run reports no summary and leaves no data file. The last two expectations check
    // this.
    m_run.stop();
    const auto lines = m_lines.lines();
    EXPECT_GE(countLines(lines, "淘宝接口忙"), 2);
    // Each exhausted-list line must come with at least one rotation line before the wrap.
    EXPECT_GE(countLines(lines, "正在尝试下一组App"), countLines(lines, "淘宝接口忙"));
    EXPECT_TRUE(m_listener.summaries().empty());
    EXPECT_FALSE(fs::exists(m_folder / "items.csv"));
}

TEST_F(CopyRun, UnreachableGatewayGivesAHeaderOnlyFile) {
    startMarket();
    // Nothing listens on port 1; the exact rule wins over "*".
    m_endpoints.connectTo.insert(m_endpoints.connectTo.begin(),
                                 {m_market.catalog().gatewayHost(), 80, "127.0.0.1", 1});
    // Rows with addresses, so the failed list written beside the data file can be compared row for
    // row.
    listItemsWithAddresses(3);
    copyAll();

    // A run in which every item fails still writes a file: the 5.x header alone, 5 being the
    // default layout.
    EXPECT_EQ(dataFile(), engine::AssistantCsv::header(5));
    const auto counters = m_run.counters();
    EXPECT_EQ(counters.successCount, 0);
    EXPECT_EQ(counters.failureCount, 3);
    const auto lines = m_lines.lines();
    // Each item names its failure; none is reported as done.
    EXPECT_EQ(countLines(lines, " 个宝贝 下载完成！\r\n"), 0);
    EXPECT_EQ(countLines(lines, " 个宝贝 下载失败：网关连接被拒绝或关闭\r\n"), 3);
    EXPECT_EQ(countLines(lines, "宝贝主图数据！"), 0);
    EXPECT_EQ(countLines(lines, "成功： 0 失败：3"), 1);
    // The failed items, as a list file beside the data file that the import reads.
    model::ItemList failed;
    ASSERT_TRUE(failed.importFromFile((m_folder / "items.failed.txt").string()));
    // Importing the failed list must give back the same rows the run was given.
    EXPECT_EQ(failed.rows(), m_list.rows());
}

TEST_F(CopyRun, FewerRowsThanWorkersClosesTheRunOnce) {
    startMarket();
    // Two rows, and the test name says the workers outnumber them. The expected summary and
    // closing line must still come exactly once.
    listItems(2, 2);
    copyAll();
    EXPECT_EQ(countLines(m_lines.lines(), " 个宝贝 下载完成！成功： 2 失败：0"), 1);
    ASSERT_EQ(m_listener.summaries().size(), 1u);
    EXPECT_EQ(m_listener.summaries()[0].total, 2);
    EXPECT_EQ(dataRows(dataFile(), 5).size(), 2u);
}

TEST_F(CopyRun, AdjustsPricesAndStock) {
    startMarket();
    // An item with SKUs.
    const sim::Catalog& catalog = m_market.catalog();
    int index = 0;
    // Assumes store 0 has an item with SKUs; the scan does not stop if none is found.
    while (catalog.item(0, index).skus.empty())
        ++index;
    const sim::ItemInfo item = catalog.item(0, index);
    // An empty list price; the expected column 7 comes from the catalog price. For example, 50 at
    // 120 percent gives numberToText(60).
    m_list.append({catalog.itemTitle(0, index), "", "", item.id});

    model::SettingsValues values = m_settings.values();
    values.priceAdjust = true;
    values.pricePercent = "120";
    // Empty decimals; the expected texts come straight from numberToText of the scaled numbers.
    values.priceDecimals = "";
    values.stockUniform = true;
    values.stockValue = "7";
    m_settings.setValues(values);
    copyAll();

    const auto rows = dataRows(dataFile(), 5);
    ASSERT_EQ(rows.size(), 1u);
    const auto columns = columnsOf(rows[0]);
    EXPECT_EQ(columns[7], text::numberToText(text::numberFromText(item.price) * 120 / 100));
    // Each SKU is written as price:stock:outerId:properties; with the uniform stock 7, and the
    // whole list ends with an extra ";".
    const std::string skus = unquote(columns[30]);
    std::string expected;
    for (const sim::SkuInfo& sku : item.skus) {
        expected += text::numberToText(text::numberFromText(sku.price) * 120 / 100) +
                    ":7:" + sku.outerId + ":" + sku.properties + ";";
    }
    EXPECT_EQ(skus, expected + ";");
}

TEST_F(CopyRun, PauseHoldsEveryWorkerUntilContinue) {
    sim::MarketConfig config;
    config.latencyMs = 20;
    startMarket(config);
    listItems(0, 12);
    ASSERT_TRUE(engine::startCopyRun(job()));
    // The pause comes right after the start, while the 20 ms latency keeps requests in flight.
    m_run.pause();
    // Work under way when the pause came may finish; then nothing moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto before = m_market.requestCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_market.requestCount(), before);
    EXPECT_TRUE(m_listener.summaries().empty());

    m_run.resume();
    // After resume, all 12 items must finish, with a row each.
    auto ended = std::async(std::launch::async, [this] { m_run.waitUntilEnded(); });
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_EQ(m_run.counters().successCount, 12);
    EXPECT_EQ(dataRows(dataFile(), 5).size(), 12u);
}

TEST_F(CopyRun, StopWritesNothingAndEndsPromptly) {
    sim::MarketConfig config;
    // 200 ms of latency means a request is still waiting for its answer when stop is called.
    config.latencyMs = 200;
    startMarket(config);
    listItems(0, 20);
    ASSERT_TRUE(engine::startCopyRun(job()));
    // Stopped while requests are in flight: the market holds each for 200 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits, bounded at 30 s, for the first request to reach the market before stopping.
    while (m_market.requestCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GT(m_market.requestCount(), 0u);
    // Stop runs on its own thread so that a stop blocked on answers shows up as a timeout instead
    // of a hang.
    auto stopped = std::async(std::launch::async, [this] { m_run.stop(); });
    // A stop must not wait for the requests in flight to be answered.
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(m_run.isRunning());
    EXPECT_TRUE(m_listener.summaries().empty());
    // A stopped run must not report a data file, not even a failed one.
    EXPECT_TRUE(m_listener.fileResults().empty());
    EXPECT_FALSE(fs::exists(m_folder / "items.csv"));
}

TEST_F(CopyRun, DescriptionPicturesPointAtLocalCopies) {
    startMarket();
    model::SettingsValues values = m_settings.values();
    values.downloadDescPictures = true;
    // Mode 2 is chosen here in place of the fixture default.
    values.descFailMode = 2;
    m_settings.setValues(values);
    listItems(0, 3);
    copyAll();

    const auto rows = dataRows(dataFile(), 5);
    ASSERT_EQ(rows.size(), 3u);
    int localAddresses = 0;
    for (const std::string& row : rows) {
        // Column 20 holds the description.
        const std::string description = columnsOf(row)[20];
        for (std::size_t at = description.find("file:///"); at != std::string::npos;
             at = description.find("file:///", at + 1)) {
            ++localAddresses;
            // Decoded as GBK, as the data file is, the link is the path on disk.
            const std::size_t end = description.find('"', at);
            const std::string path = text::gbkToUtf8(description.substr(at + 7, end - at - 7));
            EXPECT_TRUE(fs::is_regular_file(path)) << path;
        }
    }
    EXPECT_GT(localAddresses, 0);
    // Every title folder holds files, under a readable name: the Chinese
    // title in UTF-8.
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(pictureFolder())) {
        // Counts only files inside subfolders, leaving out pictures stored directly in the picture
        // folder.
        if (entry.is_regular_file() && entry.path().parent_path() != pictureFolder())
            ++files;
        if (entry.is_directory()) {
            const std::string name = entry.path().filename().string();
            // A name survives the GBK round trip only if it is valid UTF-8 made of characters GBK
            // can hold.
            EXPECT_EQ(text::gbkToUtf8(text::utf8ToGbk(name)), name) << "not UTF-8: " << name;
        }
    }
    EXPECT_GT(files, 0);
}

TEST_F(CopyRun, UnwritableDataFileIsReported) {
    startMarket();
    listItems(0, 1);
    // The data file's place is taken by a folder, so the rename fails.
    fs::create_directories(m_folder / "items.csv");
    copyAll();
    // Exactly one callback, reporting failure.
    ASSERT_EQ(m_listener.fileResults().size(), 1u);
    EXPECT_FALSE(m_listener.fileResults()[0]);
    EXPECT_EQ(countLines(m_lines.lines(), "数据文件写入失败"), 1);
}

} // namespace

namespace {

// An item of store 0 whose description names a picture on the other host.
int itemWithOtherHostPicture(const sim::Catalog& catalog) {
    // Scans store 0 in index order and returns -1 when no item qualifies; the caller asserts on
    // that.
    for (int index = 0; index < catalog.itemsPerStore(); ++index) {
        for (const sim::PictureRef& ref : catalog.item(0, index).descPictures) {
            if (ref.host == catalog.otherPictureHost())
                return index;
        }
    }
    return -1;
}

TEST_F(CopyRun, DescriptionPictureFailuresFollowTheChosenMode) {
    struct Case {
        const char* name;
        bool taobaoOnly;
        int failMode;
        bool remoteKept;
        const char* expectedLine; // UTF-8 piece of a line that must appear
    };
    // In each case, name labels the trace and the flags set the two settings. remoteKept says
    // whether the other host's address must still be in the description.
    const Case cases[] = {
        {"keep", false, 1, true, nullptr},
        {"delete", false, 2, false, "字节集为0 已经删除"},
        {"retry then delete", false, 3, false, "重新下载失败===已经删除图片"},
        {"taobao pictures only", true, 3, true, "非淘宝空间图片 已跳过"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_list.clear();
        sim::MarketConfig config;
        // Every picture of the other host comes back empty.
        config.faults.rules.push_back(
            {sim::FaultKind::Close, 1.0, sim::Catalog(config).otherPictureHost(), "", 0});
        startMarket(config);
        const sim::Catalog& catalog = m_market.catalog();
        const int index = itemWithOtherHostPicture(catalog);
        ASSERT_GE(index, 0);
        m_list.append({catalog.itemTitle(0, index), "", "", catalog.itemId(0, index)});

        model::SettingsValues values = m_settings.values();
        values.downloadDescPictures = true;
        values.descTaobaoOnly = c.taobaoOnly;
        values.descFailMode = c.failMode;
        m_settings.setValues(values);
        copyAll();

        const auto rows = dataRows(dataFile(), 5);
        ASSERT_EQ(rows.size(), 1u);
        const std::string description = columnsOf(rows[0])[20];
        const std::string otherHost = "http://" + catalog.otherPictureHost();
        // The remote address stays only when failures are kept (mode 1) or when pictures from the
        // other host are skipped.
        EXPECT_EQ(description.find(otherHost) != std::string::npos, c.remoteKept);
        if (c.expectedLine != nullptr) {
            EXPECT_GE(countLines(m_lines.lines(), c.expectedLine), 1);
        }
        // Each case stops the market so the next case can start it with the fault again.
        m_market.stop();
    }
}

TEST_F(CopyRun, BrokenAnswersFailTheirItemsAndKeepTheOthers) {
    sim::MarketConfig config;
    // A third of the gateway's answers are random bytes or cut off.
    config.faults.rules.push_back({sim::FaultKind::Garbage, 0.2, "gw.sandbox.test", "", 0});
    config.faults.rules.push_back({sim::FaultKind::Truncate, 0.15, "gw.sandbox.test", "", 0});
    startMarket(config);
    listItems(0, 20);
    copyAll();

    const auto counters = m_run.counters();
    // Faults are random, so only the totals are fixed. Every item ends as a success or a failure,
    // and each kind happens at least once.
    EXPECT_EQ(counters.successCount + counters.failureCount, 20);
    EXPECT_GT(counters.failureCount, 0);
    EXPECT_GT(counters.successCount, 0);
    const auto rows = dataRows(dataFile(), 5);
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(counters.successCount));
    // Broken answers must not leave partial rows: every row keeps all 44 columns.
    for (const std::string& row : rows)
        EXPECT_EQ(columnsOf(row).size(), 44u);
}

} // namespace

namespace {

TEST_F(CopyRun, AStoreReadFromItsPagesIsCopiedWhole) {
    startMarket();
    const sim::Catalog& catalog = m_market.catalog();
    // Store mode makes AddToList read the whole store from its pages, as the test name says.
    const std::atomic<acquisition::CollectMode> mode{acquisition::CollectMode::Store};
    {
        acquisition::AddToList adder(m_list, m_log, mode, m_endpoints);
        adder.add("http://" + catalog.storeHost(2) + "/");
        // The block ends after the readers are done, so the adder is gone before the list is
        // counted and copied.
        adder.waitForReaders();
    }
    // Every id the catalog has for store 2; column 36 holds the id in the 5.x layout.
    const std::vector<std::string> expected = catalog.itemIds(2, -1);
    ASSERT_EQ(m_list.rowCount(), static_cast<int>(expected.size()));
    copyAll();

    std::set<std::string> copied;
    for (const std::string& row : dataRows(dataFile(), 5))
        copied.insert(columnsOf(row)[36]);
    EXPECT_EQ(copied, std::set<std::string>(expected.begin(), expected.end()));
}

} // namespace

namespace {

// About half the picture files cannot be written, as on a full disk: main,
// property and description pictures alike, the same file every time it is
// written. The journal itself stays writable.
class FullDisk {
  public:
    FullDisk() {
        // The hook is given each path. It returns 0 to let the write go on, or ENOSPC to refuse
        // it. Hash parity picks the paths, so a path refused once is refused on every write, and
        // each refusal is recorded, repeats included.
        engine::setFileWriteFault([this](const std::string& path) {
            if (std::hash<std::string>{}(path) % 2 == 0)
                return 0;
            std::lock_guard lock(m_mutex);
            m_failed.push_back(path);
            return ENOSPC;
        });
    }
    // Removing the hook lets later tests write normally. Since disk is declared after the journal,
    // it is destroyed first.
    ~FullDisk() { engine::setFileWriteFault({}); }
    std::vector<std::string> failed() const {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_failed;
};

} // namespace

TEST_F(CopyRun, PicturesThatTheDiskRefusesAreLoggedCountedAndNotLeftEmpty) {
    startMarket();
    model::SettingsValues values = m_settings.values();
    values.downloadDescPictures = true;
    m_settings.setValues(values);
    listItems(0, 6);
    engine::RunJournal journal;
    std::string reason;
    bool busy = false;
    // The journal must hold the data file's lock and have begun a shape built from this list and
    // these settings before the run is given it.
    ASSERT_TRUE(journal.lock((m_folder / "items.csv").string(), reason, busy)) << reason;
    ASSERT_TRUE(journal.begin(
        engine::RunShape::of((m_folder / "items.csv").string(), m_list, m_settings.values()),
        reason))
        << reason;
    FullDisk disk;
    engine::CopyJob withJournal = job();
    withJournal.journal = &journal;
    ASSERT_TRUE(engine::startCopyRun(withJournal));
    // Waits with no timeout, unlike copyAll.
    m_run.waitUntilEnded();

    const std::vector<std::string> failed = disk.failed();
    ASSERT_FALSE(failed.empty());
    // Each refused write counts once, so paths written more than once count each time.
    EXPECT_EQ(m_run.counters().pictureFailures, static_cast<int>(failed.size()));
    EXPECT_EQ(m_run.counters().successCount, 6);
    const std::vector<std::string> lines = m_lines.lines();
    for (const std::string& path : failed) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(fs::exists(path)) << "a picture the disk refused is left behind";
        // The expected line ends with the GBK message, the GBK path, two spaces and the text for
        // ENOSPC.
        const std::string expected =
            text::gbk("图片保存失败：") + text::pathToGbk(path) + "  No space left on device\r\n";
        // There must be one such line for each time the path was refused.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.ends_with(expected); }),
                  std::count(failed.begin(), failed.end(), path));
    }
    EXPECT_EQ(dataRows(dataFile(), 5).size(), 6u);
}

TEST_F(CopyRun, EveryFailedItemIsNamedWithItsReasonAndCanBeCopiedAgain) {
    sim::MarketConfig faulty;
    faulty.storeCount = 1;
    faulty.itemsPerStore = 40;
    // A temporary Catalog built from the same config names the gateway before the market starts.
    const std::string gateway = sim::Catalog(faulty).gatewayHost();
    const auto onGateway = [&](sim::FaultKind kind, double rate) {
        return sim::FaultRule{.kind = kind, .rate = rate, .host = gateway, .pathPrefix = {}};
    };
    faulty.faults.rules = {
        onGateway(sim::FaultKind::Close, 0.12), onGateway(sim::FaultKind::Truncate, 0.2),
        onGateway(sim::FaultKind::Garbage, 0.2), onGateway(sim::FaultKind::Hang, 0.08)};
    // Caps how long a hang holds each request.
    faulty.faults.hangCapMs = 300;
    startMarket(faulty);
    listItemsWithAddresses(40);
    copyAll();

    const std::vector<model::FailedItem> failed = m_run.failedItems();
    // At least five of the 40 items are expected to fail under these rates.
    ASSERT_GE(failed.size(), 5u);
    EXPECT_EQ(m_run.counters().failureCount, static_cast<int>(failed.size()));
    const auto lines = m_lines.lines();
    std::set<std::string> reasons;
    std::set<std::string> failedIds;
    for (const model::FailedItem& item : failed) {
        SCOPED_TRACE(item.position);
        failedIds.insert(item.entry.itemId);
        // The progress piece gives the item's 1-based position out of 40. The failure line must
        // appear exactly once for each failed item.
        const std::string progress = text::gbk(" 第：") + std::to_string(item.position) + "/40";
        const std::string failure = progress + text::gbk(" 个宝贝 下载失败：") + item.reason;
        EXPECT_FALSE(item.reason.empty());
        reasons.insert(item.reason);
        EXPECT_EQ(std::count_if(
                      lines.begin(), lines.end(),
                      [&](const std::string& line) { return text::containsText(line, failure); }),
                  1);
        // The last worker's closing line names the row it took last, which
        // may be this one, followed by the run's counts.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    // A line with this position's done marker but no counts would
                                    // report the failed row as done.
                                    return text::containsText(
                                               line, progress + text::gbk(" 个宝贝 下载完成！")) &&
                                           !text::containsText(line, text::gbk("成功："));
                                }),
                  0);
    }
    // Cut and garbage answers are told apart. A kept connection closed or
    // held before it answers is tried again on a new one, so those fail
    // only now and then, with reasons of their own.
    EXPECT_EQ(reasons.count(text::gbk("网关应答不完整")), 1u);
    // Both reasons are asserted to appear, because truncate and garbage rules are on at 0.2 each.
    EXPECT_EQ(reasons.count(text::gbk("网关应答里没有宝贝数据")), 1u);
    for (const std::string& reason : reasons) {
        EXPECT_TRUE(reason == text::gbk("网关应答不完整") ||
                    reason == text::gbk("网关应答里没有宝贝数据") ||
                    reason == text::gbk("网关连接被拒绝或关闭") ||
                    reason == text::gbk("网关应答超时"))
            << text::gbkToUtf8(reason);
    }

    // The list beside the data file holds exactly the failed items; copied
    // again with the faults gone, they all get their rows.
    model::ItemList retry;
    // Items in the failed list are compared by id only.
    ASSERT_TRUE(retry.importFromFile((m_folder / "items.failed.txt").string()));
    std::set<std::string> listed;
    for (const model::ItemEntry& row : retry.rows())
        listed.insert(row.itemId);
    EXPECT_EQ(listed, failedIds);

    m_market.stop();
    // The same store and item counts without the faults, so the catalog gives the same ids.
    sim::MarketConfig healthy = faulty;
    healthy.faults.rules.clear();
    startMarket(healthy);
    ASSERT_TRUE(m_list.importFromFile((m_folder / "items.failed.txt").string()));
    // A new save path, so the retry writes again.csv and leaves the first file and list as they
    // are.
    m_settings.setSavePath((m_folder / "again.csv").string());
    copyAll();
    const auto rows = dataRows(readFile(m_folder / "again.csv"), 5);
    std::set<std::string> copied;
    for (const std::string& row : rows)
        copied.insert(columnsOf(row)[36]);
    EXPECT_EQ(copied, failedIds);
    // When every retried item is copied, no failed list is written beside again.csv.
    EXPECT_FALSE(fs::exists(m_folder / "again.failed.txt"));
}
