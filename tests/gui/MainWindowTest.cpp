// Start-up, pages and modes, the notification icon and the way out.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "AddressBox.h"
#include "Banner.h"
#include "ExitConfirmWindow.h"
#include "PageToolbar.h"
#include "SandboxWindow.h"
#include "SplashWindow.h"
#include "TrayIcon.h"
#include "api/CredentialList.h"
#include "model/SettingsFile.h"
#include "model/SettingsLocation.h"

using namespace quillon;
using gui::qtText;
using gui::testing::SandboxWindow;

namespace {

// Answers the next modal window with the button of that name.
void answerModal(const char* buttonName) {
    // The zero-delay timer runs once the event loop spins, which happens inside the modal window's
    // own loop. `answerModal` must therefore be called before the action that opens the modal. A
    // missing modal or button aborts the whole run through `qFatal`.
    QTimer::singleShot(0, [buttonName] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            qFatal("no modal window to answer");
        // The button is found by its object name, not by its caption.
        auto* button = modal->findChild<QAbstractButton*>(QString::fromLatin1(buttonName));
        if (button == nullptr)
            qFatal("the modal window has no %s", buttonName);
        button->click();
    });
}

// Counts the paint events of the widgets of the window named `windowName`.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(const char* windowName) : m_windowName(QString::fromLatin1(windowName)) {
        // The filter sits on the application, so it sees events of widgets created later, such as
        // the splash built during start-up.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    // The counter is atomic because the credential loader reads it from another thread while the
    // GUI thread increments it.
    int count() const { return m_count.load(); }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const auto* widget = qobject_cast<QWidget*>(object);
            if (widget != nullptr && widget->window()->objectName() == m_windowName)
                ++m_count;
        }
        // Returning false lets every event reach its widget, so the counter only observes.
        return false;
    }

  private:
    QString m_windowName;
    std::atomic<int> m_count{0};
};

// Returns the first top-level widget with that object name, or null when none has it.
QWidget* topLevelNamed(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name))
            return widget;
    }
    return nullptr;
}

// WCAG contrast of white text on `background`.
double contrastOfWhiteOn(QColor background) {
    const auto channel = [](double value) {
        // This converts an sRGB channel in 0..1 to linear light.
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * channel(background.redF()) +
                             0.7152 * channel(background.greenF()) +
                             0.0722 * channel(background.blueF());
    // White has luminance 1, so the ratio is 1.05 / (L + 0.05). Black gives 21. Mid grey, with
    // channels 0.5 and L ≈ 0.214, gives about 3.98, which is below the 4.5 that the caller asks
    // for.
    return 1.05 / (luminance + 0.05);
}

// The colour most pixels of `image` have: the background behind a caption.
QColor commonestColour(const QImage& image) {
    // Every pixel is counted by its exact QRgb value.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb commonest = 0;
    int most = 0;
    // The map iterates in key order and only a strictly larger count replaces the current winner.
    // A tie therefore goes to the smaller QRgb value, and an empty image gives opaque black.
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            most = count;
            commonest = colour;
        }
    }
    return QColor::fromRgb(commonest);
}

