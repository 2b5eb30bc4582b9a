#pragma once

// Helpers shared by the fuzz targets: cutting one input into several
// parts, a check that stops the run loudly, and scratch files.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace quillon::fuzz {

// Invariant checks stay on in every build type: a fuzz target exists to
// stop at the first broken one.
inline void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

// The input as parts separated by a byte that rarely occurs in text, so the
// seeds stay readable and the mutator can move the cuts.
inline std::vector<std::string_view> splitInput(const std::uint8_t* data, std::size_t size,
                                                std::size_t parts, char separator = '\x01') {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> out;
    while (out.size() + 1 < parts) {
        const std::size_t cut = rest.find(separator);
        if (cut == std::string_view::npos)
            break;
        out.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    out.push_back(rest);
    while (out.size() < parts)
        out.emplace_back();
    return out;
}

// A file of this process in the temporary folder, rewritten per input.
inline std::string scratchPath(std::string_view name) {
    return (std::filesystem::temp_directory_path() /
            ("quillon-fuzz-" + std::to_string(::getpid()) + "-" + std::string(name)))
        .string();
}

inline void writeScratch(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace quillon::fuzz
