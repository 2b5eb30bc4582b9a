/*
 * Sets up what every quillon-cli command shares: the activity log with the console as its sink,
 * the start-up's endpoints and settings, optionally an in-process sandbox market, and the
 * credential list. open must succeed before the accessors are relied on. loadCredentials is a
 * separate step; the copy path calls it only after its journal checks.
 */
#include "CliSession.h"

#include <cstdio>
#include <optional>

#include "os/FileSystem.h"
#include "sim/SandboxMarket.h"
#include "sim/SandboxStarter.h"
#include "text/TextCodec.h"

namespace quillon::cli {

CliSession::CliSession() {
    // Registering the console as a sink sends every log line to stderr and, once one is opened, to
    // the log file.
    m_log.addSink(&m_console);
}

CliSession::~CliSession() {
    // A sandbox that was started is stopped before the market is destroyed with m_sandbox.
    if (m_sandbox)
        m_sandbox->stop();
}

void printError(const std::string& utf8) {
    std::fprintf(stderr, "%s\n", shownUtf8(utf8).c_str());
}

void printOut(const std::string& utf8) {
    std::fprintf(stdout, "%s\n", shownUtf8(utf8).c_str());
    std::fflush(stdout);
}

int CliSession::open(const GlobalOptions& options) {
    app::StartupOptions request;
    request.endpointsFile = options.endpointsFile;
    request.optionsFile = options.optionsFile;
    if (options.sandbox) {
        // The market is created before prepare so that its starter can be put into the start-up
        // request.
        m_sandbox = std::make_unique<sim::SandboxMarket>();
        request.sandbox = sim::sandboxStarter(*m_sandbox);
    }
    std::string error;
    std::optional<app::Startup> prepared = app::Startup::prepare(request, error);
    if (!prepared) {
        printError("quillon-cli: " + error);
        return kExitUsage;
    }
    m_startup = std::move(*prepared);

    if (!options.logFile.empty()) {
        error.clear();
        // The log file is opened only after start-up was prepared; failing to open it ends with a
        // usage status.
        if (!m_console.openFile(options.logFile, &error)) {
            printError("quillon-cli: cannot write the log file " + error);
            return kExitUsage;
        }
    }

    // A settings file named on the command line that is not there is a typo,
    // not a fresh installation.
    if (!options.optionsFile.empty() && !os::exists(options.optionsFile)) {
        printError("quillon-cli: no options file " + options.optionsFile);
        return kExitUsage;
    }
    // Settings are loaded last, after the named options file is known to exist.
    m_startup.loadSettings(m_settings);
    return kExitOk;
}

int CliSession::loadCredentials() {
    if (m_startup.loadCredentials(m_credentials))
        return kExitOk;
    printError("预定信息 加载失败，请重新启动--");
    return kExitNoCredentials;
}

} // namespace quillon::cli
