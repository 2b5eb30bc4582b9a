#pragma once

#include <cstddef>
#include <string_view>

namespace quillon::os {

// How many bytes the UTF-8 sequence starting with `lead` spans: 1 for ASCII,
// 2 to 4 for a lead byte, 0 for a byte no well-formed sequence starts with
// (a continuation byte, or a lead used only by overlong forms or by values
// past U+10FFFF). Inline: converters ask it once a character.
constexpr std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The index of the first byte at or after `from` that is not ASCII
// (text.size() when there is none), eight bytes at a time: ASCII reads the
// same in UTF-8 and GBK, and most of an answer is ASCII.
std::size_t asciiRunEnd(std::string_view text, std::size_t from);

// Whether `text` is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, surrogates or values past U+10FFFF, no character cut off
// at the end. ASCII runs are skipped eight bytes at a time. Any thread.
bool isValidUtf8(std::string_view text);

} // namespace quillon::os
