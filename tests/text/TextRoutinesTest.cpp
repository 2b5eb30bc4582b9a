/*
 * Tests the GBK-aware text routines. GBK and UTF-8 conversion is checked against iconv's CP936
 * tables over every double-byte pair and every BMP code point. Searches and replacements are
 * checked against a byte walk from the start that marks character boundaries, on random text with
 * fixed seeds so any failure repeats. Trimming, marker cuts, number parsing, formatting and
 * rounding, MD5, percent encoding, Unix stamps and UTF-8 validation are checked on tables of
 * cases.
 */
#include <gtest/gtest.h>

#include <iconv.h>
#include <random>
#include <string>
#include <vector>

#include "text/GbkText.h"
#include "text/LocalTime.h"
#include "text/Markers.h"
#include "text/Md5.h"
#include "text/Number.h"
#include "text/PercentEncode.h"
#include "text/TextCodec.h"
#include "text/Trim.h"
#include "text/Utf8.h"

using namespace quillon::text;

namespace {

// GBK bytes of a few characters used below.
const std::string kZhong = "\xD6\xD0";              // 中
const std::string kWen = "\xCE\xC4";                // 文
const std::string kBiao = "\x81\x5C";               // 乗 (CP936 81 5C): its trail byte is "\"
const std::string kQuoteWord = "#\xD2\xFD\xBA\xC5"; // #引号

// The first nine UTF-8 bytes are six for the two characters and then "abc". The full round trip
// must give back every GBK byte, including the character whose trail byte is a backslash.
TEST(TextCodec, RoundTripsChineseText) {
    const std::string gbk = kZhong + kWen + "abc" + kBiao;
    const std::string utf8 = gbkToUtf8(gbk);
    EXPECT_EQ(utf8.substr(0, 9), "\xE4\xB8\xAD\xE6\x96\x87"
                                 "abc");
    EXPECT_EQ(utf8ToGbk(utf8), gbk);
}

TEST(TextCodec, ReplacesWhatCannotBeConverted) {
    struct Case {
        const char* name;
        std::string input;
        bool toGbk;
        std::string expected;
    };
    // Each refused unit becomes '?': the overlong form yields two, one per refused byte, while a
    // truncated sequence yields one. A lone GBK lead byte followed by a digit is replaced alone,
    // since a digit lies outside the trail range 0x40–0xFE.
    const Case cases[] = {
        {"emoji has no GBK form",
         "a\xF0\x9F\x98\x80"
         "b",
         true, "a?b"},
        {"stray continuation byte",
         "a\x80"
         "b",
         true, "a?b"},
        {"truncated UTF-8 at the end", "ab\xE4\xB8", true, "ab?"},
        {"truncated UTF-8 in the middle",
         "a\xE4\xB8"
         "b",
         true, "a?b"},
        {"overlong form",
         "a\xC0\xAF"
         "b",
         true, "a??b"},
        {"lone GBK lead byte at the end", "ab\xD6", false, "ab?"},
        {"GBK lead byte before a digit keeps the digit",
         "\xD6"
         "1b",
         false, "?1b"},
        {"0xFF is no GBK byte",
         "a\xFF"
         "b",
         false, "a?b"},
        {"empty", "", true, ""},
    };
    for (const Case& c : cases) {
        const std::string out = c.toGbk ? utf8ToGbk(c.input) : gbkToUtf8(c.input);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// The fast conversion must agree with iconv on every double-byte character.
TEST(TextCodec, AgreesWithIconvOnEveryDoubleByteCharacter) {
    // iconv_open takes the target first: this descriptor converts CP936 into UTF-8.
    iconv_t cd = iconv_open("UTF-8", "CP936");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int checked = 0;
    // Lead bytes 0x81–0xFE and trail bytes 0x40–0xFE without 0x7F give 126 × 190 = 23,940 pairs;
    // the final check needs more than 20,000 of them to convert.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char out[8];
            char* inPtr = in;
            char* outPtr = out;
            std::size_t inLeft = 2;
            std::size_t outLeft = sizeof out;
            // Resets the conversion state so a pair iconv refused leaves nothing behind for the
            // next pair.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
                // A pair iconv cannot convert must come out as a single '?'.
                EXPECT_EQ(gbkToUtf8(std::string(in, 2)), "?") << lead << " " << trail;
                continue;
            }
            const std::string expected(out, static_cast<std::size_t>(outPtr - out));
            // The trailing "x" shows that the converter took exactly two bytes for the pair and
            // left the next byte as it was.
            ASSERT_EQ(gbkToUtf8(std::string(in, 2) + "x"), expected + "x") << lead << " " << trail;
            ++checked;
        }
    }
    iconv_close(cd);
    EXPECT_GT(checked, 20000);
}

