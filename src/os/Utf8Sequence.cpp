/*
 * Checks UTF-8 byte by byte, skipping ASCII runs with a word-wide test of the top bits and
 * decoding each longer sequence to reject overlong forms, surrogates and values past U+10FFFF.
 */
#include "os/Utf8Sequence.h"

#include <cstdint>
#include <cstring>

namespace quillon::os {

std::size_t asciiRunEnd(std::string_view text, std::size_t from) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = from < size ? from : size;
    // Eight bytes are tested at once: any high bit in the word means a non-ASCII byte, which the
    // byte loop below then finds.
    while (size - i >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        if ((word & 0x8080808080808080ull) != 0)
            break;
        i += 8;
    }
    while (i < size && bytes[i] < 0x80)
        ++i;
    return i;
}

bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            i = asciiRunEnd(text, i);
            continue;
        }
        const std::size_t length = utf8SequenceLength(c);
        if (length == 0 || size - i < length)
            return false;
        // A lead byte of an n-byte sequence carries 7 - n bits of the value.
        std::uint32_t cp = c & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0u) != 0x80u)
                return false;
            cp = (cp << 6) | (bytes[i + k] & 0x3Fu);
        }
        // Two-byte overlong forms are already refused, since leads C0 and C1 have length 0.
        if (length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
            return false;
        if (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace quillon::os
