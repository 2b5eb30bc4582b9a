/*
 * Settles the start-up state. prepare takes the endpoints from the sandbox starter when one is
 * set, else from an endpoints file, else keeps the default-constructed ones, and fixes the
 * settings file path. loadSettings and loadCredentials then pass that state on to the model and
 * api loaders.
 */
#include "app/Startup.h"

#include "api/CredentialList.h"
#include "model/SettingsFile.h"
#include "model/SettingsLocation.h"
#include "os/FileSystem.h"

namespace quillon::app {
namespace {

// The endpoints file named, or the one beside the program; empty when neither.
std::string endpointsFilePath(const std::string& given) {
    // A path given on the command line is returned without checking that it exists, so a missing
    // one fails in loadFile with its reason. A missing file beside the program just leaves the
    // defaults.
    if (!given.empty())
        return given;
    std::string beside = model::settingsLocation().endpointsFile;
    return os::exists(beside) ? beside : std::string();
}

} // namespace

std::optional<Startup> Startup::prepare(const StartupOptions& options, std::string& error) {
    Startup startup;
    if (options.sandbox) {
        std::string why;
        std::optional<net::Endpoints> sandbox = options.sandbox(why);
        // A sandbox that fails to start is an error; it is not a reason to fall back to the
        // endpoints file.
        if (!sandbox) {
            error = "the sandbox market did not start: " + why;
            return std::nullopt;
        }
        startup.endpoints = std::move(*sandbox);
    } else if (const std::string path = endpointsFilePath(options.endpointsFile); !path.empty()) {
        std::string why;
        std::optional<net::Endpoints> loaded = net::Endpoints::loadFile(path, &why);
        if (!loaded) {
            error = "endpoints file " + path + ": " + why;
            return std::nullopt;
        }
        startup.endpoints = std::move(*loaded);
    }
    startup.optionsFile =
        options.optionsFile.empty() ? model::optionsFilePath() : options.optionsFile;
    return startup;
}

void Startup::loadSettings(model::Settings& settings) const {
    model::loadSettings(settings, optionsFile);
}

bool Startup::loadCredentials(api::CredentialList& credentials) const {
    return api::loadCredentials(credentials, endpoints);
}

} // namespace quillon::app