TEST(TextCodec, TableAgreesWithIconvOnEveryBmpCharacter) {
    // This descriptor goes the other way, UTF-8 into CP936, so utf8ToGbk is compared over every
    // code point below 0x10000.
    iconv_t cd = iconv_open("CP936", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (std::uint32_t cp = 1; cp < 0x10000; ++cp) {
        // Surrogate code points have no valid UTF-8 form, so they are skipped.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        std::string in;
        // Encodes cp by hand as one, two or three UTF-8 bytes; for example U+00E9 gives 0xC3 (0xC0
        // | 3) and 0xA9 (0x80 | 0x29).
        if (cp < 0x80) {
            in += static_cast<char>(cp);
        } else if (cp < 0x800) {
            in += static_cast<char>(0xC0 | (cp >> 6));
            in += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            in += static_cast<char>(0xE0 | (cp >> 12));
            in += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            in += static_cast<char>(0x80 | (cp & 0x3F));
        }
        char out[8];
        char* inPtr = in.data();
        char* outPtr = out;
        std::size_t inLeft = in.size();
        std::size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool converted =
            iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
        const std::string expected =
            converted ? std::string(out, static_cast<std::size_t>(outPtr - out)) : "?";
        // The surrounding "a" and "b" show the conversion neither eats nor changes a neighbouring
        // byte. A code point iconv refuses is expected as '?'.
        ASSERT_EQ(utf8ToGbk("a" + in + "b"), "a" + expected + "b") << "U+" << std::hex << cp;
    }
    iconv_close(cd);
}

// Texts of lead-range bytes with a few ASCII bytes between, where a search
// that loses track of character boundaries goes wrong.
std::string randomGbkish(std::mt19937& rng, std::size_t size) {
    // The pool mixes lead bytes with ASCII bytes that are also valid trail bytes, so a byte may
    // start a character or end one depending on what precedes it.
    const char pool[] = {'\xD6', '\xD0', '\xCE', '\xC4', '\x81', '\\', 'a', 'A', '\xFE'};
    std::string text(size, ' ');
    for (char& c : text)
        c = pool[rng() % sizeof pool];
    return text;
}

// Every boundary found by walking the whole text from its start.
std::vector<bool> boundariesOf(const std::string& text) {
    // charLengthAt gives the length of the character at pos, so stepping by it from 0 marks each
    // character's start. The end is marked too, so a needle may end there.
    std::vector<bool> boundary(text.size() + 1, false);
    for (std::size_t pos = 0; pos < text.size(); pos += charLengthAt(text, pos))
        boundary[pos] = true;
    boundary[text.size()] = true;
    return boundary;
}

TEST(GbkText, SearchesAgreeWithAWalkFromTheStart) {
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        const std::string text = randomGbkish(rng, rng() % 60);
        const std::string needle = randomGbkish(rng, 1 + rng() % 3);
        const std::vector<bool> boundary = boundariesOf(text);
        std::string replaced;
        std::size_t last = std::string::npos;
        // The reference replacement counts a hit only at a boundary and then jumps past the
        // needle, so hits never overlap and replaced text is never scanned again.
        for (std::size_t pos = 0; pos < text.size();) {
            if (boundary[pos] && text.compare(pos, needle.size(), needle) == 0) {
                last = pos;
                replaced += "#";
                pos += needle.size();
            } else {
                replaced += text[pos];
                ++pos;
            }
        }
        SCOPED_TRACE(text + " / " + needle);
        EXPECT_EQ(replaceAll(text, needle, "#"), replaced);
        EXPECT_EQ(findLastText(text, needle), last);
        const std::size_t from = rng() % (text.size() + 1);
        // Only boundary starts are checked for findText, since the reference search is defined
        // only from a character's start.
        if (boundary[from]) {
            std::size_t expected = std::string::npos;
            for (std::size_t pos = from; pos + needle.size() <= text.size(); ++pos) {
                if (boundary[pos] && text.compare(pos, needle.size(), needle) == 0) {
                    expected = pos;
                    break;
                }
            }
            EXPECT_EQ(findText(text, needle, from), expected);
        }
    }
}

