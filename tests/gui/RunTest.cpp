// Runs on the sandbox market, driven through the collect page's buttons:
// the end of a run, pause, stop, adding by address, bad input.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "AddressBox.h"
#include "LogBox.h"
#include "RunProgress.h"
#include "SandboxWindow.h"
#include "SummaryWindow.h"

using namespace quillon;
using gui::qtText;
using gui::testing::SandboxWindow;
using gui::testing::slowMarket;

namespace {

// Upper bound for every wait on a summary, a run's end, a file or a label. The small market is
// meant to finish within a second or two, so reaching this limit means a hang rather than a slow
// run.
constexpr int kRunTimeoutMs = 60000;

// True only in the no-run state: start enabled, pause and stop disabled. Used after a finished
// run, after a stop, after a refused start, and after the rapid start and stop rounds.
bool runButtonsIdle(const SandboxWindow& sandbox) {
    return sandbox.button("startButton")->isEnabled() &&
           !sandbox.button("pauseButton")->isEnabled() &&
           !sandbox.button("stopButton")->isEnabled();
}

} // namespace

// Each slot builds its own SandboxWindow, so every test gets a fresh market, temporary folder,
// options file and scripted dialogs. Nothing carries over from one slot to the next.
class RunTest : public QObject {
    Q_OBJECT

  private slots:
    // Follows a full run of 8 items through its button states, the summary window, the idle
    // buttons afterwards, and the files on disk.
    void runEndsWithSummaryIdleButtonsAndDataFile() {
        SandboxWindow sandbox;
        sandbox.prepareRun(8);
        // The spy is attached before the click, so a summary opened at any time after the start is
        // recorded. The first argument of summaryOpened carries the window as a QWidget*.
        QSignalSpy summaries(sandbox.window.get(), &gui::MainWindow::summaryOpened);

        sandbox.click("startButton");
        // Checked straight after the click with no event-loop turn in between, so the buttons must
        // switch within the start handler itself.
        QVERIFY(!sandbox.button("startButton")->isEnabled());
        QVERIFY(sandbox.button("pauseButton")->isEnabled());
        QVERIFY(sandbox.button("stopButton")->isEnabled());

        QVERIFY(summaries.wait(kRunTimeoutMs));
        // at(0).at(0) is the first emission's first argument. qobject_cast yields null for
        // anything that is not a SummaryWindow, and the next check catches that.
        auto* summary = qobject_cast<gui::SummaryWindow*>(summaries.at(0).at(0).value<QWidget*>());
        QVERIFY(summary != nullptr);
        QCOMPARE(summary->windowTitle(), qtText("复制完成！"));
        QCOMPARE(summary->size(), QSize(212, 148));
        // Total, succeeded and failed: 8, 8 and 0 for a run with no faults.
        QCOMPARE(summary->lines(), (QStringList{qtText("下载总数： 8"), qtText("成功下载： 8"),
                                                qtText("下载失败： 0")}));
        QVERIFY(runButtonsIdle(sandbox));

        // Polled, because the test allows isRunning to stay true for a while after the summary
        // opens. The file checks only start once it has dropped.
        QTRY_VERIFY_WITH_TIMEOUT(!sandbox.window->run().isRunning(), kRunTimeoutMs);
        QVERIFY(std::filesystem::exists(sandbox.folder.file("items.csv")));
        // The data file items.csv and a folder named items sit side by side in the save folder.
        QVERIFY(std::filesystem::is_directory(sandbox.folder.file("items")));
        QCOMPARE(sandbox.window->runProgress()->text(), qtText("已复制：8 / 8（成功 8）"));
        QVERIFY(sandbox.dialogs.messages.empty());
    }

