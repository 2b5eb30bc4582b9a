/*
 * Maps each FetchFailure to a short GBK log text built by text::gbk from a literal; None maps to
 * the empty text.
 */
#include "net/FetchResult.h"

#include "text/TextCodec.h"

namespace quillon::net {

std::string failureText(FetchFailure failure) {
    switch (failure) {
    case FetchFailure::None:
        return {};
    case FetchFailure::InvalidRequest:
        return text::gbk("请求地址无效");
    case FetchFailure::TimedOut:
        return text::gbk("应答超时");
    case FetchFailure::ConnectionFailed:
        return text::gbk("连接被拒绝或关闭");
    case FetchFailure::Incomplete:
        return text::gbk("应答不完整");
    case FetchFailure::TooLarge:
        return text::gbk("应答过大");
    case FetchFailure::BadStatus:
        return text::gbk("应答状态错误");
    case FetchFailure::Malformed:
        return text::gbk("应答格式错误");
    case FetchFailure::Stopped:
        return text::gbk("已停止");
    }
    // Reached only by a value outside the enumerators, such as one cast from an int, which gets
    // the same empty text as None.
    return {};
}

} // namespace quillon::net
