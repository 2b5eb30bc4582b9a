#pragma once

#include <string>

// Where the desktop keeps a user's files, as the XDG base directories say.
// Paths as os/FileSystem.h describes them. Any thread.
namespace quillon::os {

// The value of an environment variable; empty when it is not set.
std::string environmentValue(const char* name);

// The user's home folder: $HOME, else the password database's; "" when
// neither tells.
std::string homeFolder();

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string userConfigFolder();

// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
std::string userCacheFolder();

} // namespace quillon::os
