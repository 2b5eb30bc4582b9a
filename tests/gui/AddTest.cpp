// "添加到列表" while the store's pages are slow: the window keeps answering,
// shows that it is busy, refuses a second add, and survives being closed,
// destroyed or left through 退出系统 in the middle.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "AddressBox.h"
#include "LogBox.h"
#include "PageToolbar.h"
#include "SandboxWindow.h"
#include "sim/SuggestedAddresses.h"

using namespace quillon;
using gui::qtText;
using gui::ToolbarButton;
using gui::testing::SandboxWindow;

namespace {

// Runs an add against a sandbox market whose first store's list page answers after kPageDelayMs,
// and checks the window during and after it. Each test builds a SandboxWindow from
// slowStorePages(), types the store address, connects a QSignalSpy to addEnded before pressing add
// so that the end signal cannot be missed, then waits on that spy or on the item list. TickGaps
// measures whether the GUI event loop kept turning while the add ran.
constexpr int kPageDelayMs = 3000;
// Budget for every wait in these tests, twenty times the page delay, so a slow machine does not
// fail them while a hang still does.
constexpr int kAddTimeoutMs = 60000;

// The small market whose store list pages each take three seconds.
sim::MarketConfig slowStorePages() {
    sim::MarketConfig config = gui::testing::smallMarket();
    // A rate of 1.0 delays every request whose path starts with /search.htm on store 0's host by
    // 3000 ms; other hosts and paths answer at once.
    config.faults.rules = {{.kind = sim::FaultKind::Latency,
                            .rate = 1.0,
                            .host = sim::Catalog(config).storeHost(0),
                            .pathPrefix = "/search.htm",
                            .delayMs = kPageDelayMs}};
    return config;
}

QString storeAddress(const SandboxWindow& sandbox) {
    // Store 0 is the host the latency rule targets, so an add of this address always meets the
    // slow page.
    return QString::fromStdString("http://" + sandbox.market.catalog().storeHost(0) + "/");
}

// Starts the window and types the slow store's address on the store page,
// ready for an add. False when the window did not start.
bool typeStoreAddress(SandboxWindow& sandbox) {
    // startUp reports a failure by returning a value, so only an empty optional lets the test go
    // on.
    if (sandbox.startUp().has_value())
        return false;
    sandbox.window->showPage(ToolbarButton::Store);
    sandbox.page()->addressBox()->setText(storeAddress(sandbox));
    return true;
}

// The longest time between two ticks of a 50 ms timer on the GUI thread.
class TickGaps : public QObject {
  public:
    // The timer starts in the constructor, so gaps are measured from the moment the object exists;
    // construct it right before the action under test.
    TickGaps() {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // restart() returns the time since the previous tick and resets the clock, so the
            // first tick is measured from start() below; max keeps the worst gap seen.
            m_longest = std::max(m_longest, m_sinceLast.restart());
            ++m_ticks;
        });
        m_sinceLast.start();
        m_timer.start();
    }
    qint64 longest() const { return m_longest; }
    int ticks() const { return m_ticks; }

  private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

int occurrences(const QString& text, const QString& part) {
    // QString::count returns qsizetype; narrowing to int lets QCOMPARE match it against an int
    // literal.
    return static_cast<int>(text.count(part));
}

} // namespace

class AddTest : public QObject {
    Q_OBJECT

  private slots:
    void slowStoreAddKeepsTheWindowAnsweringAndShowsItIsBusy() {
        SandboxWindow sandbox(slowStorePages());
        QVERIFY(typeStoreAddress(sandbox));
        QSignalSpy ended(sandbox.window.get(), &gui::MainWindow::addEnded);

        // Made just before the click so the measured span covers the whole add and nothing before
        // it.
        TickGaps gaps;
        sandbox.click("addButton");

        // Checked straight after the click, before any event loop runs, so the busy state must be
        // set while the press is handled.
        QVERIFY(sandbox.window->isAdding());
        QVERIFY(!sandbox.button("addButton")->isEnabled());
        QVERIFY(!sandbox.page()->addressBox()->isEnabled());
        QCOMPARE(sandbox.window->cursor().shape(), Qt::BusyCursor);
        QCOMPARE(sandbox.window->statusBar()->currentMessage(), qtText("正在读取地址，请稍候……"));

        // wait() spins the event loop, which is what lets the TickGaps timer fire during the
        // delay.
        QVERIFY(ended.wait(kAddTimeoutMs));
        // 200 ms is four missed 50 ms ticks; a page read on the GUI thread would show a gap near
        // 3000 ms.
        QVERIFY2(
            gaps.longest() <= 200,
            qPrintable(QStringLiteral("the GUI thread stood still for %1 ms").arg(gaps.longest())));
        // The timer went on throughout the page's three seconds.
        QVERIFY(gaps.ticks() >= kPageDelayMs / 200);

        QVERIFY(!sandbox.window->isAdding());
        QVERIFY(sandbox.button("addButton")->isEnabled());
        QVERIFY(sandbox.page()->addressBox()->isEnabled());
        QCOMPARE(sandbox.window->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(sandbox.window->statusBar()->currentMessage(), QString());

        // The lines of the add, in order, are on screen by its end; the
        // readers it started then fill the list.
        const QString log = sandbox.page()->logBox()->toPlainText();
        // The summary line must come before the page-range line, and both must already be in the
        // log when addEnded fires.
        const qsizetype found = log.indexOf(qtText("共搜索到：8 个商品"));
        const qsizetype pages = log.indexOf(qtText("宝贝页码从第 1 页到第  2  页下载"));
        QVERIFY(found >= 0);
        QVERIFY(pages > found);
        // Rows arrive from readers after addEnded, so the count is polled rather than compared
        // once.
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.find<QLabel>("countLabel")->text(), QStringLiteral("8"),
                                  kAddTimeoutMs);
        QCOMPARE(sandbox.window->itemList().rowCount(), 8);
    }