TEST(GbkText, ReplacesEveryHitInALongTextOfChineseCharacters) {
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += (i % 3 == 0) ? kWen : kZhong;
    // Indices 0, 3, …, 99999 hold the replaced character, 33,334 of them, and each two-byte hit
    // becomes one byte. That is where the size drop comes from.
    const std::string replaced = replaceAll(text, kWen, "x");
    EXPECT_EQ(replaced.size(), text.size() - 33334);
    EXPECT_EQ(replaced.substr(0, 5), "x" + kZhong + kZhong);
    // The trail byte of 中 followed by the lead byte of 文 is no hit.
    EXPECT_EQ(replaceAll(text, "\xD0\xCE", "!"), text);
    // None of the text's bytes is an ASCII letter, so only the appended "A" matches "a"
    // case-insensitively.
    EXPECT_EQ(replaceAllNoCase(text + "A", "a", "b"), text + "b");
}

TEST(GbkText, SearchesNeverStartInsideADoubleByteCharacter) {
    // A byte search for "\" would hit the trail byte of kBiao.
    const std::string text = kBiao + "a\\b";
    // The bytes are 0x81, the backslash trail, "a", "\" and "b", so the first real backslash is at
    // 3.
    EXPECT_EQ(findText(text, "\\"), 3u);
    // Both backslashes here are trail bytes, so there is no hit at all.
    EXPECT_EQ(findLastText(kBiao + "x." + kBiao, "\\"), std::string::npos);
    EXPECT_EQ(findLastText(text + "\\", "\\"), 5u);
    // 中 is D6 D0; "\xD0" + "A" would match across the boundary of two characters.
    EXPECT_EQ(findText(kZhong + "A", "\xD0"
                                     "A"),
              std::string::npos);
    // Trail bytes 0x40-0x7E look like letters: no case folding inside them.
    const std::string withLetterTrail = "\x81"
                                        "A"
                                        "a"; // one character, then "a"
    // Byte 1 is the trail byte "A" and cannot match; the first match is the standalone "a" at byte
    // 2.
    EXPECT_EQ(findTextNoCase(withLetterTrail, "A"), 2u);
    EXPECT_EQ(lowerAscii(withLetterTrail + "B"), "\x81"
                                                 "Aab");
    EXPECT_EQ(upperAscii("\x81"
                         "a"
                         "b"),
              "\x81"
              "aB");
}

// Each case gives the case-sensitive and the case-insensitive result of the same replacement.
TEST(GbkText, FindsAndReplaces) {
    struct Case {
        std::string text, from, to, sensitive, insensitive;
    };
    const Case cases[] = {
        {"aXbxc", "x", "-", "aXb-c", "a-b-c"},
        {"aaaa", "aa", "a", "aa", "aa"}, // replacements are not scanned again
        {"abc", "", "z", "abc", "abc"},  // empty pattern changes nothing
        {"1,2,3", ",", "\xA3\xAC",
         "1\xA3\xAC"
         "2\xA3\xAC"
         "3",
         "1\xA3\xAC"
         "2\xA3\xAC"
         "3"},
        {kZhong + "ID=" + kWen, "id=", "#", kZhong + "ID=" + kWen, kZhong + "#" + kWen},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replaceAll(c.text, c.from, c.to), c.sensitive) << c.text;
        EXPECT_EQ(replaceAllNoCase(c.text, c.from, c.to), c.insensitive) << c.text;
    }
    // A start past the end gives npos.
    EXPECT_EQ(findText("abc", "c", 5), std::string::npos);
    EXPECT_TRUE(containsTextNoCase("<IMG src", "<img "));
    EXPECT_FALSE(containsText("<IMG src", "<img "));
}

