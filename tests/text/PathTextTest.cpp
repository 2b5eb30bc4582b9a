/*
 * Checks two path helpers and a file-name builder. pathToGbkExactly turns a UTF-8 path into GBK
 * bytes and reports whether every character had a GBK form; pathToGbk returns that same text with
 * no report. gbkFileName turns a GBK title into a file name by dropping separators, control bytes
 * and bytes that are no GBK. It also cuts a long title so the name's UTF-8 form stays within 255
 * bytes. The tests check each name by converting it to UTF-8 and back.
 */
#include "text/PathText.h"

#include "text/TextCodec.h"

#include <gtest/gtest.h>
#include <string>

namespace quillon::text {
namespace {

const std::string kNotInGbk = "\xED\x95\x9C"; // 한

TEST(PathText, OnlyAPathGbkCanSpellConvertsExactly) {
    std::string gbkPath;
    EXPECT_TRUE(pathToGbkExactly("/home/" + std::string("淘宝") + "/items", gbkPath));
    EXPECT_EQ(gbkPath, "/home/" + gbk("淘宝") + "/items");
    // The false result still refills gbkPath, with one '?' standing for the three-byte character,
    // so the check below sees this call's output and not the previous one.
    EXPECT_FALSE(pathToGbkExactly("/home/" + kNotInGbk + "/items", gbkPath));
    EXPECT_EQ(gbkPath, "/home/?/items") << "the log line's form";
    EXPECT_FALSE(pathToGbkExactly("/home/\xFF/items", gbkPath)) << "bytes that are not UTF-8";
    // pathToGbk gives the same substituted text that pathToGbkExactly leaves behind on failure,
    // without saying whether anything was lost.
    EXPECT_EQ(pathToGbk("/" + kNotInGbk + std::string("数据.csv")), "/?" + gbk("数据.csv"));
}

// A file name from a GBK title: whatever the title holds, the name is valid
// UTF-8 on disk, and its GBK form converts to exactly that name.
TEST(PathText, FileNamesFromGbkAreValidOnDisk) {
    struct Case {
        const char* what;
        std::string title;
        std::string name;
    } const cases[] = {
        {"plain", gbk("女包 新款"), gbk("女包 新款")},
        {"separators and control bytes", gbk("女包/单肩\\新款\t\x01"), gbk("女包单肩新款")},
        {"a trail byte that is a backslash", "\x95\x5C", "\x95\x5C"},
        {"only what is removed", "/\\\r\n", ""},
        {"a lone lead byte at the end", gbk("包") + "\x81", gbk("包")},
        {"bytes that are no GBK", "\xFF" + gbk("包") + "\x80\x7F" + "a", gbk("包") + "\x80" + "a"},
    };
    // Each case is checked twice: the name itself, then a round trip from UTF-8 back through
    // pathToGbkExactly. The round trip must succeed and give the same bytes, so no kept byte may
    // lack a GBK form.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = gbkFileName(c.title);
        EXPECT_EQ(name, c.name);
        std::string back;
        EXPECT_TRUE(pathToGbkExactly(gbkToUtf8(name), back));
        EXPECT_EQ(back, name);
    }
}

TEST(PathText, LongTitlesAreCutToAFileNameBetweenCharacters) {
    std::string title;
    for (int i = 0; i < 200; ++i)
        title += gbk("包");
    // One ASCII byte and 200 two-byte characters. In UTF-8 each of these characters takes three
    // bytes, so 1 + 84 × 3 = 253 fits within 255 and an 85th character would make 256.
    const std::string name = gbkFileName("a" + title);
    const std::string onDisk = gbkToUtf8(name);
    EXPECT_LE(onDisk.size(), 255u);
    EXPECT_GT(onDisk.size(), 252u);
    // The name is a plain prefix of the title: characters are dropped only from the end, never
    // replaced or reordered.
    EXPECT_EQ(name, "a" + title.substr(0, name.size() - 1));
    EXPECT_EQ((name.size() - 1) % 2, 0u) << "never inside a character";
}

} // namespace
} // namespace quillon::text