    // Injects connection closes at rate 0.5 on the gateway host. The run should then end with some
    // items failed, and the summary's load button should put just those items back into the list.
    void summaryOffersToLoadTheFailedItems() {
        sim::MarketConfig config = gui::testing::smallMarket();
        config.faults.rules = {{.kind = sim::FaultKind::Close,
                                .rate = 0.5,
                                .host = sim::Catalog(config).gatewayHost(),
                                .pathPrefix = {}}};
        SandboxWindow sandbox(config);
        sandbox.prepareRun(8);
        QSignalSpy summaries(sandbox.window.get(), &gui::MainWindow::summaryOpened);
        sandbox.click("startButton");
        QVERIFY(summaries.wait(kRunTimeoutMs));
        auto* summary = qobject_cast<gui::SummaryWindow*>(summaries.at(0).at(0).value<QWidget*>());
        QVERIFY(summary != nullptr);
        // Read from the run's counters, so the row count below is compared with the same number
        // the run kept. The check needs at least one failure and at least one success.
        const int failed = sandbox.window->run().counters().failureCount;
        QVERIFY(failed > 0 && failed < 8);
        auto* load = summary->findChild<QPushButton*>(QStringLiteral("loadFailedButton"));
        QVERIFY(load != nullptr);
        // Before this click the list held 8 rows. The row count must equal failed, so with 3
        // failures it must be 3 and not 11: the failed items replace the list rather than being
        // appended to it.
        QTest::mouseClick(load, Qt::LeftButton);

        // The list now holds exactly the items that failed.
        QCOMPARE(sandbox.window->itemList().rowCount(), failed);
        // Only the last message is checked, so any earlier boxes do not matter.
        QCOMPARE(sandbox.dialogs.messages.back().text, qtText("已经成功导入宝贝列表！"));
        QTRY_VERIFY_WITH_TIMEOUT(!sandbox.window->run().isRunning(), kRunTimeoutMs);
    }

