#include "net/HttpClient.h"

#include "net/CurlSession.h"
#include "text/GbkText.h"
#include "text/Trim.h"

#include <chrono>
#include <utility>
#include <vector>

namespace quillon::net {

namespace {

constexpr int kDefaultTimeoutSeconds = 90;
constexpr std::size_t kHeaderBufferBytes = 2048;
constexpr std::string_view kHttpPrefix = "http://";
constexpr std::string_view kDefaultAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";

// Where the host begins: after the first "http://", else at the start.
std::size_t hostStart(std::string_view address) {
    const auto prefix = address.find(kHttpPrefix);
    return prefix == std::string_view::npos ? 0 : prefix + kHttpPrefix.size();
}

// Only plain DNS names and IPv4 numbers: anything else ("user@host", blanks,
// GBK bytes) would be read by libcurl as more than a host.
bool plainHost(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    for (const char c : host) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The header block split into lines for libcurl; a bare LF also ends a line
// so that no line carries a break into the request.
std::vector<std::string> headerLines(std::string_view block) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < block.size()) {
        auto end = block.find('\n', start);
        if (end == std::string_view::npos) {
            end = block.size();
        }
        std::string_view line = block.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            lines.emplace_back(line);
        }
    }
    return lines;
}

} // namespace

std::string hostOf(std::string_view address, HostPort port) {
    std::string_view host = address.substr(hostStart(address));
    host = host.substr(0, host.find('/'));
    if (port == HostPort::Drop) {
        host = host.substr(0, host.find(':'));
    }
    return text::lowerAscii(host);
}

int portOf(std::string_view address) {
    const std::string host = hostOf(address, HostPort::Keep);
    const auto colon = host.find(':');
    if (colon == std::string::npos) {
        return 80;
    }
    int port = 0;
    for (std::size_t i = colon + 1; i < host.size() && host[i] >= '0' && host[i] <= '9'; ++i) {
        port = port * 10 + (host[i] - '0');
        if (port > 65535) {
            return 0; // no such port: the exchange refuses it
        }
    }
    return port;
}

std::string pathOf(std::string_view address) {
    const auto slash = address.find('/', hostStart(address));
    return slash == std::string_view::npos ? std::string("/") : std::string(address.substr(slash));
}

std::string HttpClient::fetch(std::string_view address, const HttpOptions& options) {
    return fetchWithReason(address, options).body;
}

namespace {

// The header lines of a call: the caller's own, then the defaults it did not
// give, then what a form body needs.
std::vector<std::string> requestHeaders(std::string_view address, const HttpOptions& options,
                                        bool post) {
    std::string block = options.extraHeaders;
    if (!text::containsTextNoCase(block, "Accept: ")) {
        block += kDefaultAccept;
    }
    if (!text::containsTextNoCase(block, "Referer: ")) {
        block += "Referer: ";
        block += address;
        block += "\r\n";
    }
    if (!text::containsTextNoCase(block, "Accept-Language: ")) {
        block += "Accept-Language: zh-cn\r\n";
    }
    if (post) {
        if (!options.body.empty()) {
            if (!text::containsTextNoCase(block, "Content-Type: ")) {
                block += "Content-Type: application/x-www-form-urlencoded\r\n";
            }
            block += "Content-Length: " + std::to_string(options.body.size()) + "\r\n";
        } else {
            // An empty form goes out with neither line; keep libcurl's own away too.
            if (!text::containsTextNoCase(block, "Content-Type:")) {
                block += "Content-Type:\r\n";
            }
            if (!text::containsTextNoCase(block, "Content-Length:")) {
                block += "Content-Length:\r\n";
            }
        }
    }
    std::vector<std::string> lines = headerLines(block);
    // libcurl would otherwise hold a large body back for a "100 Continue".
    lines.emplace_back("Expect:");
    if (!text::trim(options.cookies).empty()) {
        lines.push_back("Cookie: " + options.cookies);
    }
    return lines;
}

// The transfer for a checked address: target, credentials, headers, cookie
// store and limits.
detail::TransferRequest transferFor(std::string_view address, const std::string& host, int port,
                                    const HttpOptions& options, bool post) {
    detail::TransferRequest request;
    // Only blanks are escaped; every other byte of the target goes out as is.
    request.url = "http://" + host + ":" + std::to_string(port) +
                  text::replaceAll(pathOf(address), " ", "%20");
    request.method = options.method;
    request.userAgent = std::string(HttpClient::kUserAgent);
    request.protocols = "http";
    if (!text::removeBlanks(options.proxy).empty()) {
        request.proxy = text::trim(options.proxy);
    }
    if (!text::removeBlanks(options.userName).empty()) {
        request.userName = options.userName;
    }
    if (!text::removeBlanks(options.password).empty()) {
        request.password = options.password;
    }
    if (post) {
        request.sendBody = true;
        request.body = options.body;
    }
    request.headers = requestHeaders(address, options, post);
    const bool ownCookies = !text::trim(options.cookies).empty();
    request.cookies = ownCookies && !options.rememberCookies ? detail::CookieStore::None
                                                             : detail::CookieStore::Shared;

    const int seconds =
        options.timeoutSeconds > 0 ? options.timeoutSeconds : kDefaultTimeoutSeconds;
    request.totalTimeout = std::chrono::seconds(seconds);
    request.maxBodyBytes = options.maxBodyBytes;
    request.maxHeaderBytes = kHeaderBufferBytes;
    request.cancel = options.cancel;
    request.keepResponsive = options.keepResponsive;
    request.endpoints = options.endpoints;
    return request;
}

} // namespace

FetchResult HttpClient::fetchWithReason(std::string_view address, const HttpOptions& options) {
    const FetchResult refused{.failure = FetchFailure::InvalidRequest};
    const std::string verb = text::upperAscii(options.method);
    const bool post = verb == "POST";
    if (!verb.empty() && verb != "GET" && !post) {
        return refused;
    }
    const std::string host = hostOf(address);
    const int port = portOf(address);
    if (!plainHost(host) || port == 0) {
        return refused;
    }

    detail::TransferResult result =
        detail::perform(transferFor(address, host, port, options, post));
    if (result.ok) {
        if (options.cookiesOut != nullptr) {
            std::string collected;
            detail::collectCookies(result.headerBlock, "Set-Cookie:", collected);
            *options.cookiesOut = std::move(collected);
        }
        if (options.headersOut != nullptr) {
            *options.headersOut = std::move(result.headerBlock);
        }
    }
    return detail::toFetchResult(std::move(result));
}

void HttpClient::clearSharedCookies() {
    detail::clearSharedCookieStore();
}

} // namespace quillon::net
