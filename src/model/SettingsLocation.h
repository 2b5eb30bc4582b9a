#pragma once

#include <string>

namespace quillon::model {

// Where the user's files live. Portable use keeps them beside the program,
// as ever: the folder "options" there, when it exists and a file can be made
// in it. An installed program (in /usr, which the user cannot write) keeps
// them in the user's folders instead: options.ini and endpoints.ini in
// $XDG_CONFIG_HOME/quillon (~/.config/quillon), the list's spreadsheet copy
// in $XDG_CACHE_HOME/quillon (~/.cache/quillon). Paths as os/FileSystem.h
// describes them.
struct SettingsLocation {
    std::string folder;            // holds options.ini and endpoints.ini
    std::string optionsFile;       // folder + "/options.ini"
    std::string endpointsFile;     // folder + "/endpoints.ini"
    std::string spreadsheetFolder; // where the spreadsheet copy of the list goes
    std::string dataFolder;        // where the default data file goes: the program's
                                   // folder, or the user's home folder
    bool besideProgram = false;    // the portable folder beside the program
};

// The location for a program in `programFolder` and a user whose
// configuration and cache folders are `configFolder` and `cacheFolder` and
// whose home is `homeFolder`.
// The user's two folders are made when they are chosen and missing (the
// settings file is written without making folders). Any thread.
SettingsLocation settingsLocationFor(const std::string& programFolder,
                                     const std::string& configFolder,
                                     const std::string& cacheFolder,
                                     const std::string& homeFolder = {});

// The location of this process's user and program.
SettingsLocation settingsLocation();

} // namespace quillon::model
