/*
 * Splits a query at "&" and the first "=" in one pass. When asked, it percent-decodes the key and
 * the value separately after the split, so an encoded "&" or "=" inside a value does not split it.
 */
#include "QueryText.h"

#include "text/PercentEncode.h"

namespace quillon::sim {

QueryText::QueryText(std::string_view query, bool decode) {
    std::size_t start = 0;
    // The `<=` lets the piece after the last "&" be read. For "a=1&", the piece "a=1" is kept, the
    // empty piece is skipped, and start becomes 5, which ends the loop.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        const std::string_view piece = query.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) {
            continue;
        }
        const std::size_t equals = piece.find('=');
        std::string key(piece.substr(0, equals));
        // A piece with no "=" becomes a key with an empty value: "flag" yields ("flag", "").
        std::string value(equals == std::string_view::npos ? std::string_view{}
                                                           : piece.substr(equals + 1));
        if (decode) {
            key = text::percentDecode(key);
            value = text::percentDecode(value);
        }
        m_pairs.emplace_back(std::move(key), std::move(value));
    }
}

std::optional<std::string> QueryText::value(std::string_view key) const {
    for (const auto& [k, v] : m_pairs) {
        if (k == key) {
            return v;
        }
    }
    return std::nullopt;
}

} // namespace quillon::sim
