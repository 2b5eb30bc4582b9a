#pragma once

#include <string_view>

namespace quillon::text {

// Whether `text` is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, surrogates or values past U+10FFFF, no character cut off
// at the end. ASCII runs are skipped eight bytes at a time. Any thread.
bool isValidUtf8(std::string_view text);

} // namespace quillon::text
