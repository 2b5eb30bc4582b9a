/*
 * Parses an INI-style endpoints file into an Endpoints value and finds the CONNECT_TO rule for a
 * request. loadFile splits the text into lines and tracks the current section. Lines in connect_to
 * go through parseRule, and one bad line fails the whole load. In endpoints, four known keys
 * overwrite their defaults. connectRuleFor then scans the parsed rules in file order.
 */
#include "net/Endpoints.h"

#include <charconv>
#include <utility>

#include "os/FileSystem.h"

namespace quillon::net {

namespace {

// Strips only spaces and tabs at both ends, so "  a b\t" gives "a b"; an empty or all-blank view
// gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // The search cannot fail, since a non-blank character was found above.
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Section and key names are ASCII; GBK trail bytes never reach here.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// A decimal port in 1..65535; 0 when the text is anything else.
int parsePort(std::string_view text) {
    int port = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, port);
    // A non-digit start or a leading '+' sets ec, trailing text such as "80x" leaves ptr short of
    // end, and a number too large for int sets ec, so each of these gives 0.
    if (text.empty() || ec != std::errc{} || ptr != end || port < 1 || port > 65535) {
        return 0;
    }
    return port;
}

// "HOST[:PORT]=ADDR:PORT"; the reason is left in `why` when it is not.
std::optional<ConnectRule> parseRule(std::string_view key, std::string_view value,
                                     std::string& why) {
    ConnectRule rule;
    // The last colon splits the key, so "Example.COM:8080" gives host "example.com" and port 8080.
    const auto keyColon = key.rfind(':');
    if (key == "*") {
        rule.host = "*";
    } else if (keyColon == std::string_view::npos) {
        // Without a colon the port keeps ConnectRule's default of 80.
        rule.host = lowered(key);
    } else {
        rule.host = lowered(trimmed(key.substr(0, keyColon)));
        rule.port = parsePort(trimmed(key.substr(keyColon + 1)));
        if (rule.port == 0) {
            why = "bad port in host \"" + std::string(key) + "\"";
            return std::nullopt;
        }
    }
    // A key such as ":80" reaches here with an empty host.
    if (rule.host.empty()) {
        why = "empty host";
        return std::nullopt;
    }
    const auto valueColon = value.rfind(':');
    if (valueColon == std::string_view::npos) {
        why = "target \"" + std::string(value) + "\" needs ADDR:PORT";
        return std::nullopt;
    }
    rule.address = std::string(trimmed(value.substr(0, valueColon)));
    rule.targetPort = parsePort(trimmed(value.substr(valueColon + 1)));
    if (rule.address.empty() || rule.targetPort == 0) {
        why = "target \"" + std::string(value) + "\" needs ADDR:PORT";
        return std::nullopt;
    }
    return rule;
}

} // namespace

std::optional<Endpoints> Endpoints::loadFile(const std::string& path, std::string* error) {
    // The reason is stored only when the caller passed somewhere to put it.
    const auto fail = [error](std::string reason) -> std::optional<Endpoints> {
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return std::nullopt;
    };

    std::string content;
    if (const int code = os::readFile(path, content); code != 0) {
        return fail("cannot read " + path + ": " + os::systemReason(code));
    }

    Endpoints result;
    std::string section;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    if (content.starts_with("\xEF\xBB\xBF")) {
        start = 3; // an editor's byte-order mark
    }
    // The `<=` lets a final line without '\n' be read. For "a\n" (size 2) the second pass reads an
    // empty line at 2, then start becomes 3 and the loop ends.
    while (start <= content.size()) {
        auto end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string_view line(content.data() + start, end - start);
        start = end + 1;
        // Every physical line is counted, blank and comment lines included, so reported numbers
        // match an editor's.
        ++lineNumber;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        line = trimmed(line);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        // Section names are trimmed and lowered, so "[ Connect_To ]" selects connect_to.
        if (line.front() == '[' && line.back() == ']') {
            section = lowered(trimmed(line.substr(1, line.size() - 2)));
            continue;
        }
        const auto equals = line.find('=');
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (section == "connect_to") {
            if (equals == std::string_view::npos) {
                return fail(where + "expected HOST[:PORT]=ADDR:PORT");
            }
            std::string why;
            auto rule =
                parseRule(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)), why);
            if (!rule) {
                return fail(where + why);
            }
            // Rules keep file order and duplicates are all kept; connectRuleFor returns the first
            // match.
            result.connectTo.push_back(std::move(*rule));
            continue;
        }
        // Lines before any section header have an empty section and are skipped here.
        if (section != "endpoints" || equals == std::string_view::npos) {
            continue; // other sections and stray text are not ours
        }
        const std::string key = lowered(trimmed(line.substr(0, equals)));
        const std::string value(trimmed(line.substr(equals + 1)));
        // An empty value keeps the default.
        if (value.empty()) {
            continue;
        }
        // Unknown keys are ignored, and for a repeated key the last value wins.
        if (key == "gateway") {
            result.gateway = value;
        } else if (key == "item_host") {
            result.itemHost = value;
        } else if (key == "detail_host") {
            result.detailHost = value;
        } else if (key == "config") {
            result.configBase = value;
        }
    }
    return result;
}

const ConnectRule* Endpoints::connectRuleFor(std::string_view host, int port) const {
    // Rule hosts were lowered when parsed, so lowering the request host makes the match
    // case-blind. Ports compare exactly, so a request on 80 matches a rule written without a port.
    const std::string wanted = lowered(host);
    const ConnectRule* wildcard = nullptr;
    for (const ConnectRule& rule : connectTo) {
        // Only the first "*" is remembered, and the scan goes on because a later exact rule still
        // wins. With rules [*, a:80], a request for a:80 returns the second rule.
        if (rule.host == "*") {
            if (wildcard == nullptr) {
                wildcard = &rule;
            }
        } else if (rule.host == wanted && rule.port == port) {
            return &rule;
        }
    }
    // nullptr when there is neither an exact rule nor a wildcard.
    return wildcard;
}

} // namespace quillon::net