TEST(Trim, RemovesSpacesAndFullWidthSpacesOnly) {
    struct Case {
        std::string input, both, start, end;
    };
    const std::string fw(kFullWidthSpace);
    const Case cases[] = {
        {"  a b  ", "a b", "a b  ", "  a b"},
        {fw + " a" + fw, "a", "a" + fw, fw + " a"},
        {"\ta\r\n", "\ta\r\n", "\ta\r\n", "\ta\r\n"}, // tabs and line breaks stay
        {"   ", "", "", ""},
        // "\xA1\xA1" here is the trail of one character and the lead of the next:
        // no full-width space at the end.
        {"\xB0\xA1\xA1\xA2", "\xB0\xA1\xA1\xA2", "\xB0\xA1\xA1\xA2", "\xB0\xA1\xA1\xA2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim(c.input), c.both);
        EXPECT_EQ(trimStart(c.input), c.start);
        EXPECT_EQ(trimEnd(c.input), c.end);
    }
    // Unlike trim, isBlank also counts tabs and line breaks as blank; removeBlanks drops all of
    // them anywhere in the text.
    EXPECT_TRUE(isBlank(" \t\r\n"));
    EXPECT_TRUE(isBlank(""));
    EXPECT_FALSE(isBlank(" x "));
    EXPECT_EQ(removeBlanks(" a\tb\r\nc "), "abc");
}

TEST(Markers, CutBetween) {
    struct Case {
        const char* name;
        std::string text, left, right, expected;
    };
    const Case cases[] = {
        {"item id of an item page", "var g={itemId:\"12345\",sellerId:\"9\"}", "itemId:\"", "\",",
         "12345"},
        {"ignores case", "<TITLE>shop</TITLE>", "<title>", "</title>", "shop"},
        {"#引号 stands for a double quote", "<span class=\"page-info\">1/25</span>",
         "<span class=" + kQuoteWord + "page-info" + kQuoteWord + ">", "</span>", "1/25"},
        {"right marker after the left one", "b]a[x]", "[", "]", "x"},
        {"missing left", "abc", "[", "]", ""},
        {"missing right", "a[bc", "[", "]", ""},
        {"empty piece", "a[]c", "[", "]", ""},
        {"category key", "http://s.test/search.htm?a=1&scid=77&x", "&scid=", "&", "77"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cutBetween(c.text, c.left, c.right), c.expected) << c.name;
    }
    // The last argument true turns off the case folding seen in the "ignores case" case, so the
    // upper-case pair is skipped and the lower-case one gives "y".
    EXPECT_EQ(cutBetween("<T>x</T><t>y</t>", "<t>", "</t>", 0, true), "y");
    // Starting at byte 3 skips "[a]", so the first marker pair found gives "b".
    EXPECT_EQ(cutBetween("[a][b]", "[", "]", 3), "b");
}

TEST(Markers, TextBetweenAndAfterLast) {
    struct Case {
        std::string text, left, right, expected;
    };
    const Case cases[] = {
        {"Set-Cookie: a=1; path=/", "Set-Cookie:", ";", " a=1"},
        {"a=1; path=/", "=", ";", "1"},
        {"b=; path=/", "=", ";", ""},
        {"key=value", "=", "", "value"},
        {"key=value", "", "=", "key"},
        {"no marker", "[", "]", ""},
        {"A=1", "a", "=", ""}, // case-sensitive
    };
    // textBetween matches markers exactly. An empty right marker takes the rest of the text, and
    // an empty left marker takes the text from its start.
    for (const Case& c : cases) {
        EXPECT_EQ(textBetween(c.text, c.left, c.right), c.expected) << c.text;
    }
    // afterLast gives what follows the last marker: empty when the marker is missing or ends the
    // text.
    EXPECT_EQ(afterLast("1/25", "/"), "25");
    EXPECT_EQ(afterLast("a/b/c", "/"), "c");
    EXPECT_EQ(afterLast("abc", "/"), "");
    EXPECT_EQ(afterLast("abc/", "/"), "");
}

TEST(Number, FromText) {
    struct Case {
        std::string text;
        double expected;
    };
    const Case cases[] = {
        {"12.50", 12.5},
        {"  40.00 ", 40},
        {"36.00 \xD4\xAA", 36}, // 元
        {"-3.5e2x", -350},
        {"+7", 7},
        {"1.2.3", 1.2},
        {"5e", 5},
        {".5", 0.5},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"inf", 0},
        {"0x1A", 0},
        {"\xA3\xB1\xA3\xB2\xA3\xAE\xA3\xB5", 12.5}, // full-width １２．５
        {"\xA1\xA1"
         "8",
         8}, // full-width space first
    };
    // The parse skips leading spaces and full-width spaces and reads the longest number it can:
    // "1.2.3" stops at 1.2 and "5e" drops the bare exponent. It also reads full-width digits.
    // "inf", hexadecimal and text with no digits give 0.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(numberFromText(c.text), c.expected) << c.text;
    }
}

