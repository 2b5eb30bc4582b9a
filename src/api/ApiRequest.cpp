/*
 * Builds signed open-platform GET addresses. forItem fills an ApiCall for taobao.item.get and
 * passes it to build, which appends the common parameters, sorts all pairs by key and drops those
 * with an empty key or value. build then signs the joined pairs with MD5 between two copies of the
 * secret. The query and the signature string are filled from the same sorted list in one loop, so
 * they name the same pairs in the same order. Each call builds its own list.
 */
#include "api/ApiRequest.h"

#include <cstdio>
#include <utility>

#include "text/Md5.h"

namespace quillon::api {
namespace {

// Used by the sort in build: "app_key", "format", "method" and "num_iid" end up in that order
// because 'a' < 'f' < 'm' < 'n' as unsigned bytes.
bool keyLess(const std::string& a, const std::string& b) {
    // Unsigned byte order; a key sorts before a longer key that begins with it.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

} // namespace

std::string ApiRequest::forItem(std::string_view itemId, std::string_view appKey,
                                std::string_view appSecret, std::string_view gateway) {
    // The clock is read once here, so the timestamp that is sent is the one that is signed.
    return forItem(itemId, appKey, appSecret, text::LocalTime::now(), gateway);
}

std::string ApiRequest::forItem(std::string_view itemId, std::string_view appKey,
                                std::string_view appSecret, const text::LocalTime& when,
                                std::string_view gateway) {
    ApiCall call;
    call.appKey = appKey;
    call.appSecret = appSecret;
    call.format = "xml";
    call.signMethod = "md5";
    call.method = "taobao.item.get";
    call.parameters = {{"fields", std::string(kItemFields)}, {"num_iid", std::string(itemId)}};
    return build(call, when, gateway);
}

std::string ApiRequest::build(const ApiCall& call, const text::LocalTime& when,
                              std::string_view gateway) {
    // Without a key or secret there is nothing to sign with, so the result is an empty string
    // rather than an address.
    if (call.appKey.empty() || call.appSecret.empty())
        return {};

    std::vector<ApiParameter> pairs = call.parameters;
    pairs.push_back({"app_key", call.appKey});
    pairs.push_back({"format", call.format.empty() ? "xml" : call.format});
    pairs.push_back({"sign_method", call.signMethod.empty() ? "md5" : call.signMethod});
    pairs.push_back({"v", "2.0"});
    pairs.push_back({"method", call.method});
    // An empty session, the default, is pushed anyway and then removed with the other empty values
    // below, so it appears in neither the query nor the signature.
    pairs.push_back({"session", call.session});
    pairs.push_back({"timestamp", timestampText(when)});

    // Exchange sort: each position takes the smallest key of the rest.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        for (std::size_t j = i + 1; j < pairs.size(); ++j) {
            if (keyLess(pairs[j].key, pairs[i].key))
                std::swap(pairs[i], pairs[j]);
        }
    }
    // This loop walks backwards so that erasing an element never skips the one after it. Removing
    // after sorting keeps the remaining pairs in order.
    for (std::size_t i = pairs.size(); i-- > 0;) {
        if (pairs[i].key.empty() || pairs[i].value.empty())
            pairs.erase(pairs.begin() + i);
    }

    // The signature input is the secret, then each key directly followed by its value with no
    // separators, then the secret again: keys a=1 and b=2 with secret S sign "Sa1b2S".
    std::string signBase = call.appSecret;
    std::string query;
    for (const ApiParameter& pair : pairs) {
        signBase += pair.key;
        signBase += pair.value;
        if (!query.empty())
            query += '&';
        query += pair.key;
        query += '=';
        query += pair.value;
    }
    signBase += call.appSecret;

    std::string address = "http://";
    address += gateway;
    address += "/router/rest?";
    address += query;
    address += "&sign=";
    // The sign pair is added after the others, so it takes no part in the sort or in its own
    // signature.
    address += text::md5UpperHex(signBase);
    return address;
}

std::string ApiRequest::timestampText(const text::LocalTime& when) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d %02d:%02d:%02d", when.year, when.month,
                  when.day, when.hour, when.minute, when.second);
    return buffer;
}

} // namespace quillon::api