sim::MarketConfig marketWithoutCredentials() {
    // The market is the small one with its credential list emptied, so start-up receives an answer
    // with no entries.
    sim::MarketConfig config = gui::testing::smallMarket();
    config.credentials.clear();
    return config;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void startUpWithoutCredentialsEndsAfterTheMessage_data() {
        QTest::addColumn<bool>("marketStopped");
        // Both rows, an empty answer and a stopped market, must end in the same message and exit.
        QTest::newRow("no entries in the answer") << false;
        QTest::newRow("endpoint unreachable") << true;
    }

    void startUpWithoutCredentialsEndsAfterTheMessage() {
        QFETCH(bool, marketStopped);
        SandboxWindow sandbox(marketWithoutCredentials());
        if (marketStopped)
            sandbox.market.stop();

        // `startUp` yields an exit code when start-up ends the program, and no value when the
        // window stays up.
        const std::optional<int> exitCode = sandbox.startUp();

        QVERIFY(exitCode.has_value());
        QCOMPARE(*exitCode, 0);
        QCOMPARE(sandbox.dialogs.messages.size(), 1u);
        QCOMPARE(sandbox.dialogs.messages[0].title, qtText("提示"));
        QCOMPARE(sandbox.dialogs.messages[0].text, qtText("预定信息 加载失败，请重新启动--"));
        QVERIFY(!sandbox.window->isVisible());
        QCOMPARE(sandbox.window->splash()->status(), qtText("预定信息 加载失败，请重新启动--"));
        // The splash keeps the failure text and the progress it had reached, 65, but it is no
        // longer visible.
        QCOMPARE(sandbox.window->splash()->progress(), 65);
        QVERIFY(!sandbox.window->splash()->isVisible());
        // Nothing after the credentials ran: no settings were read.
        QCOMPARE(sandbox.window->settings().values().descFailMode, 0);
    }

    void startUpShowsTheWindowOnTheStartPage() {
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());

        gui::MainWindow& window = *sandbox.window;
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Quillon V3.03"));
        QCOMPARE(window.height(), 618);
        QCOMPARE(window.pages()->currentWidget()->objectName(), QStringLiteral("startPage"));
        QCOMPARE(window.collectMode(), acquisition::CollectMode::None);
        QVERIFY(sandbox.dialogs.messages.empty());
        // A fresh install: options.ini absent, so fail mode 3 and layout 5.
        QCOMPARE(window.settings().values().descFailMode, 3);
        QCOMPARE(window.settings().values().assistantVersion, 5);

        QVERIFY(sandbox.button("startButton")->isEnabled());
        QVERIFY(!sandbox.button("pauseButton")->isEnabled());
        QVERIFY(!sandbox.button("stopButton")->isEnabled());
        QCOMPARE(sandbox.find<QLabel>("countLabel")->text(), QStringLiteral("0"));
        QCOMPARE(sandbox.find<QLabel>("addressLabel")->text(), qtText("商品地址："));

        // The default data file: csv + Unix seconds + .csv in the program's folder.
        const model::SettingsValues values = window.settings().values();
        const std::string prefix = model::settingsLocation().dataFolder + "/csv";
        QVERIFY(values.savePath.rfind(prefix, 0) == 0);
        // The file name is the prefix, ten digits and ".csv", so its length is the prefix's length
        // plus 14.
        QCOMPARE(values.savePath.size(), prefix.size() + 10 + 4);
        // This takes "csv" and the ten digits, without the folder or the extension.
        QCOMPARE(values.outputName, values.savePath.substr(prefix.size() - 3, 13));
        QCOMPARE(sandbox.page()->savePathBox()->text().toStdString(), values.savePath);

        // The memory of the process is trimmed every three seconds from now on.
        bool trimming = false;
        // Any active timer with a 3000 ms interval counts.
        for (const QTimer* timer : window.findChildren<QTimer*>())
            trimming = trimming || (timer->isActive() && timer->interval() == 3000);
        QVERIFY(trimming);
    }

    void splashIsPaintedBeforeTheCredentialFetchAndWhileItRuns() {
        PaintCounter paints("splashWindow");
        // -1 marks that the fetch was never reached.
        std::atomic<int> paintsAtFetch{-1};
        std::atomic<bool> paintedDuringFetch{false};
        QString statusAtFetch;
        SandboxWindow sandbox(gui::testing::smallMarket(), [&](gui::StartUpOptions& options) {
            // The wrapper replaces `loadCredentials` and keeps the original `startup` captured by
            // value. After observing, it calls through to the original so start-up carries on
            // normally.
            options.loadCredentials = [&, startup = options.startup](api::CredentialList& list) {
                // A count above zero here proves the splash painted before the fetch began.
                paintsAtFetch = paints.count();
                // The GUI thread answers while this thread holds the fetch:
                // it reads the splash and repaints it.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [&statusAtFetch] {
                        auto* splash =
                            static_cast<gui::SplashWindow*>(topLevelNamed("splashWindow"));
                        statusAtFetch = splash->status();
                        // `update` only schedules a paint, so the loop below waits for it to
                        // arrive.
                        splash->update();
                    },
                    Qt::BlockingQueuedConnection);
                QElapsedTimer waited;
                waited.start();
                // The loop polls every 10 ms for up to 10 s for a paint newer than the count taken
                // at the start of the fetch.
                while (paints.count() == paintsAtFetch && waited.elapsed() < 10000)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                paintedDuringFetch = paints.count() > paintsAtFetch;
                return startup.loadCredentials(list);
            };
        });

        QVERIFY(!sandbox.startUp().has_value());

        QVERIFY2(paintsAtFetch > 0, "the splash was not painted before the fetch");
        QCOMPARE(statusAtFetch, qtText("正在加载预定信息--"));
        QVERIFY2(paintedDuringFetch.load(), "the splash did not paint during the fetch");
        QVERIFY(sandbox.window->isVisible());
    }

    void toolbarCaptionsStayReadableHoveredAndChecked() {
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());
        gui::PageToolbar* toolbar = sandbox.window->toolbar();
        QToolButton* hovered = toolbar->button(gui::ToolbarButton::Single);
        QToolButton* checked = toolbar->button(gui::ToolbarButton::Start);
        QVERIFY(checked->isChecked());

        // Setting `WA_UnderMouse` by hand makes the style draw the hover state without moving the
        // real cursor.
        hovered->setAttribute(Qt::WA_UnderMouse, true);
        for (QToolButton* button : {hovered, checked}) {
            // Caption pixels are few, so the commonest colour of the button's area is taken as the
            // background behind the caption.
            const QImage image = toolbar->grab(button->geometry()).toImage();
            const QColor behind = commonestColour(image);
            const double contrast = contrastOfWhiteOn(behind);
            // 4.5 : 1 is the WCAG AA minimum for normal text.
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3")
                                                     .arg(button->text(), behind.name())
                                                     .arg(contrast)));
        }
        hovered->setAttribute(Qt::WA_UnderMouse, false);
    }

    void toolbarHasTheSevenButtonsInOrder() {
        SandboxWindow sandbox;
        const QStringList expected = {qtText("开始页面"), qtText("单个采集"), qtText("列表采集"),
                                      qtText("店铺采集"), qtText("下载配置"), qtText("使用帮助"),
                                      qtText("退出系统")};
        // `placeOf` must map each button to its index in the list above, 0 for the start page
        // through 6 for exit.
        for (const gui::ToolbarButton button : gui::kToolbarButtons)
            QCOMPARE(sandbox.window->toolbar()->button(button)->text(),
                     expected[gui::placeOf(button)]);
    }

    void pagesModesAndBannerFollowTheToolbar_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("description");
        // The `button` column holds 1 to 6 and is cast to `ToolbarButton` below. Only the start,
        // single, category and store rows carry a collect mode other than none.
        const int none = static_cast<int>(acquisition::CollectMode::None);
        QTest::newRow("start") << 1 << "startPage" << none << qtText("商品地址：")
                               << qtText("请输入宝贝地址") << QString();
        QTest::newRow("single")
            << 2 << "collectPage" << static_cast<int>(acquisition::CollectMode::Single)
            << qtText("宝贝地址：") << qtText("请输入宝贝地址")
            << qtText(
                   "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个");
        QTest::newRow("category")
            << 3 << "collectPage" << static_cast<int>(acquisition::CollectMode::Category)
            << qtText("列表地址：") << qtText("请输入列表地址")
            << qtText("【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集");
        QTest::newRow("store")
            << 4 << "collectPage" << static_cast<int>(acquisition::CollectMode::Store)
            << qtText("店铺地址：") << qtText("请输入店铺地址")
            << qtText("【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集");
        QTest::newRow("settings") << 5 << "settingsPage" << none << qtText("商品地址：")
                                  << qtText("请输入宝贝地址")
                                  << qtText("可以对采集的一些信息进行设置");
        QTest::newRow("help") << 6 << "helpPage" << none << qtText("商品地址：")
                              << qtText("请输入宝贝地址") << QString();
    }

    void pagesModesAndBannerFollowTheToolbar() {
        QFETCH(int, button);
        QFETCH(QString, page);
        QFETCH(int, mode);
        QFETCH(QString, label);
        QFETCH(QString, placeholder);
        QFETCH(QString, description);
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());

        gui::PageToolbar* toolbar = sandbox.window->toolbar();
        const auto chosen = static_cast<gui::ToolbarButton>(button);
        // A real mouse click goes through the toolbar's own click handling rather than calling
        // `showPage`.
        QTest::mouseClick(toolbar->button(chosen), Qt::LeftButton);
        // Twice: a click on the button of the page shown keeps it marked.
        QTest::mouseClick(toolbar->button(chosen), Qt::LeftButton);

        QCOMPARE(sandbox.window->pages()->currentWidget()->objectName(), page);
        QCOMPARE(static_cast<int>(sandbox.window->collectMode()), mode);
        QCOMPARE(sandbox.find<QLabel>("addressLabel")->text(), label);
        QCOMPARE(sandbox.page()->addressBox()->text(), placeholder);
        QCOMPARE(sandbox.window->banner()->description(), description);
        // Exactly the chosen button is checked and every other one is not.
        for (const gui::ToolbarButton other : gui::kToolbarButtons)
            QCOMPARE(toolbar->button(other)->isChecked(), other == chosen);
    }

    void choosingTheSameModeKeepsTheTypedAddress() {
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());
        gui::AddressBox* box = sandbox.page()->addressBox();

        sandbox.window->showPage(gui::ToolbarButton::Single);
        box->setText(QStringLiteral("http://item.example/item.htm?id=7"));
        // Showing the same mode again keeps the typed text. Switching to another mode puts that
        // mode's placeholder in.
        sandbox.window->showPage(gui::ToolbarButton::Single);
        QCOMPARE(box->text(), QStringLiteral("http://item.example/item.htm?id=7"));

        sandbox.window->showPage(gui::ToolbarButton::Category);
        QCOMPARE(box->text(), qtText("请输入列表地址"));
        // Pages that are no mode leave the box alone.
        box->setText(QStringLiteral("typed"));
        sandbox.window->showPage(gui::ToolbarButton::Settings);
        // Coming back to Category finds the mode unchanged by the settings page, so the typed text
        // stays.
        sandbox.window->showPage(gui::ToolbarButton::Category);
        QCOMPARE(box->text(), QStringLiteral("typed"));
    }

    void addressBoxPlaceholderRules() {
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());
        gui::AddressBox* box = sandbox.page()->addressBox();
        QLineEdit* other = sandbox.page()->savePathBox();
        sandbox.window->showPage(gui::ToolbarButton::Single);
        // Focus changes only take effect in the active window, so the window is made active first.
        QApplication::setActiveWindow(sandbox.window.get());

        // A click into a placeholder empties it; leaving it empty puts it back.
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->text(), QString());
        other->setFocus();
        // `QTRY` waits because the placeholder comes back only after the focus-out has been
        // delivered.
        QTRY_COMPARE(box->text(), qtText("请输入宝贝地址"));

        // A typed address survives both.
        box->setText(QStringLiteral("http://shop1.example/"));
        QTest::mouseClick(box, Qt::LeftButton);
        other->setFocus();
        QCOMPARE(box->text(), QStringLiteral("http://shop1.example/"));
    }

    // In mode none, a box emptied and then left stays empty, and no placeholder is put back.
    void addressBoxStaysEmptyInModeNone() {
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());
        gui::AddressBox* box = sandbox.page()->addressBox();
        sandbox.window->showPage(gui::ToolbarButton::Start);
        box->show();
        QApplication::setActiveWindow(sandbox.window.get());
        box->setFocus();
        box->clear();
        sandbox.page()->savePathBox()->setFocus();
        QCOMPARE(box->text(), QString());
    }

    void helpButtonOfTheStartPageOpensTheHelpPage() {
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());
        sandbox.click("helpButton");
        QCOMPARE(sandbox.window->pages()->currentWidget()->objectName(),
                 QStringLiteral("helpPage"));
    }

    void closeHidesAndTheIconsDoubleClickShows() {
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());

        // `close` returns false because the close is refused. The window only hides and no exit
        // code is recorded.
        QVERIFY(!sandbox.window->close());
        QVERIFY(!sandbox.window->isVisible());
        QVERIFY(sandbox.exitCodes.empty());

        // A single activation leaves the window hidden, and only a double click shows it.
        sandbox.window->trayIcon()->activate(QSystemTrayIcon::Trigger);
        QVERIFY(!sandbox.window->isVisible());
        sandbox.window->trayIcon()->activate(QSystemTrayIcon::DoubleClick);
        QVERIFY(sandbox.window->isVisible());
    }

    void systemMenuHoldsExitOnly() {
        SandboxWindow sandbox;
        // The menu is checked without calling `startUp`, so it is already built when the window is
        // constructed.
        QMenu* menu = sandbox.window->trayIcon()->menu();
        QCOMPARE(menu->title(), qtText("系统菜单"));
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().constFirst()->text(), qtText("退出程序"));
    }

    void exitCancelledLeavesTheRunGoing() {
        sim::MarketConfig config = gui::testing::smallMarket();
        // Slower market answers keep the run of eight entries going while the exit is asked.
        config.latencyMs = 40;
        SandboxWindow sandbox(config);
        QVERIFY(!sandbox.startUp().has_value());
        sandbox.fillList(8);
        sandbox.setSavePath(sandbox.folder.file("items.csv"));
        sandbox.click("startButton");
        QVERIFY(sandbox.window->run().isRunning());

        // The answer is queued before the trigger because the trigger opens the modal and blocks
        // inside it.
        answerModal("cancelExit");
        sandbox.window->trayIcon()->menu()->actions().constFirst()->trigger();

        QVERIFY(sandbox.exitCodes.empty());
        QVERIFY(sandbox.window->run().isRunning());
        QVERIFY(sandbox.window->isVisible());
    }

    void exitConfirmedEndsWithCodeZero() {
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());
        // The confirm window is built on its own only to read its title.
        auto confirm = new gui::ExitConfirmWindow;
        QCOMPARE(confirm->windowTitle(), qtText("退出程序？"));
        delete confirm;

        answerModal("confirmExit");
        QTest::mouseClick(sandbox.window->toolbar()->button(gui::ToolbarButton::Exit),
                          Qt::LeftButton);
        // Exactly one exit is recorded, with code 0.
        QCOMPARE(sandbox.exitCodes, std::vector<int>{0});
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
