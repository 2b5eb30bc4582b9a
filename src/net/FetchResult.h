#pragma once

#include <string>

namespace quillon::net {

// Why an HTTP routine gave no answer.
enum class FetchFailure {
    None,
    InvalidRequest,   // refused before sending: bad address, method or scheme
    TimedOut,         // the time-out ran out
    ConnectionFailed, // no connection, or it was refused or closed before any answer
    Incomplete,       // the answer was cut short
    TooLarge,         // the answer went over the size limit
    BadStatus,        // a complete answer whose final status is not 2xx
    Malformed,        // the bytes that came back are no HTTP answer
    Stopped,          // cancelled by the caller
};

// The outcome of one exchange. The body is empty on every failure except
// BadStatus, which keeps the error page the string-returning routines hand on.
struct FetchResult {
    std::string body{};
    FetchFailure failure = FetchFailure::None;
    // The final status code; 0 when no status line arrived.
    int status = 0;

    bool ok() const { return failure == FetchFailure::None; }
};

// A short GBK text naming the failure for log lines ("" for None). The texts
// name no party, so a caller can put "网关" or "图片" in front.
std::string failureText(FetchFailure failure);

} // namespace quillon::net
