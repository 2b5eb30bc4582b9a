// quillon: the desktop program.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "DesktopLocale.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "app/Startup.h"
#include "sim/SandboxMarket.h"
#include "sim/SandboxStarter.h"
#include "sim/SuggestedAddresses.h"
#include "text/TextCodec.h"

namespace {

using namespace quillon;

// The addresses worth trying on the sandbox market, as log lines.
void logSandboxAddresses(model::ActivityLog& log, const sim::Catalog& catalog) {
    // Each suggested set gives one address for each collection mode: store, list and single item.
    log.log(text::gbk("  沙盒市场已启动，可以试用下面的地址："));
    for (const sim::SuggestedAddresses& store : sim::SuggestedAddresses::of(catalog)) {
        log.log(text::gbk("  店铺采集：") + store.store);
        log.log(text::gbk("  列表采集：") + store.category);
        log.log(text::gbk("  单个采集：") + store.item);
    }
}

} // namespace

// Parses the command line, prepares start-up from the endpoints and options files (with an
// in-process sandbox market on request), builds the main window and runs the event loop. It
// returns 0 after help, 2 when preparation fails, or the window's own code when its start-up ends
// early.
int main(int argc, char* argv[]) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quillon: copies Taobao items for Taobao Assistant"));
    parser.addHelpOption();
    const QCommandLineOption sandbox(QStringLiteral("sandbox"),
                                     QStringLiteral("Run against the sandbox market, in-process."));
    const QCommandLineOption endpoints(QStringLiteral("endpoints"),
                                       QStringLiteral("The endpoints file to use."),
                                       QStringLiteral("file"));
    const QCommandLineOption options(QStringLiteral("options"),
                                     QStringLiteral("The options file (options.ini) to use."),
                                     QStringLiteral("file"));
    parser.addOptions({sandbox, endpoints, options});

    // Help is answered before the application exists, so it needs no display.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            // The help text's placeholder for the executable is replaced by the fixed program
            // name.
            std::printf("%s", qPrintable(parser.helpText().replace(
                                  QStringLiteral("<executable_name>"), QStringLiteral("quillon"))));
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillon"));
    // The window hides on close; only the exit confirmation ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    gui::setUpDesktopLocale(app);
    // Parsing runs only now, after the application exists; an unknown option ends the program
    // inside process().
    parser.process(app);

    app::StartupOptions request;
    request.endpointsFile = parser.value(endpoints).toStdString();
    // encodeName gives the path in the local file-system encoding, as bytes for the options
    // loader.
    request.optionsFile = QFile::encodeName(parser.value(options)).toStdString();
    // Declared before the window, so the market outlives it; the sandbox starter is made from this
    // market.
    std::unique_ptr<sim::SandboxMarket> market;
    if (parser.isSet(sandbox)) {
        market = std::make_unique<sim::SandboxMarket>();
        request.sandbox = sim::sandboxStarter(*market);
    }
    std::string error;
    // On failure, prepare leaves the reason in error.
    std::optional<app::Startup> prepared = app::Startup::prepare(request, error);
    if (!prepared) {
        std::fprintf(stderr, "quillon: %s\n", error.c_str());
        return 2;
    }

    gui::QtDialogs dialogs;
    gui::StartUpOptions startUp;
    startUp.startup = std::move(*prepared);
    gui::MainWindow window(dialogs, startUp);
    // A value means start-up has ended the program; its code is returned and the event loop never
    // starts.
    if (const auto exitCode = window.startUp())
        return *exitCode;
    // Only in sandbox mode, and only after start-up has succeeded, are the suggested addresses
    // written to the window's log.
    if (market)
        logSandboxAddresses(window.log(), market->catalog());
    return QApplication::exec();
}
