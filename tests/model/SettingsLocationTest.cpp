/*
 * Checks where settingsLocationFor puts the options file, endpoints file, spreadsheet folder and
 * data folder. They go beside the program when an options folder exists there and can be written;
 * otherwise they go in the user's configuration and cache folders, which it creates. A forked
 * child with its own mount namespace makes the program folder read-only, to test that fallback
 * with a real save and load. The last test checks how userConfigFolder and userCacheFolder follow
 * HOME and the XDG variables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestFiles.h"
#include "model/SettingsFile.h"
#include "model/SettingsLocation.h"
#include "os/UserFolders.h"
#include "text/TextCodec.h"

using namespace quillon::model;
using quillon::support::TempFolder;
namespace fs = std::filesystem;

namespace {

// A program folder, and the user's configuration and cache folders.
struct Folders {
    TempFolder temp;
    // Member initialisers run in declaration order, so temp exists before the three paths are
    // built from it. Only program is created; config and cache are left for the code under test to
    // make.
    std::string program = temp.file("program");
    std::string config = temp.file("config");
    std::string cache = temp.file("cache");
    Folders() { fs::create_directories(program); }
};

TEST(SettingsLocation, AWritableOptionsFolderBesideTheProgramIsKept) {
    Folders f;
    fs::create_directories(f.program + "/options");
    // With the options folder present beside the program, all four locations point there and no
    // home folder argument is needed.
    const SettingsLocation location = settingsLocationFor(f.program, f.config, f.cache);
    EXPECT_TRUE(location.besideProgram);
    EXPECT_EQ(location.optionsFile, f.program + "/options/options.ini");
    EXPECT_EQ(location.endpointsFile, f.program + "/options/endpoints.ini");
    EXPECT_EQ(location.spreadsheetFolder, f.program);
    EXPECT_EQ(location.dataFolder, f.program);
    EXPECT_FALSE(fs::exists(f.config)) << "nothing made in the user's folders";
}

// Installed, the program has no options folder: the user's folders are
// used, and made so that the first save finds them.
TEST(SettingsLocation, WithoutOneTheUsersFoldersAreUsed) {
    Folders f;
    const SettingsLocation location =
        settingsLocationFor(f.program, f.config, f.cache, f.temp.path());
    EXPECT_FALSE(location.besideProgram);
    EXPECT_EQ(location.optionsFile, f.config + "/quillon/options.ini");
    EXPECT_EQ(location.endpointsFile, f.config + "/quillon/endpoints.ini");
    EXPECT_EQ(location.spreadsheetFolder, f.cache + "/quillon");
    EXPECT_EQ(location.dataFolder, f.temp.path()) << "the home folder";
    EXPECT_TRUE(fs::is_directory(f.config + "/quillon"));
    EXPECT_TRUE(fs::is_directory(f.cache + "/quillon"));
    Settings settings;
    // A save must succeed straight away, which shows that the configuration folder made above is
    // enough.
    ASSERT_TRUE(saveSettings(settings, location.optionsFile, 1).allWritten);
}

// The program's folder on a read-only file system (as /usr is to a user):
// settings are saved to and read back from the user's configuration folder.
// Run in a child process with a mount namespace of its own; skipped where
// the system allows none.
TEST(SettingsLocation, AReadOnlyProgramFolderKeepsSettingsInTheUsersFolder) {
    Folders f;
    fs::create_directories(f.program + "/options");
    // The exit code the child uses to report that it could not make the folder read-only.
    constexpr int kSkip = 77;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // unshare gives the child its own mount table, and making / private keeps the following
        // mounts out of the parent's. Binding the program folder onto itself and then remounting
        // that bind read-only makes it read-only for this child alone. If any step fails, the test
        // is skipped.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(f.program.c_str(), f.program.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, f.program.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) != 0)
            ::_exit(kSkip);
        const SettingsLocation location = settingsLocationFor(f.program, f.config, f.cache);
        // Exit codes 1 to 4 name the step that failed. The options folder exists but cannot be
        // written, so the location must not be beside the program.
        if (location.besideProgram)
            ::_exit(1);
        Settings saved;
        SettingsValues values = saved.values();
        values.pricePercent = quillon::text::gbk("120");
        // Saving carries versionChoice into the stored type, which loading returns as
        // assistantVersion.
        values.versionChoice = 4;
        saved.setValues(values);
        if (!saveSettings(saved, location.optionsFile, 1).allWritten)
            ::_exit(2);
        Settings read;
        loadSettings(read, location.optionsFile);
        if (read.values().pricePercent != "120" || read.values().assistantVersion != 4)
            ::_exit(3);
        ::_exit(fs::exists(f.config + "/quillon/options.ini") ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkip)
        GTEST_SKIP() << "no mount namespace here to make a folder read-only";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent does not see the child's mounts, and nothing was written into the program's
    // options folder.
    EXPECT_FALSE(fs::exists(f.program + "/options/options.ini"));
}

// The XDG rules: a base directory variable counts only when absolute.
TEST(SettingsLocation, UserFoldersFollowTheBaseDirectoryVariables) {
    // The current values are kept here and set again at the end, so that later tests see the real
    // environment.
    const std::string home = quillon::os::environmentValue("HOME");
    const std::string config = quillon::os::environmentValue("XDG_CONFIG_HOME");
    const std::string cache = quillon::os::environmentValue("XDG_CACHE_HOME");
    ::setenv("HOME", "/home/seller", 1);
    ::setenv("XDG_CONFIG_HOME", "/srv/config", 1);
    EXPECT_EQ(quillon::os::userConfigFolder(), "/srv/config");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    // A relative XDG_CONFIG_HOME is ignored and HOME/.config is used, the same as when the
    // variable is unset.
    EXPECT_EQ(quillon::os::userConfigFolder(), "/home/seller/.config");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(quillon::os::userConfigFolder(), "/home/seller/.config");
    ::unsetenv("XDG_CACHE_HOME");
    // With XDG_CACHE_HOME unset, the cache folder is HOME/.cache.
    EXPECT_EQ(quillon::os::userCacheFolder(), "/home/seller/.cache");
    ::setenv("HOME", home.c_str(), 1);
    if (!config.empty())
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (!cache.empty())
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
}

} // namespace
