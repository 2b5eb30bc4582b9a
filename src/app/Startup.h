#pragma once

#include <functional>
#include <optional>
#include <string>

#include "net/Endpoints.h"

namespace quillon::api {
class CredentialList;
}
namespace quillon::model {
class Settings;
}

namespace quillon::app {

// Starts the sandbox market inside the program and gives the endpoints that
// reach it; nullopt with the reason in `error` when it did not start. Only an
// executable that offers --sandbox makes one, so the core and the GUI library
// never carry the market.
using SandboxStarter = std::function<std::optional<net::Endpoints>(std::string& error)>;

// What the command line asked of start-up. Paths are passed as they are.
struct StartupOptions {
    // The endpoints file; empty: endpoints.ini of the settings location
    // (model/SettingsLocation) when there is one, else the build defaults.
    std::string endpointsFile{};
    // The settings file; empty: options.ini of the settings location.
    std::string optionsFile{};
    // Set: the endpoints are those of the sandbox market it starts, and the
    // endpoints file is not read.
    SandboxStarter sandbox{};
};

// The start-up that every front end runs, in this order: endpoints (the
// sandbox's, a file's or the build defaults), settings, credentials. What it
// settles is read-only afterwards: the front end keeps it for the life of the
// process and hands the endpoints to whatever builds addresses or fetches.
struct Startup {
    net::Endpoints endpoints{};
    std::string optionsFile{}; // the settings file to read and to save to

    // The endpoints and the settings file's path. nullopt, with the reason
    // in `error` (plain words and the path, no program name), when the
    // sandbox did not start or the endpoints file cannot be used.
    static std::optional<Startup> prepare(const StartupOptions& options, std::string& error);

    // Reads the settings file into `settings`; a missing file leaves the
    // defaults. The caller's thread.
    void loadSettings(model::Settings& settings) const;

    // Fetches the credential list from the configuration endpoint. Blocks for
    // the fetch (up to its time-out) and touches nothing but `credentials`, so
    // a window may run it off its own thread and keep painting. False when no
    // credential could be loaded: the program must not go on.
    bool loadCredentials(api::CredentialList& credentials) const;
};

} // namespace quillon::app
