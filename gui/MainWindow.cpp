#include "MainWindow.h"

#include <QFile>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "AddressBox.h"
#include "Banner.h"
#include "CollectPage.h"
#include "Dialogs.h"
#include "ExitConfirmWindow.h"
#include "HelpPage.h"
#include "LogBox.h"
#include "PagePictures.h"
#include "PageToolbar.h"
#include "QtText.h"
#include "RunProgress.h"
#include "SettingsPage.h"
#include "SplashWindow.h"
#include "StartPage.h"
#include "SummaryWindow.h"
#include "TrayIcon.h"
#include "UiHandOver.h"
#include "acquisition/AddToList.h"
#include "engine/DownloadWorker.h"
#include "engine/RunMessages.h"
#include "engine/RunShape.h"
#include "model/SettingsFile.h"
#include "model/SettingsLocation.h"
#include "os/MemoryTrim.h"
#include "os/ProcessorAffinity.h"
#include "text/LocalTime.h"
#include "text/TextCodec.h"

// The help pages are carried in a static library; Qt needs them registered.
static void registerResources() {
    Q_INIT_RESOURCE(quillon);
}

namespace quillon::gui {

using acquisition::CollectMode;

namespace {

const char* const kWindowTitle = "Quillon V3.03";

// The stack holds the pages in this order.
enum PageIndex { kStartPage = 0, kCollectPage = 1, kSettingsPage = 2, kHelpPage = 3 };

struct PageChoice {
    PageIndex page;
    const char* description;
    CollectMode mode; // None: the choice leaves the mode alone
    const char* addressLabel;
};

// The toolbar buttons that show a page, in toolbar order (all but Exit).
const PageChoice kPageChoices[6] = {
    {kStartPage, "", CollectMode::None, nullptr},
    {kCollectPage, "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个",
     CollectMode::Single, "宝贝地址："},
    {kCollectPage, "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集",
     CollectMode::Category, "列表地址："},
    {kCollectPage, "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集",
     CollectMode::Store, "店铺地址："},
    {kSettingsPage, "可以对采集的一些信息进行设置", CollectMode::None, nullptr},
    {kHelpPage, "", CollectMode::None, nullptr},
};

void endProcessNow(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void waitWithEvents(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

MainWindow::MainWindow(Dialogs& dialogs, StartUpOptions options)
    : m_dialogs(dialogs), m_options(std::move(options)) {
    if (!m_options.terminate)
        m_options.terminate = endProcessNow;
    registerResources();
    m_handOver = new UiHandOver(this);
    buildWindow();
    m_log.addSink(m_collectPage->logBox());
    m_addToList = std::make_unique<acquisition::AddToList>(
        m_list, m_log, m_mode, m_options.startup.endpoints,
        [this](int) { m_handOver->runAndWait([this] { m_collectPage->updateCountLabel(); }); });
    if (!m_options.loadCredentials)
        m_options.loadCredentials = [this](api::CredentialList& credentials) {
            return m_options.startup.loadCredentials(credentials);
        };
}

MainWindow::~MainWindow() {
    endWorkers();
    // The pages refer to the list and the settings: they go first.
    delete takeCentralWidget();
    delete m_splash;
}

void MainWindow::endWorkers() {
    // Workers waiting for this window are released before they are waited for.
    m_handOver->shutDown();
    m_addToList->stop();
    if (m_addThread.joinable())
        m_addThread.join();
    m_run.stop();
    m_addToList.reset();
}

void MainWindow::buildWindow() {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    setWindowIcon(QIcon(programIcon()));

    m_toolbar = new PageToolbar(this);
    connect(m_toolbar, &PageToolbar::pageChosen, this, &MainWindow::showPage);
    m_banner = new Banner(this);

    m_startPage = new StartPage(this);
    connect(m_startPage, &StartPage::helpRequested, this,
            [this] { showPage(ToolbarButton::Help); });
    m_collectPage = new CollectPage(
        m_list, m_settings, m_dialogs, *m_handOver, [this] { return m_mode.load(); }, this);
    connect(m_collectPage, &CollectPage::addRequested, this, &MainWindow::addToList);
    connect(m_collectPage, &CollectPage::startRequested, this, &MainWindow::startRun);
    connect(m_collectPage, &CollectPage::pauseRequested, this, &MainWindow::togglePause);
    connect(m_collectPage, &CollectPage::stopRequested, this, &MainWindow::stopRun);
    m_settingsPage = new SettingsPage(m_settings, m_dialogs, this);
    m_settingsPage->setObjectName(QStringLiteral("settingsPage"));
    m_helpPage = new HelpPage(this);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->insertWidget(kStartPage, m_startPage);
    m_pages->insertWidget(kCollectPage, m_collectPage);
    m_pages->insertWidget(kSettingsPage, m_settingsPage);
    m_pages->insertWidget(kHelpPage, m_helpPage);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_banner);
    layout->addWidget(m_pages, 1);
    setCentralWidget(central);

    m_runProgress = new RunProgress(this);
    statusBar()->addPermanentWidget(m_runProgress);

    m_trayIcon = new TrayIcon(QIcon(programIcon()), windowTitle(), this);
    connect(m_trayIcon, &TrayIcon::showWindowRequested, this, &MainWindow::showFromTray);
    connect(m_trayIcon, &TrayIcon::exitRequested, this, &MainWindow::confirmExit);

    m_memoryTimer = new QTimer(this);
    m_memoryTimer->setInterval(3000);
    connect(m_memoryTimer, &QTimer::timeout, this, [] { os::trimMemory(); });
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(250);
    connect(m_progressTimer, &QTimer::timeout, this, &MainWindow::refreshProgress);
}

std::optional<int> MainWindow::startUp() {
    m_splash = new SplashWindow;
    m_splash->showPainted();
    m_splash->setStatus(qtText("正在连接服务器--"));
    m_splash->setStatus(qtText("正在加载预定信息--"));
    m_splash->setProgress(65);

    if (!loadCredentialsWhilePainting()) {
        const QString failure = qtText("预定信息 加载失败，请重新启动--");
        m_splash->setStatus(failure);
        m_dialogs.message(m_splash, qtText("提示"), failure);
        m_splash->close();
        return 0;
    }

    m_banner->setPage(ToolbarButton::Start, QString());
    m_toolbar->markPage(ToolbarButton::Start);
    setDefaultSavePath();
    resize(980, 618);
    m_splash->setProgress(85);

    m_settingsPage->load(m_options.startup.optionsFile);
    m_trayIcon->install();

    m_splash->setProgress(100);
    waitWithEvents(m_options.splashPause);
    m_splash->close();
    m_splash->deleteLater();
    m_splash = nullptr;

    show();
    m_memoryTimer->start();
    if (m_options.bindToFirstProcessor)
        os::bindToFirstProcessor();
    return std::nullopt;
}

void MainWindow::setDefaultSavePath() {
    m_settings.setSavePath(model::settingsLocation().dataFolder + "/csv" +
                           text::unixStampText(text::StampUnit::Seconds) + ".csv");
    m_collectPage->showSavePath();
}

// The one network step of the start-up runs on a thread of its own: the GUI
// thread goes on painting the splash, but takes no input, as nothing else of
// the program is there yet.
bool MainWindow::loadCredentialsWhilePainting() {
    QEventLoop loop;
    bool loaded = false;
    std::thread fetch;
    try {
        fetch = std::thread([this, &loop, &loaded] {
            loaded = m_options.loadCredentials(m_credentials);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the splash shows its last picture meanwhile.
        return m_options.loadCredentials(m_credentials);
    }
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    fetch.join();
    return loaded;
}

void MainWindow::showPage(ToolbarButton button) {
    if (button == ToolbarButton::Exit) {
        confirmExit();
        return;
    }
    const int place = placeOf(button);
    if (place < 0 || place >= static_cast<int>(std::size(kPageChoices)))
        return;
    const PageChoice& choice = kPageChoices[place];
    m_banner->setPage(button, qtText(choice.description));
    m_toolbar->markPage(button);
    if (choice.addressLabel != nullptr) {
        m_collectPage->addressLabel()->setText(qtText(choice.addressLabel));
        if (m_mode.load() != choice.mode)
            m_collectPage->addressBox()->setText(AddressBox::placeholderFor(choice.mode));
        m_mode.store(choice.mode);
    }
    m_pages->setCurrentIndex(choice.page);
}

void MainWindow::addToList() {
    if (m_adding)
        return;
    // The mode of the press: pages may be switched while the fetches run.
    const std::string address = toGbk(m_collectPage->addressBox()->text());
    const CollectMode mode = m_mode.load();
    showAddBusy();
    try {
        m_addThread = std::thread([this, address, mode] {
            // Log lines and rows reach the window through the hand-over, in
            // order, before the end of the add is posted after them.
            m_addToList->add(address, mode);
            m_handOver->post([this] { endAdd(); });
        });
    } catch (const std::system_error&) {
        // No thread to be had: the add holds this thread as it once did.
        m_addToList->add(address, mode);
        endAdd();
    }
}

void MainWindow::showAddBusy() {
    m_adding = true;
    m_collectPage->addButton()->setEnabled(false);
    m_collectPage->addressBox()->setEnabled(false);
    setCursor(Qt::BusyCursor);
    statusBar()->showMessage(qtText("正在读取地址，请稍候……"));
}

void MainWindow::endAdd() {
    // The thread posted this as its last step: it is ending or gone.
    if (m_addThread.joinable())
        m_addThread.join();
    m_adding = false;
    m_collectPage->addButton()->setEnabled(true);
    m_collectPage->addressBox()->setEnabled(true);
    unsetCursor();
    statusBar()->clearMessage();
    m_collectPage->updateCountLabel();
    emit addEnded();
}

void MainWindow::startRun() {
    if (m_stopping || m_run.isRunning() || m_list.rowCount() == 0)
        return;
    if (m_collectPage->savePathBox()->text().isEmpty()) {
        m_dialogs.message(this, qtText("提示"), qtText("请检查保存的文件名是否正确！"));
        return;
    }
    if (!m_collectPage->renewSavePath())
        return;
    // The journal of a run that ended by itself is closed only now that its
    // last worker, which marks it complete, is gone.
    closeJournal();
    m_failedList.clear();
    if (!prepareJournal(m_settings.values().savePath))
        return;

    const engine::CopyJob job{.run = &m_run,
                              .list = &m_list,
                              .settings = &m_settings,
                              .log = &m_log,
                              .credentials = &m_credentials,
                              .endpoints = &m_options.startup.endpoints,
                              .listener = this,
                              .journal = &m_journal};
    m_runEnded = false;
    m_journalFailureShown = false;
    if (!engine::startCopyRun(job)) {
        m_journal.close();
        return;
    }
    m_journalInUse = true;
    m_collectPage->setRunButtons(CollectPage::RunButtons::Running);
    refreshProgress();
    m_progressTimer->start();
}

// Locks the data file and readies the journal: a new one, or the unfinished
// one of a run that is to go on. False, with the user told why, when no run
// may start; the lock is then released.
bool MainWindow::prepareJournal(const std::string& savePath) {
    std::string reason;
    bool busy = false;
    if (!m_journal.lock(savePath, reason, busy)) {
        m_dialogs.message(this, qtText("提示"),
                          toQt(busy ? engine::dataFileBusyMessage(savePath)
                                    : engine::journalNotCreatedMessage(reason)));
        return false;
    }

    const engine::JournalReport report = m_journal.inspect();
    const engine::RunShape shape = engine::RunShape::of(savePath, m_list, m_settings.values());
    enum class Choice { Continue, StartOver, Cancel };
    Choice choice = Choice::StartOver;
    const QStringList startOverOrCancel{qtText("重新开始"), qtText("取消")};
    std::string cannotContinue;
    switch (report.state) {
    case engine::JournalReport::State::Unfinished: {
        const std::string difference = engine::shapeDifference(report.shape, shape);
        if (!difference.empty()) {
            cannotContinue = difference;
            break;
        }
        const int total = static_cast<int>(report.shape.itemIds.size());
        const int answer = m_dialogs.choose(
            this, qtText("提示"), toQt(engine::continueQuestion(report.finishedItems, total)),
            {qtText("接着采集"), qtText("重新开始"), qtText("取消")});
        choice = answer == 0 ? Choice::Continue : answer == 1 ? Choice::StartOver : Choice::Cancel;
        break;
    }
    case engine::JournalReport::State::Unreadable:
        cannotContinue = report.problem;
        break;
    case engine::JournalReport::State::Finished:
    case engine::JournalReport::State::Absent:
        break;
    }
    if (!cannotContinue.empty()) {
        const int answer = m_dialogs.choose(this, qtText("提示"),
                                            toQt(engine::cannotContinueMessage(cannotContinue)),
                                            startOverOrCancel);
        choice = answer == 0 ? Choice::StartOver : Choice::Cancel;
    }

    if (choice == Choice::Cancel) {
        m_journal.close();
        return false;
    }
    if (choice == Choice::Continue) {
        if (!m_journal.resume(m_settings.pictureFolder(), reason)) {
            m_journal.close();
            m_dialogs.message(this, qtText("提示"), toQt(engine::cannotContinueMessage(reason)));
            return false;
        }
        m_log.log(text::gbk("接着上次的采集：已完成的 ") +
                  std::to_string(m_journal.succeededCount()) + text::gbk(" 个宝贝不再下载"));
        return true;
    }
    std::string setAside;
    if (!m_journal.begin(shape, reason, &setAside)) {
        m_journal.close();
        m_dialogs.message(this, qtText("提示"), toQt(engine::journalNotCreatedMessage(reason)));
        return false;
    }
    // The unreadable journal is never deleted; the user learns where it went.
    if (!setAside.empty())
        m_log.log(text::gbk("无法读取的采集记录已经另存为：") + setAside);
    return true;
}

// Settles the journal of a run whose workers are gone: a stopped run says
// in the log what it kept; the lock is released either way.
void MainWindow::closeJournal() {
    if (!m_journalInUse || m_run.isRunning())
        return;
    m_journalInUse = false;
    if (!m_runEnded)
        m_log.append(model::ActivityLog::stamp() +
                     engine::stoppedRunLine(m_journal.succeededCount()));
    m_journal.close();
}

void MainWindow::togglePause() {
    if (m_stopping)
        return;
    if (m_continueCaptionLeft)
        m_continueCaptionLeft = false;
    else if (m_run.isPaused())
        m_run.resume();
    else
        m_run.pause();
    showPauseCaption();
    if (m_run.isRunning())
        refreshProgress();
}

void MainWindow::showPauseCaption() {
    const bool paused = m_run.isPaused() || m_continueCaptionLeft;
    m_collectPage->pauseButton()->setText(qtText(paused ? "继续" : "暂停"));
}

void MainWindow::stopRun() {
    if (m_stopping)
        return;
    m_stopping = true;
    // The stop releases the pause; the caption stays as it was.
    m_continueCaptionLeft = m_continueCaptionLeft || m_run.isPaused();
    // Workers may be waiting to hand a log line or a summary to this thread.
    m_run.stop([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
    m_stopping = false;
    m_collectPage->setRunButtons(CollectPage::RunButtons::Idle);
    m_progressTimer->stop();
    refreshProgress();
    closeJournal();
}

void MainWindow::refreshProgress() {
    const bool running = m_run.isRunning();
    // After its summary the run only writes its data file: it shows as over.
    // A run whose workers are gone without a summary was stopped.
    using State = RunProgress::State;
    State state = State::Finished;
    if (running && !m_runEnded)
        state = m_run.isPaused() ? State::Paused : State::Copying;
    else if (!running && !m_runEnded)
        state = State::Stopped;
    m_runProgress->showRun(state, m_run.counters(), m_journal.succeededCount());
    if (!running) {
        m_progressTimer->stop();
        if (!m_stopping)
            closeJournal();
    }
}

void MainWindow::failedItemsListed(const std::string& listPath,
                                   const std::vector<model::FailedItem>&) {
    m_handOver->runAndWait([this, listPath] {
        m_failedList =
            listPath.empty() ? QString() : QFile::decodeName(QByteArray::fromStdString(listPath));
    });
}

void MainWindow::runFinished(const model::RunCounters& counters) {
    m_handOver->runAndWait([this, counters] {
        m_runEnded = true;
        auto* summary = new SummaryWindow(counters, m_failedList, this);
        connect(summary, &SummaryWindow::loadFailedItemsRequested, m_collectPage,
                &CollectPage::importListFile);
        summary->show();
        m_collectPage->setRunButtons(CollectPage::RunButtons::Idle);
        // The timer goes on until the last worker is gone, then closes the journal.
        m_runProgress->showRun(RunProgress::State::Finished, counters);
        emit summaryOpened(summary);
    });
}

void MainWindow::dataFileWritten(const std::string& path, bool ok, const std::string& reason) {
    if (ok)
        return;
    // Shown later: the worker that wrote the file does not wait for the user.
    const QString text =
        qtText("数据文件没有写成：") + toQt(path) + QLatin1Char('\n') + toQt(reason);
    m_handOver->post([this, text] { m_dialogs.message(this, qtText("提示"), text); });
}

void MainWindow::journalFailed(const std::string& reason) {
    // Posted: the worker stops the run and must not wait for the user.
    m_handOver->post([this, reason] {
        if (m_journalFailureShown)
            return;
        m_journalFailureShown = true;
        stopRun();
        m_dialogs.message(this, qtText("提示"),
                          qtText("采集记录写入失败，采集已停止：") + toQt(reason));
    });
}

void MainWindow::confirmExit() {
    ExitConfirmWindow confirmation(this);
    if (confirmation.exec() == QDialog::Accepted)
        m_options.terminate(0);
}

void MainWindow::showFromTray() {
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    hide();
    event->ignore();
}

} // namespace quillon::gui
