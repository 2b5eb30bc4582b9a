#pragma once

#include <memory>
#include <string>

#include "ConsoleLog.h"
#include "api/CredentialList.h"
#include "app/Startup.h"
#include "model/ActivityLog.h"
#include "model/Settings.h"

namespace quillon::sim {
class SandboxMarket;
}

namespace quillon::cli {

// Exit statuses of quillon-cli.
enum ExitStatus : int {
    kExitOk = 0,
    kExitDataFileFailed = 1,
    kExitUsage = 2,
    kExitNoCredentials = 3,
    kExitDataFileBusy = 4, // another live run writes the same data file
    kExitInterrupted = 130,
};

// The options every command takes.
struct GlobalOptions {
    std::string optionsFile;   // options.ini; default under the program directory
    std::string endpointsFile; // endpoints.ini; default under the program directory
    bool sandbox = false;      // run against the sandbox market, in-process
    std::string logFile;       // every log line, GBK, as the log box holds it
};

// What one run of quillon-cli sets up before its command: endpoints (or the
// sandbox market), the log, the settings and the credential list.
class CliSession {
  public:
    CliSession();
    ~CliSession();

    // Endpoints, sandbox, log file and settings; kExitOk or the status to
    // end with (the reason is printed).
    int open(const GlobalOptions& options);

    // Loads the credential list; kExitOk or kExitNoCredentials (with the
    // start-up failure message on stderr).
    int loadCredentials();

    model::ActivityLog& log() { return m_log; }
    ConsoleLog& console() { return m_console; }
    model::Settings& settings() { return m_settings; }
    api::CredentialList& credentials() { return m_credentials; }
    // The endpoints start-up settled; read-only from open() on.
    const net::Endpoints& endpoints() const { return m_startup.endpoints; }
    sim::SandboxMarket* sandbox() { return m_sandbox.get(); }

  private:
    ConsoleLog m_console;
    app::Startup m_startup;
    model::ActivityLog m_log;
    model::Settings m_settings;
    api::CredentialList m_credentials;
    std::unique_ptr<sim::SandboxMarket> m_sandbox;
};

// Prints a UTF-8 message and a line break on stderr, or on stdout; bytes
// that are not UTF-8 (a path given in another encoding) show as "?".
void printError(const std::string& utf8);
void printOut(const std::string& utf8);

} // namespace quillon::cli
