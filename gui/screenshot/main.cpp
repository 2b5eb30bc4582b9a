// quillon-screenshot: the window's pages on the sandbox market, saved as PNG
// files for the README and docs/: the start page, 店铺采集 in the middle of
// a run, 下载配置, 使用帮助 and the summary window of that run. Run it under
// a real X server (Xvfb will do): quillon-screenshot FOLDER.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "AddressBox.h"
#include "CollectPage.h"
#include "DesktopLocale.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "app/Startup.h"
#include "model/ItemList.h"
#include "sim/SandboxMarket.h"
#include "sim/SandboxStarter.h"

using namespace quillon;

namespace {

// The bound for waitUntil: one minute.
constexpr int kTimeoutMs = 60000;

// Runs a nested event loop for the given time, so queued work and painting go on while the caller
// waits.
void waitFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs events until `done` holds; false after kTimeoutMs.
bool waitUntil(const std::function<bool()>& done) {
    // done is checked before each 50 ms wait, so the function returns at once when done already
    // holds. The bound counts waits, not wall time.
    for (int waited = 0; !done(); waited += 50) {
        if (waited > kTimeoutMs)
            return false;
        waitFor(50);
    }
    return true;
}

bool save(QWidget* widget, const QString& folder, const char* name) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    // grab renders the widget into a pixmap; the file type follows the .png name.
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "quillon-screenshot: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The font and translations the program itself takes.
    gui::setUpDesktopLocale(app);
    // The first argument names the output folder, else the current folder is used; missing parent
    // folders are created too.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    sim::MarketConfig config;
    // 150 ms per market answer, together with the 2.5 s wait below, is meant to catch the run
    // part-way.
    config.latencyMs = 150; // slow enough to catch the run half-way
    sim::SandboxMarket market;
    app::StartupOptions request;
    request.optionsFile = "/nonexistent/options.ini";
    request.sandbox = sim::sandboxStarter(market, config);
    std::string error;
    std::optional<app::Startup> prepared = app::Startup::prepare(request, error);
    if (!prepared) {
        std::fprintf(stderr, "quillon-screenshot: %s\n", error.c_str());
        return 1;
    }

    gui::QtDialogs dialogs;
    gui::StartUpOptions options;
    options.startup = std::move(*prepared);
    options.bindToFirstProcessor = false;
    gui::MainWindow window(dialogs, options);
    // Any exit code from start-up ends the program with 1, before any picture is taken.
    if (window.startUp())
        return 1;
    window.move(0, 0);
    QWidget* summary = nullptr;
    // The summary window is reached only through this signal; the pointer stays null until the run
    // ends and the window opens.
    QObject::connect(&window, &gui::MainWindow::summaryOpened,
                     [&summary](QWidget* opened) { summary = opened; });

    // Each grab waits 300 ms first, so the page just shown has been painted.
    waitFor(300);
    bool saved = save(&window, folder, "start.png");

    window.showPage(gui::ToolbarButton::Settings);
    waitFor(300);
    // save stands left of &&, so it runs even after an earlier failure and every picture is
    // attempted.
    saved = save(&window, folder, "settings.png") && saved;

    window.showPage(gui::ToolbarButton::Help);
    waitFor(300);
    saved = save(&window, folder, "help.png") && saved;

    gui::CollectPage* page = window.collectPage();
    window.showPage(gui::ToolbarButton::Store);
    // The first store's root address, typed into the address box as a user would.
    page->addressBox()->setText(
        QString::fromStdString("http://" + market.catalog().storeHost(0) + "/"));
    window.addToList();
    const int storeItems = market.catalog().store(0).itemCount;
    // The store's items reach the list while events run, so this waits until there are at least as
    // many rows as the store has items.
    if (!waitUntil([&] { return window.itemList().rowCount() >= storeItems; })) {
        std::fprintf(stderr, "quillon-screenshot: the store was not added\n");
        return 1;
    }
    const QString dataFolder = QDir::tempPath() + QStringLiteral("/quillon-screenshot");
    // A fresh temporary data folder each time, so output from an earlier run does not change this
    // one.
    QDir(dataFolder).removeRecursively();
    QDir().mkpath(dataFolder);
    page->savePathBox()->setText(dataFolder + QStringLiteral("/items.csv"));
    window.startRun();
    waitFor(2500);
    saved = save(&window, folder, "collect-run.png") && saved;

    if (!waitUntil([&summary] { return summary != nullptr; })) {
        std::fprintf(stderr, "quillon-screenshot: the run did not end\n");
        return 1;
    }
    waitFor(300);
    saved = save(summary, folder, "summary.png") && saved;
    // Waits for the run to finish before the window is destroyed; the result of the wait is
    // ignored.
    waitUntil([&window] { return !window.run().isRunning(); });
    return saved ? 0 : 1;
}