    void aSecondPressDuringAnAddDoesNothing() {
        SandboxWindow sandbox(slowStorePages());
        QVERIFY(typeStoreAddress(sandbox));
        QSignalSpy ended(sandbox.window.get(), &gui::MainWindow::addEnded);

        // Two clicks, Return in the box and a direct call: only the first may start an add, the
        // rest meet the busy state.
        sandbox.click("addButton");
        sandbox.click("addButton");
        QTest::keyClick(sandbox.page()->addressBox(), Qt::Key_Return);
        sandbox.window->addToList();

        QVERIFY(ended.wait(kAddTimeoutMs));
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.window->itemList().rowCount(), 8, kAddTimeoutMs);
        // Gives any queued second add time to start and emit before the counts are taken.
        QTest::qWait(200);
        QCOMPARE(ended.count(), 1);
        // One summary line in the log proves the page was searched once.
        QCOMPARE(occurrences(sandbox.page()->logBox()->toPlainText(), qtText("共搜索到：")), 1);
    }

    void enterInTheAddressBoxAdds() {
        SandboxWindow sandbox;
        // A default sandbox has no latency rule, so the item page answers quickly.
        QVERIFY(!sandbox.startUp().has_value());
        sandbox.window->showPage(ToolbarButton::Single);
        const sim::Catalog& catalog = sandbox.market.catalog();
        sandbox.page()->addressBox()->setText(QString::fromStdString(
            "http://" + catalog.itemHost() + "/item.htm?id=" + catalog.itemId(0, 0)));
        QSignalSpy ended(sandbox.window.get(), &gui::MainWindow::addEnded);

        QTest::keyClick(sandbox.page()->addressBox(), Qt::Key_Return);

        QVERIFY(ended.wait(kAddTimeoutMs));
        // For a single item the row is in the list by addEnded, so no polling is needed here.
        QCOMPARE(sandbox.window->itemList().rowCount(), 1);
        QCOMPARE(sandbox.window->itemList().row(0).itemId, catalog.itemId(0, 0));
        QCOMPARE(sandbox.find<QLabel>("countLabel")->text(), QStringLiteral("1"));
    }

    // The addresses the sandbox suggests in the log, one of each mode for a
    // store of each page layout, all give rows.
    void everySuggestedSandboxAddressAddsItems() {
        sim::MarketConfig config = gui::testing::smallMarket();
        config.storeCount = 3;
        config.categoriesPerStore = 2;
        SandboxWindow sandbox(config);
        QVERIFY(!sandbox.startUp().has_value());
        const sim::Catalog& catalog = sandbox.market.catalog();
        const std::vector<sim::SuggestedAddresses> suggestions =
            sim::SuggestedAddresses::of(catalog);
        // of() yields one set of addresses per store, three here.
        QCOMPARE(suggestions.size(), 3u);

        int expected = 0;
        for (int store = 0; store < 3; ++store) {
            const sim::SuggestedAddresses& suggested = suggestions[static_cast<std::size_t>(store)];
            const struct {
                ToolbarButton mode;
                std::string address;
                int rows;
            } adds[] = {
                {ToolbarButton::Store, suggested.store, catalog.store(store).itemCount},
                {ToolbarButton::Category, suggested.category, catalog.category(store, 0).itemCount},
                {ToolbarButton::Single, suggested.item, 1},
            };
            for (const auto& add : adds) {
                sandbox.window->showPage(add.mode);
                sandbox.addAddress(QString::fromStdString(add.address));
                // Every add appends to the same list, so the expected count is a running total
                // across all nine adds.
                expected += add.rows;
                QTRY_COMPARE_WITH_TIMEOUT(sandbox.window->itemList().rowCount(), expected,
                                          kAddTimeoutMs);
            }
        }
        // No add reported a wrongly entered address.
        QVERIFY(!sandbox.page()->logBox()->toPlainText().contains(qtText("输入不正确")));
    }

    void switchingPagesAndModesDuringAnAddKeepsTheModeOfThePress() {
        SandboxWindow sandbox(slowStorePages());
        QVERIFY(typeStoreAddress(sandbox));
        QSignalSpy ended(sandbox.window.get(), &gui::MainWindow::addEnded);
        sandbox.click("addButton");

        // Page and mode changes while the add runs; the last mode button decides collectMode.
        sandbox.window->showPage(ToolbarButton::Settings);
        sandbox.window->showPage(ToolbarButton::Category);
        QCOMPARE(sandbox.window->collectMode(), acquisition::CollectMode::Category);
        // A new mode puts its placeholder in the box, as it always does.
        QCOMPARE(sandbox.page()->addressBox()->text(), qtText("请输入列表地址"));
        sandbox.window->showPage(ToolbarButton::Store);

        QVERIFY(ended.wait(kAddTimeoutMs));
        const QString log = sandbox.page()->logBox()->toPlainText();
        // No category-address error shows the running add kept the Store mode it started with.
        QVERIFY(!log.contains(qtText("分类地址输入不正确")));
        QVERIFY(log.contains(qtText("共搜索到：8 个商品")));
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.window->itemList().rowCount(), 8, kAddTimeoutMs);
    }

    void closingTheWindowDuringAnAddHidesItAndTheAddFinishes() {
        SandboxWindow sandbox(slowStorePages());
        QVERIFY(typeStoreAddress(sandbox));
        QSignalSpy ended(sandbox.window.get(), &gui::MainWindow::addEnded);
        sandbox.click("addButton");

        // close() returns false: the window refuses to close during an add and hides instead.
        QVERIFY(!sandbox.window->close());

        QVERIFY(!sandbox.window->isVisible());
        QVERIFY(ended.wait(kAddTimeoutMs));
        // Still hidden after the end, so finishing the add does not show the window again.
        QVERIFY(!sandbox.window->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.window->itemList().rowCount(), 8, kAddTimeoutMs);
    }

    void windowDestroyedDuringAnAddEnds() {
        SandboxWindow sandbox(slowStorePages());
        QVERIFY(typeStoreAddress(sandbox));
        sandbox.click("addButton");
        // 300 ms is well inside the 3000 ms delay, so the page fetch is still waiting.
        QTest::qWait(300);
        QVERIFY(sandbox.window->isAdding());

        // The page's fetch is cancelled; a hang here fails on the test's budget.
        sandbox.window.reset();
        // Destroying the window leaves the sandbox market running.
        QVERIFY(sandbox.market.running());
    }

    void closingAndDestroyingTheWindowWhileReadersRunIsClean() {
        SandboxWindow sandbox(slowStorePages());
        QVERIFY(!sandbox.startUp().has_value());
        sandbox.window->showPage(ToolbarButton::Store);
        sandbox.addAddress(storeAddress(sandbox));
        // The readers are now on the list pages, three seconds each.
        QCOMPARE(sandbox.window->itemList().rowCount(), 0);

        // Rows are still 0, so this close and the reset below happen while readers wait on their
        // delayed pages.
        QVERIFY(!sandbox.window->close());
        QVERIFY(!sandbox.window->isVisible());
        sandbox.window.reset();
        QVERIFY(sandbox.market.running());
    }

    void exitDuringAnAddEndsWithCodeZero() {
        SandboxWindow sandbox(slowStorePages());
        QVERIFY(typeStoreAddress(sandbox));
        sandbox.click("addButton");

        // The exit click below blocks in the confirmation dialog's own event loop; this zero-delay
        // timer fires inside that loop, finds the modal dialog and presses its confirmExit button.
        QTimer::singleShot(0, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr)
                qFatal("no exit confirmation");
            modal->findChild<QAbstractButton*>(QStringLiteral("confirmExit"))->click();
        });
        QTest::mouseClick(sandbox.window->toolbar()->button(ToolbarButton::Exit), Qt::LeftButton);

        // The sandbox records each exit code asked for; one request with 0 must have been made.
        QCOMPARE(sandbox.exitCodes, std::vector<int>{0});
        sandbox.window.reset();
    }
};

QTEST_MAIN(AddTest)
#include "AddTest.moc"