TEST(Number, ToTextLikePercentPointThirteenG) {
    struct Case {
        double value;
        const char* expected;
    };
    // Thirteen significant digits hide the rounding error of the products, so 9.9 × 85 / 100
    // prints as 8.415. The 15-digit value switches to exponent form because its exponent 14
    // reaches the precision, keeping 1.234567890123.
    const Case cases[] = {
        {15, "15"},
        {8.415, "8.415"},
        {12.5 * 120 / 100, "15"},
        {9.9 * 85 / 100, "8.415"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.3333333333333"},
        {-0.0, "0"},
        {1e20, "1e+20"},
        {123456789012345.0, "1.234567890123e+14"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numberToText(c.value), c.expected);
    }
}

// md5Mid16 is the middle 16 hex digits of the digest: positions 8 to 23 of "900150983cd24fb0…"
// give "3cd24fb0d6963f7d".
TEST(Md5, KnownDigests) {
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Mid16("abc"), "3cd24fb0d6963f7d");
    EXPECT_EQ(md5UpperHex("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // GBK bytes are hashed as they are.
    EXPECT_NE(md5Hex(kZhong), md5Hex(gbkToUtf8(kZhong)));
}

TEST(PercentEncode, EveryByteInUpperCaseHex) {
    // Every byte is escaped, unreserved ASCII letters included, with upper-case hex digits.
    EXPECT_EQ(percentEncode(kZhong + kWen), "%D6%D0%CE%C4");
    EXPECT_EQ(percentEncode("a /"), "%61%20%2F");
    EXPECT_EQ(percentEncode(""), "");
}

TEST(PercentEncode, DecodeTakesWellFormedEscapesOnlyAndUndoesEncode) {
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"a%20b", "a b"},   {"%d6%D0", kZhong}, {"a+b", "a+b"},
        {"%", "%"},         {"%4", "%4"},       {"x%41", "xA"},
        {"%4G%41", "%4GA"}, {"%%41", "%A"},     {"%00", std::string(1, '\0')},
        {"", ""},
    };
    // Only "%" followed by two hex digits is decoded, in either case. A lone or malformed "%"
    // stays as it is, so "%%41" keeps the first "%" and decodes "%41", and "+" is not turned into
    // a space.
    for (const auto& c : cases)
        EXPECT_EQ(percentDecode(c.in), c.out) << c.in;
    const std::string bytes = kZhong + "a %/" + kWen;
    EXPECT_EQ(percentDecode(percentEncode(bytes)), bytes);
}

