/*
 * Both routines build one transfer and run it through detail::perform. plainDownload keeps only
 * the body of plainDownloadWithReason's result, so it cannot tell an error page from a good
 * answer.
 */
#include "net/PlainDownload.h"

#include "net/CurlSession.h"
#include "net/HttpClient.h"
#include "text/GbkText.h"

#include <chrono>

namespace quillon::net {

std::string plainDownload(std::string_view address, const std::atomic<bool>* cancel,
                          const DownloadLimits& limits, const Endpoints* endpoints) {
    return plainDownloadWithReason(address, cancel, limits, endpoints).body;
}

FetchResult plainDownloadWithReason(std::string_view address, const std::atomic<bool>* cancel,
                                    const DownloadLimits& limits, const Endpoints* endpoints) {
    detail::TransferRequest request;
    // Only blanks are escaped; every other byte of the address goes out as it is.
    request.url = text::replaceAll(address, " ", "%20");
    request.userAgent = std::string(HttpClient::kUserAgent);
    // Unlike HttpClient, https is allowed here.
    request.protocols = "http,https";
    request.cookies = detail::CookieStore::Shared;
    // The limits are copied as given; zero is not replaced by a default here.
    request.connectTimeout = std::chrono::seconds(limits.connectSeconds);
    request.stallSeconds = limits.stallSeconds;
    request.totalTimeout = std::chrono::seconds(limits.totalSeconds);
    request.maxBodyBytes = limits.maxBodyBytes;
    request.cancel = cancel;
    request.endpoints = endpoints;
    return detail::toFetchResult(detail::perform(request));
}

} // namespace quillon::net
