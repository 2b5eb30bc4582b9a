#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillon::sim {

// A command-line value cut at ":" into at most `parts` fields; the last field
// keeps any further colons ("host:8080" stays whole as a last field).
inline std::vector<std::string> colonFields(const std::string& text, std::size_t parts) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (out.size() + 1 < parts) {
        const std::size_t colon = text.find(':', start);
        if (colon == std::string::npos) {
            break;
        }
        out.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

} // namespace quillon::sim
