/*
 * Chooses where settings files live: an "options" folder beside the program that can be written
 * makes the setup portable; otherwise the user's config and cache folders are used and created.
 * settingsLocation passes the process's real folders to settingsLocationFor.
 */
#include "model/SettingsLocation.h"

#include "os/FileSystem.h"
#include "os/UserFolders.h"

namespace quillon::model {

SettingsLocation settingsLocationFor(const std::string& programFolder,
                                     const std::string& configFolder,
                                     const std::string& cacheFolder,
                                     const std::string& homeFolder) {
    SettingsLocation location;
    const std::string beside = os::joinPath(programFolder, "options");
    // A missing or read-only "options" folder falls to the user's folders.
    if (os::isWritableFolder(beside)) {
        location.folder = beside;
        location.spreadsheetFolder = programFolder;
        location.dataFolder = programFolder;
        location.besideProgram = true;
    } else {
        location.folder = os::joinPath(configFolder, "quillon");
        location.spreadsheetFolder = os::joinPath(cacheFolder, "quillon");
        // An empty home falls back to the current folder.
        location.dataFolder = homeFolder.empty() ? os::currentFolder() : homeFolder;
        // Failures show later, where the files are written.
        os::createFolders(location.folder);
        os::createFolders(location.spreadsheetFolder);
    }
    // Both file paths derive from whichever folder was chosen, so callers need not check
    // besideProgram.
    location.optionsFile = os::joinPath(location.folder, "options.ini");
    location.endpointsFile = os::joinPath(location.folder, "endpoints.ini");
    return location;
}

SettingsLocation settingsLocation() {
    return settingsLocationFor(os::programFolder(), os::userConfigFolder(), os::userCacheFolder(),
                               os::homeFolder());
}

} // namespace quillon::model
