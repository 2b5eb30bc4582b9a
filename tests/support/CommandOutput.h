#pragma once

// Runs a shell command line for tests of the executables.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace quillon::support {

struct CommandOutput {
    int status = -1; // the exit status; -1 when the command did not exit
    std::string out; // its standard output, byte for byte
};

// Runs `commandLine` with /bin/sh and collects its standard output; stderr
// goes wherever the command line sends it.
inline CommandOutput runCommand(const std::string& commandLine) {
    CommandOutput output;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.out.append(buffer, got);
    const int status = ::pclose(pipe);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

} // namespace quillon::support
