#pragma once

// A strict reader of comma-separated text after RFC 4180, byte for byte (GBK
// text passes through untouched): records end in CRLF, a field is either
// bare (no comma, quote, CR or LF) or quoted with its quotes doubled.
// Anything else is refused, so a row that would shift columns in a lenient
// reader fails here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::support {

using CsvRecord = std::vector<std::string>;

inline std::optional<std::vector<CsvRecord>> readCsvRecords(std::string_view text) {
    std::vector<CsvRecord> records;
    std::size_t pos = 0;
    while (pos < text.size()) {
        CsvRecord record;
        for (;;) {
            std::string field;
            if (pos < text.size() && text[pos] == '"') {
                ++pos;
                for (;;) {
                    if (pos >= text.size())
                        return std::nullopt; // quote never closed
                    if (text[pos] == '"') {
                        if (pos + 1 < text.size() && text[pos + 1] == '"') {
                            field += '"';
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    field += text[pos++];
                }
            } else {
                while (pos < text.size() && text[pos] != ',' && text[pos] != '\r' &&
                       text[pos] != '\n') {
                    if (text[pos] == '"')
                        return std::nullopt; // a quote inside a bare field
                    field += text[pos++];
                }
            }
            record.push_back(std::move(field));
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                continue;
            }
            if (text.substr(pos, 2) == "\r\n") {
                pos += 2;
                break;
            }
            return std::nullopt; // a lone CR or LF, text after a closing quote, or no CRLF
        }
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace quillon::support
