/*
 * Turns bytes into "%XX" escapes and back, and escapes chosen double-byte GBK characters only.
 * percentEncodeCharacters puts the listed characters into a 65536-bit set keyed by their lead and
 * trail bytes. It then walks the text one character at a time, so each character costs one set
 * lookup.
 */
#include "text/PercentEncode.h"

#include "text/GbkText.h"

#include <bitset>
#include <memory>

namespace quillon::text {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void appendEncoded(std::string& out, char c) {
    const auto byte = static_cast<unsigned char>(c);
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The lead byte forms the high eight bits and the trail byte the low eight. For example, 0xB0 0xA1
// gives index 0xB0A1.
std::size_t pairIndex(char lead, char trail) {
    return (std::size_t{static_cast<unsigned char>(lead)} << 8) | static_cast<unsigned char>(trail);
}

} // namespace

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must lie inside the text. A "%4" at the end, or a "%" followed by a
        // non-hex digit, is copied literally.
        const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string percentEncode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes)
        appendEncoded(out, c);
    return out;
}

std::string percentEncodeCharacters(std::string_view text,
                                    const std::vector<std::string>& characters) {
    // The set holds 65536 bits (8 KiB), one for every lead/trail pair, and is kept on the heap.
    auto listed = std::make_unique<std::bitset<65536>>();
    bool any = false;
    for (const std::string& character : characters) {
        // Entries that are not exactly one double-byte character are ignored.
        if (character.size() == 2 && charLengthAt(character, 0) == 2) {
            listed->set(pairIndex(character[0], character[1]));
            any = true;
        }
    }
    // When nothing usable is listed, the text is returned without walking it.
    if (!any)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = charLengthAt(text, pos);
        // Stepping by charLengthAt means a trail byte followed by the next lead byte is never read
        // as a pair.
        if (length == 2 && listed->test(pairIndex(text[pos], text[pos + 1]))) {
            appendEncoded(out, text[pos]);
            appendEncoded(out, text[pos + 1]);
        } else {
            out.append(text.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

} // namespace quillon::text