TEST(PercentEncode, ListedCharactersAsReplacingThemOneByOne) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        const std::string text = randomGbkish(rng, rng() % 40);
        std::vector<std::string> characters;
        for (int k = 0; k < 3; ++k)
            characters.push_back(randomGbkish(rng, 1 + rng() % 2));
        // The reference replaces each listed entry in turn, but only when it is exactly one
        // two-byte character. Single bytes and two bytes that do not form one character leave the
        // text unchanged.
        std::string expected = text;
        for (const std::string& character : characters) {
            if (character.size() == 2 && charLengthAt(character, 0) == 2)
                expected = replaceAll(expected, character, percentEncode(character));
        }
        EXPECT_EQ(percentEncodeCharacters(text, characters), expected) << text;
    }
    EXPECT_EQ(percentEncodeCharacters("a" + kZhong + "/" + kWen + kZhong, {kZhong}),
              "a%D6%D0/" + kWen + "%D6%D0");
    EXPECT_EQ(percentEncodeCharacters("abc", {}), "abc");
}

TEST(UnixStamp, LocalClockIsTakenAsUtcPlusEight) {
    struct Case {
        LocalTime when;
        const char* seconds;
        const char* millis;
    };
    // The stamp treats the given clock as UTC+8, so eight o'clock on the first day of the epoch
    // gives 0.
    const Case cases[] = {
        {{1970, 1, 1, 8, 0, 0, 0}, "0", "0"},
        {{2013, 6, 10, 8, 5, 9, 7}, "1370822709", "1370822709007"},
        {{2024, 2, 29, 23, 59, 59, 999}, "1709222399", "1709222399999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unixStampText(StampUnit::Seconds, c.when), c.seconds);
        EXPECT_EQ(unixStampText(StampUnit::Milliseconds, c.when), c.millis);
    }
    // Without a time, the current clock is used; its stamps are checked only by length.
    EXPECT_EQ(unixStampText(StampUnit::Seconds).size(), 10u);
    EXPECT_EQ(unixStampText(StampUnit::Milliseconds).size(), 13u);
}

TEST(Utf8, TellsWellFormedTextFromEveryKindOfBreak) {
    struct Case {
        std::string bytes;
        bool valid;
    } const cases[] = {
        {"", true},
        {"plain ascii, longer than eight bytes", true},
        {"\xE4\xB8\xAD\xE6\x96\x87 after sixteen ascii bytes \xF0\x9F\x98\x80", true},
        {"\xC2\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true}, // range edges
        {"\x80", false},                                        // a continuation alone
        {"abcdefgh\xC0\xAF", false},                            // overlong "/"
        {"\xE0\x80\xAF", false},                                // overlong in three bytes
        {"\xED\xA0\x80", false},                                // a surrogate
        {"\xF4\x90\x80\x80", false},                            // past U+10FFFF
        {"\xE4\xB8", false},                                    // cut off at the end
        {"\xE4\x41\xAD", false},                                // ASCII inside a character
        {std::string("a\0b", 3), true},                         // NUL is a character
        {"\xD6\xD0\xCE\xC4", false},                            // GBK, not UTF-8
    };
    for (const Case& c : cases) {
        // PrintToString shows the failing bytes escaped rather than raw.
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

TEST(Number, RoundsDecimalTextHalfUpOnItsDigits) {
    struct Case {
        const char* number;
        int decimals;
        const char* rounded;
    } const cases[] = {
        {"8.415", 2, "8.42"}, // the double lies below: rounding it would give 8.41
        {"8.414", 2, "8.41"},    {"-8.415", 2, "-8.42"}, // away from zero
        {"9.995", 2, "10"}, // a carry through every digit, trailing zeros dropped
        {"99.5", 0, "100"},      {"0.004", 2, "0"},
        {"-0.004", 2, "0"}, // no "-0"
        {"12", 3, "12"},         {"1.5e+15", 0, "1500000000000000"},
        {"2.5e-3", 3, "0.003"},  {"007.10", 2, "7.1"},
        {"inf", 2, "inf"}, // not a number: unchanged
        {"nan", 2, "nan"},       {"", 2, ""},
        {"1.2.3", 2, "1.2.3"},   {"1e", 2, "1e"},
        {"1e+999", 2, "1e+999"},
    };
    // Rounding works on the decimal digits of the text, half away from zero. Text that does not
    // parse as a finite number comes back unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(roundDecimalText(c.number, c.decimals), c.rounded)
            << c.number << " to " << c.decimals;
    }
}

} // namespace
