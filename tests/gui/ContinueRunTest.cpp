// A run that was stopped goes on where it ended when 开始采集 is answered
// with 接着采集; one run per data file; journals that cannot be read or made.

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LogBox.h"
#include "SandboxWindow.h"
#include "SummaryWindow.h"
#include "engine/RunJournal.h"
#include "engine/RunMessages.h"

namespace fs = std::filesystem;
using namespace quillon;
using gui::qtText;
using gui::testing::SandboxWindow;

namespace {

// Upper bound in milliseconds for every wait on a run, its summary or its data file in this test.
constexpr int kRunTimeoutMs = 60000;
// The whole-run summary lines in kWholeList are written for this count of 20 items.
constexpr int kItems = 20;

// kItems items, slow enough that a stop lands in the middle of the run.
sim::MarketConfig slowMarket() {
    // Starts from the shared slow market and only changes how many items each store lists.
    sim::MarketConfig config = gui::testing::slowMarket();
    config.itemsPerStore = kItems;
    return config;
}

// The run's data file in the sandbox folder; the tests expect it to be absent while a run is
// unfinished.
std::string dataFile(const SandboxWindow& sandbox) {
    return sandbox.folder.file("items.csv");
}

// Idle means start is enabled while pause and stop are disabled; the tests check this after a
// start is refused or cancelled.
bool runButtonsIdle(const SandboxWindow& sandbox) {
    return sandbox.button("startButton")->isEnabled() &&
           !sandbox.button("pauseButton")->isEnabled() &&
           !sandbox.button("stopButton")->isEnabled();
}

QString logText(const SandboxWindow& sandbox) {
    return sandbox.page()->logBox()->toPlainText();
}

// Takes the first `count` item ids of store 0 and sorts them, so the result can be compared with
// fetchedIds, dataFileIds and the journal's ids.
std::vector<std::string> listIds(const SandboxWindow& sandbox, int count) {
    std::vector<std::string> ids;
    for (int index = 0; index < count; ++index)
        ids.push_back(sandbox.market.catalog().itemId(0, index));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The item ids asked of the open-platform gateway since `since`, one per
// call. A request cut off by a stop is logged when its answer was due, so
// the time of arrival tells the runs apart, not the order of the log.
std::vector<std::string> fetchedIds(const sim::SandboxMarket& market,
                                    std::chrono::system_clock::time_point since) {
    std::vector<std::string> ids;
    for (const sim::LoggedRequest& request : market.requestLog()) {
        if (request.time < since)
            continue;
        // The leading "&" lets a num_iid at the very start of the query match the same pattern as
        // one in the middle.
        const std::string query = "&" + request.query;
        const std::size_t at = query.find("&num_iid=");
        if (at == std::string::npos)
            continue;
        // 9 is the length of "&num_iid=". For "num_iid=42&x=1" the search runs on
        // "&num_iid=42&x=1": at is 0, start is 9, the next '&' is at 11, so "42" is taken.
        const std::size_t start = at + 9;
        // When no '&' follows, find returns npos and substr stops at the end of the query, so the
        // last parameter is still read whole.
        ids.push_back(query.substr(start, query.find('&', start) - start));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The rows of a 5.x data file (three header lines), split into columns.
std::vector<std::vector<std::string>> dataFileRows(const std::string& path) {
    const std::string file = support::readFile(path);
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    // Lines end in CRLF. `line` counts from 0 so the first three header lines are skipped. After
    // the last line, end equals the size and start becomes size + 2, which ends the loop.
    for (int line = 0; start < file.size(); ++line) {
        std::size_t end = file.find("\r\n", start);
        if (end == std::string::npos)
            end = file.size();
        if (line >= 3) {
            // Starts with one empty column, so a blank line still yields a row of one empty
            // column.
            std::vector<std::string> columns(1);
            bool quoted = false;
            for (std::size_t at = start; at < end; ++at) {
                // Each quote flips the state and is kept in the column text. For a,"b,c",d the
                // columns are a, "b,c" and d.
                if (file[at] == '"')
                    quoted = !quoted;
                if (file[at] == ',' && !quoted)
                    columns.emplace_back();
                else
                    columns.back() += file[at];
            }
            rows.push_back(std::move(columns));
        }
        // Skips the two CRLF characters before reading the next line.
        start = end + 2;
    }
    return rows;
}

// Zero-based column indexes into the rows that dataFileRows splits.
constexpr std::size_t kPictureColumn = 28;
constexpr std::size_t kIdColumn = 36;

// The item ids of a data file's rows, one per row, sorted.
std::vector<std::string> dataFileIds(const std::string& path) {
    std::vector<std::string> ids;
    for (const auto& columns : dataFileRows(path))
        ids.push_back(columns.size() > kIdColumn ? columns[kIdColumn] : std::string());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The rows of a data file without their picture names (stamps differ from
// run to run), sorted.
std::vector<std::vector<std::string>> rowsApartFromPictures(const std::string& path) {
    std::vector<std::vector<std::string>> rows = dataFileRows(path);
    for (auto& columns : rows) {
        if (columns.size() > kPictureColumn)
            columns[kPictureColumn].clear();
    }
    // Sorting makes the comparison independent of the order in which rows were written.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Uses the error_code overload, so a missing folder gives an error and no entries, and the count
// is 0 rather than an exception. Folders are counted as entries too.
std::size_t filesIn(const std::string& folder) {
    std::error_code error;
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        (void)entry;
        ++count;
    }
    return count;
}

// What another program would find in the journal of `path`: taking the
// lock also proves that the window let go of it.
engine::JournalReport probeJournal(const std::string& path, bool* locked = nullptr) {
    engine::RunJournal probe;
    std::string reason;
    bool busy = false;
    // On failure the probe leaves the report empty; `busy` and `reason` are ignored here.
    const bool ok = probe.lock(path, reason, busy);
    if (locked != nullptr)
        *locked = ok;
    return ok ? probe.inspect() : engine::JournalReport{};
}

// Starts a run of the whole slow market and stops it with 停止 once some
// items are done; returns the ids the journal kept, sorted.
std::vector<std::string> stopPartWay(SandboxWindow& sandbox) {
    sandbox.click("startButton");
    // Waits for at least 3 finished items so that the stop lands after some work. qFatal aborts
    // the whole test binary, not just this test function.
    if (!QTest::qWaitFor([&] { return sandbox.window->run().counters().itemsDone >= 3; },
                         kRunTimeoutMs))
        qFatal("no item was finished");
    sandbox.click("stopButton");

    engine::RunShape shape;
    std::vector<engine::ItemRecord> records;
    std::string reason;
    // The journal is read through the data file's path even though, after a stop, only the journal
    // exists on disk.
    if (!engine::RunJournal::readJournal(dataFile(sandbox), shape, records, reason))
        qFatal("the stopped run left no journal: %s", reason.c_str());
    std::vector<std::string> kept;
    for (const engine::ItemRecord& record : records)
        kept.push_back(record.itemId);
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::string randomBytes(std::size_t size) {
    // Seed 7 makes every call return the same bytes, so all rows of a data-driven test write
    // identical noise.
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

QStringList summaryLines(const QSignalSpy& summaries) {
    // Takes the first argument of the first summaryOpened emission. An empty list is returned when
    // it is not a SummaryWindow, so a comparison fails instead of the test crashing.
    auto* summary = qobject_cast<gui::SummaryWindow*>(summaries.at(0).at(0).value<QWidget*>());
    return summary != nullptr ? summary->lines() : QStringList();
}

// These lines expect all 20 items counted, including those the journal kept from before the stop.
const QStringList kWholeList{qtText("下载总数： 20"), qtText("成功下载： 20"),
                             qtText("下载失败： 0")};

} // namespace

class ContinueRunTest : public QObject {
    Q_OBJECT

  private slots:
    void stoppedRunGoesOnWithoutFetchingFinishedItemsAgain() {
        SandboxWindow sandbox(slowMarket());
        sandbox.prepareRun(kItems);
        const std::vector<std::string> kept = stopPartWay(sandbox);
        const int keptCount = static_cast<int>(kept.size());
        // At least 3 because stopPartWay waited for that many; fewer than kItems so the continued
        // run still has items to fetch.
        QVERIFY2(keptCount >= 3 && keptCount < kItems, "the stop did not land mid-run");
        QVERIFY(!fs::exists(dataFile(sandbox)));
        QVERIFY(logText(sandbox).contains(gui::toQt(engine::stoppedRunLine(keptCount)).trimmed()));

        // Requests stamped after this moment are the continued run's.
        const auto restart = std::chrono::system_clock::now();
        // Index 0 answers with the first button, 接着采集.
        sandbox.dialogs.choices = {0};
        QSignalSpy summaries(sandbox.window.get(), &gui::MainWindow::summaryOpened);
        sandbox.click("startButton");

        QCOMPARE(sandbox.dialogs.questions.size(), 1u);
        QCOMPARE(sandbox.dialogs.questions[0].title, qtText("提示"));
        QCOMPARE(sandbox.dialogs.questions[0].text,
                 gui::toQt(engine::continueQuestion(keptCount, kItems)));
        QCOMPARE(sandbox.dialogs.questions[0].buttons,
                 (QStringList{qtText("接着采集"), qtText("重新开始"), qtText("取消")}));
        // summaries.wait needs the spy created before the click, or the signal could be missed.
        QVERIFY(summaries.wait(kRunTimeoutMs));
        QCOMPARE(summaryLines(summaries), kWholeList);
        QTRY_VERIFY_WITH_TIMEOUT(!sandbox.window->run().isRunning(), kRunTimeoutMs);

        // Only the items the journal did not keep were asked for, once each.
        const std::vector<std::string> all = listIds(sandbox, kItems);
        std::vector<std::string> missing;
        std::set_difference(all.begin(), all.end(), kept.begin(), kept.end(),
                            std::back_inserter(missing));
        // set_difference needs both inputs sorted, which listIds and stopPartWay already do.
        // Fetching a kept item again, or fetching one twice, makes the lists differ.
        QCOMPARE(fetchedIds(sandbox.market, restart), missing);

        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(dataFile(sandbox)), kRunTimeoutMs);
        QCOMPARE(dataFileIds(dataFile(sandbox)), all);
        // One main and one property picture per item: the pictures of items
        // the stop cut off were not left behind.
        QCOMPARE(filesIn(sandbox.folder.file("items")), 2u * kItems);

        // The window lets go of the data file once the run is over.
        engine::JournalReport report;
        // Retries until the lock can be taken. `report` holds the inspection from the last
        // successful attempt, which is the one the following checks use.
        const auto lockable = [&] {
            bool locked = false;
            report = probeJournal(dataFile(sandbox), &locked);
            return locked;
        };
        QTRY_VERIFY_WITH_TIMEOUT(lockable(), kRunTimeoutMs);
        QCOMPARE(report.state, engine::JournalReport::State::Finished);
        QVERIFY(sandbox.dialogs.messages.empty());

        // The rows are those of a run that was never stopped.
        sandbox.setSavePath(sandbox.folder.file("whole.csv"));
        sandbox.click("startButton");
        QVERIFY(summaries.wait(kRunTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(sandbox.folder.file("whole.csv")), kRunTimeoutMs);
        QCOMPARE(sandbox.dialogs.questions.size(), 1u);
        const auto continued = rowsApartFromPictures(dataFile(sandbox));
        QCOMPARE(continued.size(), static_cast<std::size_t>(kItems));
        // Compared without the picture column, whose names differ between runs.
        QVERIFY(continued == rowsApartFromPictures(sandbox.folder.file("whole.csv")));
    }

    void startingOverFetchesEveryItem_data() {
        QTest::addColumn<bool>("otherList");
        QTest::addColumn<int>("answer");
        // Answer 1 is 重新开始 among three buttons.
        QTest::newRow("same list, 重新开始") << false << 1;
        // With another list only 重新开始 and 取消 are offered, so index 0 is 重新开始.
        QTest::newRow("another list, 重新开始") << true << 0;
    }

    void startingOverFetchesEveryItem() {
        QFETCH(bool, otherList);
        QFETCH(int, answer);
        SandboxWindow sandbox(slowMarket());
        sandbox.prepareRun(kItems);
        stopPartWay(sandbox);
        int items = kItems;
        if (otherList) {
            sandbox.window->itemList().clear();
            // Refilled with 19 items, so the list no longer matches the stopped run's and
            // continuing is refused.
            sandbox.fillList(--items);
        }

        const auto restart = std::chrono::system_clock::now();
        sandbox.dialogs.choices = {answer};
        QSignalSpy summaries(sandbox.window.get(), &gui::MainWindow::summaryOpened);
        sandbox.click("startButton");

        QCOMPARE(sandbox.dialogs.questions.size(), 1u);
        const auto& question = sandbox.dialogs.questions[0];
        if (otherList) {
            QVERIFY(question.text.startsWith(qtText("无法接着上次的采集：")));
            QCOMPARE(question.buttons, (QStringList{qtText("重新开始"), qtText("取消")}));
        }
        QVERIFY(summaries.wait(kRunTimeoutMs));
        QCOMPARE(summaryLines(summaries).at(1), qtText("成功下载： ") + QString::number(items));
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(dataFile(sandbox)), kRunTimeoutMs);
        // After starting over, every item is fetched, including those the journal had kept.
        QCOMPARE(fetchedIds(sandbox.market, restart), listIds(sandbox, items));
        QCOMPARE(dataFileIds(dataFile(sandbox)), listIds(sandbox, items));
    }

    void cancellingStartsNothingAndKeepsTheJournal_data() {
        QTest::addColumn<bool>("otherList");
        QTest::addColumn<int>("answer");
        // Index 2 is 取消 among three buttons.
        QTest::newRow("取消") << false << 2;
        // -1 stands for the question being closed without a button.
        QTest::newRow("question closed") << false << -1;
        // With two buttons, index 1 is 取消.
        QTest::newRow("another list, 取消") << true << 1;
    }

    void cancellingStartsNothingAndKeepsTheJournal() {
        QFETCH(bool, otherList);
        QFETCH(int, answer);
        SandboxWindow sandbox(slowMarket());
        sandbox.prepareRun(kItems);
        const std::vector<std::string> kept = stopPartWay(sandbox);
        if (otherList) {
            sandbox.window->itemList().clear();
            sandbox.fillList(kItems - 1);
        }

        const auto restart = std::chrono::system_clock::now();
        sandbox.dialogs.choices = {answer};
        sandbox.click("startButton");

        QCOMPARE(sandbox.dialogs.questions.size(), 1u);
        QVERIFY(!sandbox.window->run().isRunning());
        QVERIFY(runButtonsIdle(sandbox));
        // Gives a start that should not have happened time to send requests.
        QTest::qWait(200);
        QVERIFY(fetchedIds(sandbox.market, restart).empty());
        QVERIFY(!fs::exists(dataFile(sandbox)));
        bool locked = false;
        // Taking the lock shows the window released the file; the journal must still be unfinished
        // and still hold the kept count.
        const engine::JournalReport report = probeJournal(dataFile(sandbox), &locked);
        QVERIFY2(locked, "the window still holds the data file");
        QCOMPARE(report.state, engine::JournalReport::State::Unfinished);
        QCOMPARE(report.succeededItems, static_cast<int>(kept.size()));
    }

    void dataFileOfAnotherLiveRunIsRefused() {
        SandboxWindow sandbox;
        sandbox.prepareRun(8);
        engine::RunJournal other;
        std::string reason;
        bool busy = false;
        // This lock stands for another live run holding the same data file.
        QVERIFY(other.lock(dataFile(sandbox), reason, busy));
        // Cleared so that any request from the refused start would show.
        sandbox.market.clearRequestLog();

        sandbox.click("startButton");

        QCOMPARE(sandbox.dialogs.messages.size(), 1u);
        QCOMPARE(sandbox.dialogs.messages[0].title, qtText("提示"));
        QCOMPARE(sandbox.dialogs.messages[0].text,
                 gui::toQt(engine::dataFileBusyMessage(dataFile(sandbox))));
        QVERIFY(sandbox.dialogs.questions.empty());
        QVERIFY(!sandbox.window->run().isRunning());
        QVERIFY(runButtonsIdle(sandbox));
        QVERIFY(sandbox.market.requestLog().empty());

        // Once the other run lets go, the same start goes ahead.
        other.close();
        QSignalSpy summaries(sandbox.window.get(), &gui::MainWindow::summaryOpened);
        sandbox.click("startButton");
        QVERIFY(summaries.wait(kRunTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(dataFile(sandbox)), kRunTimeoutMs);
    }

    void journalThatCannotBeMadeFetchesNothing() {
        SandboxWindow sandbox;
        sandbox.prepareRun(2);
        // The folder does not exist, so the journal cannot be created beside the data file.
        sandbox.setSavePath(sandbox.folder.file("no-such-folder/items.csv"));
        sandbox.market.clearRequestLog();

        sandbox.click("startButton");

        QCOMPARE(sandbox.dialogs.messages.size(), 1u);
        const QString text = sandbox.dialogs.messages[0].text;
        // Only the message prefix is fixed; the rest carries the path and the error.
        QVERIFY2(text.startsWith(gui::toQt(engine::journalNotCreatedMessage(""))),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("no-such-folder")));
        QVERIFY(!sandbox.window->run().isRunning());
        QVERIFY(runButtonsIdle(sandbox));
        QVERIFY(sandbox.market.requestLog().empty());
    }

    void unreadableJournalOffersToStartOverAndIsNeverDeleted_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("answer");
        const QByteArray noise = QByteArray::fromStdString(randomBytes(4096));
        QTest::newRow("random bytes, 取消") << noise << 1;
        QTest::newRow("random bytes, 重新开始") << noise << 0;
        // An empty journal file counts as unreadable too.
        QTest::newRow("zero bytes, 重新开始") << QByteArray() << 0;
    }

    void unreadableJournalOffersToStartOverAndIsNeverDeleted() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, answer);
        SandboxWindow sandbox;
        sandbox.prepareRun(8);
        // The journal sits at the path pathFor gives for the data file.
        const std::string journal = engine::RunJournal::pathFor(dataFile(sandbox));
        support::writeFile(journal, bytes.toStdString());
        sandbox.dialogs.choices = {answer};
        QSignalSpy summaries(sandbox.window.get(), &gui::MainWindow::summaryOpened);

        sandbox.click("startButton");

        QCOMPARE(sandbox.dialogs.questions.size(), 1u);
        QVERIFY(sandbox.dialogs.questions[0].text.startsWith(qtText("无法接着上次的采集：")));
        QCOMPARE(sandbox.dialogs.questions[0].buttons,
                 (QStringList{qtText("重新开始"), qtText("取消")}));

        // Whatever the answer, the bytes stay on disk under some name.
        std::vector<std::string> holders;
        // Collects every regular file in the folder whose name starts with items.csv.journal and
        // whose content equals the planted bytes.
        const auto holdingTheBytes = [&] {
            holders.clear();
            for (const auto& entry : fs::directory_iterator(sandbox.folder.path())) {
                const std::string name = entry.path().filename().string();
                // SQLite's companion files of the new journal may be empty too.
                if (name.ends_with("-wal") || name.ends_with("-shm"))
                    continue;
                if (entry.is_regular_file() && name.starts_with("items.csv.journal") &&
                    support::readFile(entry.path()) == bytes.toStdString())
                    holders.push_back(entry.path().string());
            }
            return holders;
        };
        // Index 1 is 取消 here: the journal keeps its name and the bytes stay where they were.
        if (answer == 1) {
            QVERIFY(!sandbox.window->run().isRunning());
            QCOMPARE(holdingTheBytes(), std::vector<std::string>{journal});
            return;
        }
        QVERIFY(summaries.wait(kRunTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(dataFile(sandbox)), kRunTimeoutMs);
        QCOMPARE(holdingTheBytes().size(), 1u);
        // Starting over moved the unreadable bytes to another name, which the log reports.
        QVERIFY(holders[0] != journal);
        QVERIFY(logText(sandbox).contains(QString::fromStdString(holders[0])));
    }

    void journalFailureStopsTheRunWithOneBox() {
        SandboxWindow sandbox(slowMarket());
        sandbox.prepareRun(kItems);
        sandbox.click("startButton");
        // The run must have started work before the failures come in.
        QVERIFY(QTest::qWaitFor([&] { return sandbox.window->run().counters().itemsDone >= 1; },
                                kRunTimeoutMs));

        // As two workers would, each from its own thread.
        std::thread first([&] { sandbox.window->journalFailed("disk I/O error"); });
        // Two concurrent failure reports must still yield only one message box.
        std::thread second([&] { sandbox.window->journalFailed("disk I/O error"); });
        first.join();
        second.join();

        // The box may appear later than the calls return, so this polls until one is there.
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.dialogs.messages.size(), 1u, kRunTimeoutMs);
        QVERIFY(sandbox.dialogs.messages[0].text.contains(QStringLiteral("disk I/O error")));
        QVERIFY(!sandbox.window->run().isRunning());
        QVERIFY(runButtonsIdle(sandbox));
        QVERIFY(logText(sandbox).contains(qtText("已停止：已完成的 ")));
        // A second box arriving late would show up in this 200 ms wait.
        QTest::qWait(200);
        QCOMPARE(sandbox.dialogs.messages.size(), 1u);
        QVERIFY(!fs::exists(dataFile(sandbox)));
    }

    void picturesThatCouldNotBeSavedGetAFourthSummaryLine() {
        SandboxWindow sandbox;
        sandbox.prepareRun(2);
        // A file where the picture folder belongs: no picture can be saved.
        support::writeFile(sandbox.folder.file("items"), "not a folder");
        QSignalSpy summaries(sandbox.window.get(), &gui::MainWindow::summaryOpened);

        sandbox.click("startButton");

        QVERIFY(summaries.wait(kRunTimeoutMs));
        auto* summary = qobject_cast<gui::SummaryWindow*>(summaries.at(0).at(0).value<QWidget*>());
        QVERIFY(summary != nullptr);
        const QStringList lines = summary->lines();
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], qtText("下载总数： 2"));
        // 2 items with one main and one property picture each give 4 failures.
        QCOMPARE(lines[3], qtText("图片保存失败： 4"));
        // The fourth line makes the window taller than 148 while its width stays 212.
        QVERIFY(summary->height() > 148);
        QCOMPARE(summary->width(), 212);
    }
};

// QTEST_MAIN creates the application and runs every private slot of ContinueRunTest in order.
QTEST_MAIN(ContinueRunTest)
#include "ContinueRunTest.moc"
