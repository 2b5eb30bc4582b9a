/*
 * Finds the user's home, config and cache folders from the environment, falling back to the
 * password database for the home and to folders under it for the XDG variables.
 */
#include "os/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace quillon::os {
namespace {

// A base directory variable counts only when absolute, as the XDG rules say.
std::string baseFolder(const char* variable, const char* underHome) {
    const std::string value = environmentValue(variable);
    // A relative or empty value is ignored.
    if (!value.empty() && value.front() == '/')
        return value;
    const std::string home = homeFolder();
    // Without a home folder the result is '' rather than a relative '.config'.
    return home.empty() ? std::string() : home + "/" + underHome;
}

} // namespace

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string homeFolder() {
    if (std::string home = environmentValue("HOME"); !home.empty())
        return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    // Fixed room for the entry's strings; when it is too small the lookup fails and '' is
    // returned.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr)
        return found->pw_dir;
    return {};
}

std::string userConfigFolder() {
    return baseFolder("XDG_CONFIG_HOME", ".config");
}

std::string userCacheFolder() {
    return baseFolder("XDG_CACHE_HOME", ".cache");
}

} // namespace quillon::os
