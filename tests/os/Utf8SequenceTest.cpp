#include "os/Utf8Sequence.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>

namespace quillon::os {
namespace {

// Worked out from the code points rather than from byte ranges: the length
// of a byte is that of the shortest-form encodings it leads, 0 if it leads
// none (continuation bytes, and leads only overlong forms or values past
// U+10FFFF would use).
TEST(Utf8Sequence, LengthOfEveryByteIsThatOfTheEncodingsItLeads) {
    std::array<std::size_t, 256> expected{};
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp < 0x80)
            expected[cp] = 1;
        else if (cp < 0x800)
            expected[0xC0 | (cp >> 6)] = 2;
        else if (cp < 0x10000)
            expected[0xE0 | (cp >> 12)] = 3;
        else
            expected[0xF0 | (cp >> 18)] = 4;
    }
    for (std::size_t byte = 0; byte < expected.size(); ++byte)
        EXPECT_EQ(utf8SequenceLength(static_cast<unsigned char>(byte)), expected[byte]) << byte;
}

} // namespace
} // namespace quillon::os