    // slowMarket adds 60 ms latency, so the pause lands while items are still being fetched.
    void pauseHoldsTheWorkersAndContinueFinishes() {
        SandboxWindow sandbox(slowMarket());
        sandbox.prepareRun(8);
        QSignalSpy summaries(sandbox.window.get(), &gui::MainWindow::summaryOpened);
        sandbox.click("startButton");

        // While paused, the pause button reads 继续 (continue), and the same button resumes the run.
        sandbox.click("pauseButton");
        QCOMPARE(sandbox.button("pauseButton")->text(), qtText("继续"));
        QVERIFY(sandbox.window->run().isPaused());
        // Steps under way may complete; after that nothing new begins.
        QTest::qWait(1000);
        // After a one-second grace, the market's request count is sampled twice, 500 ms apart.
        // Equal counts show that no new request started while paused.
        const auto heldAt = sandbox.market.requestCount();
        QTest::qWait(500);
        QCOMPARE(sandbox.market.requestCount(), heldAt);
        QCOMPARE(summaries.count(), 0);
        const int done = sandbox.window->run().counters().itemsDone;
        // The paused caption is built from the same itemsDone counter the run reports.
        QCOMPARE(sandbox.window->runProgress()->text(), qtText("已暂停：%1 / 8").arg(done));

        sandbox.click("pauseButton");
        QCOMPARE(sandbox.button("pauseButton")->text(), qtText("暂停"));
        QVERIFY(!sandbox.window->run().isPaused());
        // Only the prefix is compared, because the counts keep changing once the run resumes.
        QVERIFY(sandbox.window->runProgress()->text().startsWith(qtText("正在复制：")));
        QVERIFY(summaries.wait(kRunTimeoutMs));
        // Polled, since the data file may still be on its way after the summary opens.
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(sandbox.folder.file("items.csv")),
                                 kRunTimeoutMs);
    }

    // Stopping while paused: no summary, no data file, and a caption naming how many items the
    // journal keeps.
    void stopWhilePausedWritesNothingAndKeepsTheCaption() {
        SandboxWindow sandbox(slowMarket());
        sandbox.prepareRun(8);
        QSignalSpy summaries(sandbox.window.get(), &gui::MainWindow::summaryOpened);
        sandbox.click("startButton");
        sandbox.click("pauseButton");

        sandbox.click("stopButton");

        // Checked straight after the click, so a stop must end the run within the click.
        QVERIFY(!sandbox.window->run().isRunning());
        QVERIFY(runButtonsIdle(sandbox));
        // The stop leaves the pause caption at 继续 (continue). The test for the next run shows how
        // the first pause press then only restores it.
        QCOMPARE(sandbox.button("pauseButton")->text(), qtText("继续"));
        // Gives any late queued signal 200 ms to arrive before the checks that no summary and no
        // data file came.
        QTest::qWait(200);
        QCOMPARE(summaries.count(), 0);
        QVERIFY(!std::filesystem::exists(sandbox.folder.file("items.csv")));
        const int done = sandbox.window->run().counters().itemsDone;
        // Taken from the journal after the stop, so it matches what the stopped caption reports.
        const int kept = sandbox.window->journal().succeededCount();
        QCOMPARE(sandbox.window->runProgress()->text(),
                 qtText("已停止：%1 / 8，没有生成数据文件，已保存的 %2 个宝贝可以接着采集")
                     .arg(done)
                     .arg(kept));
    }

    void stopSaysNoDataFileWasWrittenAndHowManyItemsAreKept() {
        SandboxWindow sandbox(slowMarket());
        sandbox.prepareRun(8);
        sandbox.click("startButton");
        // Waits until the journal holds at least two saved items, so the stop lands after real
        // progress.
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.window->journal().succeededCount() >= 2, kRunTimeoutMs);

        sandbox.click("stopButton");

        const int kept = sandbox.window->journal().succeededCount();
        QVERIFY(kept >= 2);
        QCOMPARE(sandbox.window->runProgress()->text(),
                 qtText("已停止：%1 / 8，没有生成数据文件，已保存的 %2 个宝贝可以接着采集")
                     .arg(sandbox.window->run().counters().itemsDone)
                     .arg(kept));
        // The timer that followed the run is gone: the words stay.
        QTest::qWait(400);
        // Only the prefix is checked here, since the full caption was compared just above.
        QVERIFY(sandbox.window->runProgress()->text().startsWith(qtText("已停止：")));
    }

    // A run started after a stop-while-paused begins with the pause caption still at 继续
    // (continue), although the run is not paused.
    void aRunAfterAStopWhilePausedTurnsTheCaptionBackFirst() {
        SandboxWindow sandbox(slowMarket());
        sandbox.prepareRun(8);
        sandbox.click("startButton");
        sandbox.click("pauseButton");
        sandbox.click("stopButton");
        // The start below asks one question through the dialogs, and the scripted index 1 answers
        // it. With no choices left, any further question would be closed with -1.
        sandbox.dialogs.choices = {1}; // 重新开始

        sandbox.click("startButton");
        // The run is going even though the caption still reads 继续 (continue), so caption and state
        // disagree until the next press.
        QVERIFY(sandbox.window->run().isRunning());
        QCOMPARE(sandbox.button("pauseButton")->text(), qtText("继续"));

        // The first press only turns the caption back; the run goes on.
        sandbox.click("pauseButton");
        // The first press only restores the caption to 暂停 (pause) and leaves the run going; the
        // second press really pauses.
        QCOMPARE(sandbox.button("pauseButton")->text(), qtText("暂停"));
        QVERIFY(!sandbox.window->run().isPaused());
        sandbox.click("pauseButton");
        QCOMPARE(sandbox.button("pauseButton")->text(), qtText("继续"));
        QVERIFY(sandbox.window->run().isPaused());
        // Stops the run so the test does not end with one still going.
        sandbox.click("stopButton");
    }

    // An empty list makes start do nothing, without a message. An empty save path makes it show
    // exactly one message box. Neither case starts a run.
    void startRefusesAnEmptyListOrSavePath() {
        SandboxWindow sandbox;
        sandbox.prepareRun(0);
        sandbox.click("startButton");
        QVERIFY(sandbox.dialogs.messages.empty());
        QVERIFY(!sandbox.window->run().isRunning());

        sandbox.fillList(2);
        sandbox.page()->savePathBox()->clear();
        sandbox.click("startButton");
        QCOMPARE(sandbox.dialogs.messages.size(), 1u);
        QCOMPARE(sandbox.dialogs.messages[0].title, qtText("提示"));
        QCOMPARE(sandbox.dialogs.messages[0].text, qtText("请检查保存的文件名是否正确！"));
        QVERIFY(!sandbox.window->run().isRunning());
        QVERIFY(runButtonsIdle(sandbox));
    }

    // A folder is created under the data file's name, so the run completes but the data file
    // cannot be written.
    void dataFileThatCannotBeWrittenIsReportedInABox() {
        SandboxWindow sandbox;
        sandbox.prepareRun(2);
        // A folder where the data file belongs: the run goes, the write fails.
        std::filesystem::create_directory(sandbox.folder.file("taken.csv"));
        sandbox.setSavePath(sandbox.folder.file("taken.csv"));
        QSignalSpy summaries(sandbox.window.get(), &gui::MainWindow::summaryOpened);

        sandbox.click("startButton");

        QVERIFY(summaries.wait(kRunTimeoutMs));
        // Polled, because the error box may appear after the summary has opened.
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.dialogs.messages.size(), 1u, kRunTimeoutMs);
        QVERIFY(sandbox.dialogs.messages[0].text.startsWith(qtText("数据文件没有写成：")));
        // The message has to name the file that could not be written.
        QVERIFY(sandbox.dialogs.messages[0].text.contains(QStringLiteral("taken.csv")));
    }

    void storeAddedByAddressFillsTheList() {
        SandboxWindow sandbox;
        // startUp returns nothing on success, which is the same rule prepareRun applies.
        QVERIFY(!sandbox.startUp().has_value());
        sandbox.window->showPage(gui::ToolbarButton::Store);
        // The address points at store 0 of this sandbox's own catalog, so the add reads from the
        // test market.
        sandbox.page()->addressBox()->setText(
            QString::fromStdString("http://" + sandbox.market.catalog().storeHost(0) + "/"));

        sandbox.click("addButton");

        // Polled until the label shows 8, the itemsPerStore of smallMarket; with itemsPerPage 4
        // that makes two listing pages.
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.find<QLabel>("countLabel")->text(), QStringLiteral("8"),
                                  kRunTimeoutMs);
        QCOMPARE(sandbox.window->itemList().rowCount(), 8);
        // The log box must hold at least two lines after the add.
        QVERIFY(sandbox.page()->logBox()->toPlainText().contains(QStringLiteral("\n")));
    }

    // Each of three pages gets three inputs: 1048576 copies of 'a'; 1756 characters from U+0001
    // upward in steps of 7, staying below U+3000 and including control characters; and two
    // addresses split by CR/LF and LF. The list must stay empty.
    void oversizedAndBinaryAddressesAreHarmless() {
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());
        for (const gui::ToolbarButton mode :
             {gui::ToolbarButton::Single, gui::ToolbarButton::Category,
              gui::ToolbarButton::Store}) {
            sandbox.window->showPage(mode);
            QString binary;
            for (int code = 1; code < 0x3000; code += 7)
                binary.append(QChar(code));
            const QString lines = QStringLiteral("http://nowhere.example/\r\nhttp://other/\n");
            for (const QString& address : {QString(1 << 20, QLatin1Char('a')), binary, lines})
                sandbox.addAddress(address);
        }
        QCOMPARE(sandbox.window->itemList().rowCount(), 0);
        QCOMPARE(sandbox.find<QLabel>("countLabel")->text(), QStringLiteral("0"));
    }

    // Ten rounds of double start, pause and double stop. Once the first click of a pair has taken
    // effect, the second lands on a disabled button.
    void rapidStartsAndStopsEndIdle() {
        SandboxWindow sandbox(slowMarket());
        sandbox.prepareRun(8);
        for (int round = 0; round < 10; ++round) {
            sandbox.click("startButton");
            sandbox.click("startButton");
            sandbox.click("pauseButton");
            sandbox.click("stopButton");
            // From the second round on, a start that asks a question gets -1, because no choices
            // are scripted.
            sandbox.click("stopButton");
        }
        QVERIFY(!sandbox.window->run().isRunning());
        QVERIFY(runButtonsIdle(sandbox));
        // Stops leave the list untouched at its 8 rows.
        QCOMPARE(sandbox.window->itemList().rowCount(), 8);
    }

    // Closing the window only hides it; the run still reaches its summary and writes the data
    // file.
    void closingTheWindowDuringARunKeepsItGoing() {
        SandboxWindow sandbox(slowMarket());
        sandbox.prepareRun(8);
        QSignalSpy summaries(sandbox.window.get(), &gui::MainWindow::summaryOpened);
        sandbox.click("startButton");

        sandbox.window->close();

        QVERIFY(!sandbox.window->isVisible());
        QVERIFY(summaries.wait(kRunTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(sandbox.folder.file("items.csv")),
                                 kRunTimeoutMs);
    }

    void windowDestroyedDuringARunDoesNotHang() {
        SandboxWindow sandbox(slowMarket());
        sandbox.prepareRun(8);
        sandbox.click("startButton");
        // Gives the run 100 ms to begin before the window is destroyed.
        QTest::qWait(100);
        sandbox.window.reset();
        // Checked the moment reset returns: destroying the window mid-run must neither block nor
        // have produced a data file.
        QVERIFY(!std::filesystem::exists(sandbox.folder.file("items.csv")));
    }
};

QTEST_MAIN(RunTest)
#include "RunTest.moc"
