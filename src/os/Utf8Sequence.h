#pragma once

#include <cstddef>
#include <string_view>

namespace quillon::os {

// How many bytes the UTF-8 sequence starting with `lead` spans: 1 for ASCII,
// 2 to 4 for a lead byte, 0 for a byte no well-formed sequence starts with
// (a continuation byte, or a lead used only by overlong forms or by values
// past U+10FFFF).
std::size_t utf8SequenceLength(unsigned char lead);

// Whether `text` is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, surrogates or values past U+10FFFF, no character cut off
// at the end. ASCII runs are skipped eight bytes at a time. Any thread.
bool isValidUtf8(std::string_view text);

} // namespace quillon::os
