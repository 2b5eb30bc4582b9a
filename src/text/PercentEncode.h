#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon::text {

// Every byte written as "%" and two upper-case hexadecimal digits.
std::string percentEncode(std::string_view bytes);

// Every "%" with two hexadecimal digits (either case) after it as the byte
// they name; a "%" without them, and "+", stay as they are.
std::string percentDecode(std::string_view text);

// `text` with every double-byte character that `characters` lists written
// as percentEncode of its two bytes; the rest, and listed texts of another
// length, stay as they are. Searches stand on character boundaries, as
// replaceAll does. One pass over the text, however many characters are
// listed, so it gives what replacing them one after another with replaceAll
// gives without its cost.
std::string percentEncodeCharacters(std::string_view text,
                                    const std::vector<std::string>& characters);

} // namespace quillon::text
