/*
 * Tests the INI layer PrivateProfile and the option store built on it. The first group checks read
 * and write against hand-made files: sections and keys that ignore case, trimming and quote
 * removal, only the first of duplicate sections, a length cap of 10239 bytes that never splits a
 * GBK double-byte character, line breaks inside values, garbage input and every kind of line
 * ending. The second group drives saveSettings and loadSettings through Settings and
 * SettingsValues: how stored texts map to options, the crossed replacement targets, cleaning of
 * texts the file cannot hold, and what a missing fail mode or folder does. The last group checks
 * how setSavePath and applyChosenSavePath split a data file path into folder and name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "TestFiles.h"
#include "model/PrivateProfile.h"
#include "model/Settings.h"
#include "model/SettingsFile.h"
#include "text/TextCodec.h"

using namespace quillon::model;
using namespace std::string_literals;

namespace {

const std::string kTrue = "\xD5\xE6";  // 真
const std::string kFalse = "\xBC\xD9"; // 假
const std::string kZhong = "\xD6\xD0"; // 中
const std::string kWen = "\xCE\xC4";   // 文

// A fresh folder under the system's temporary folder, removed afterwards.
using quillon::support::TempFolder;
// Short names for the shared helpers: readAll returns a file's bytes, and writeAll writes the
// given bytes as the file's content.
const auto& readAll = quillon::support::readFile;
const auto& writeAll = quillon::support::writeFile;

// ---------------------------------------------------------------------------
// The profile layer

TEST(PrivateProfile, ReadsValuesAsTheProfileFunctionsDo) {
    TempFolder folder;
    const std::string path = folder.file("p.ini");
    // The file mixes CRLF and LF line ends and ends without a break. It also holds a section name
    // whose trail byte is "]", which the parser must not take as the end of the name.
    writeAll(path, "; a comment line\r\n"
                   "[DL_PIC]\r\n"
                   "download=" +
                       kTrue +
                       "\r\n"
                       "  Fall = 2  \r\n"
                       "[pr_info]\r\n"
                       "price=\"85\"\r\n"
                       "empty=\r\n"
                       "bare\r\n"
                       "[\x81\x5D]\r\n" // 乚: its trail byte is "]"
                       "k=gbk section\r\n"
                       "[DL_PIC]\r\n"
                       "later=second section of the name\r\n"
                       "[Other]\n"
                       "key=lf only\n"
                       "last=no line break");
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"dl_pic", "DOWNLOAD", kTrue}, // sections and keys ignore case
        {"DL_PIC", "fall", "2"},       // blanks around key and value go
        {"PR_INFO", "price", "85"},    // enclosing quotes go
        {"PR_INFO", "empty", ""},
        {"PR_INFO", "bare", ""},
        {"PR_INFO", "missing", ""},
        {"NOSUCH", "download", ""},
        {"PR_INFO", "download", ""}, // a key of another section
        {"\x81\x5D", "k", "gbk section"},
        {"DL_PIC", "later", ""}, // only the first section of a name counts
        {"other", "key", "lf only"},
        {"other", "last", "no line break"},
    };
    const PrivateProfile profile(path);
    for (const Case& c : cases) {
        EXPECT_EQ(profile.read(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
    // A file that does not exist reads as empty for any key rather than as an error.
    EXPECT_EQ(PrivateProfile(folder.file("missing.ini")).read("DL_PIC", "download"), "");
}

TEST(PrivateProfile, WritesOneValueAndLeavesTheRestAsItWas) {
    TempFolder folder;
    const std::string path = folder.file("p.ini");
    writeAll(path, "; keep me\n"
                   "[First]\n"
                   "Alpha = 1\n"
                   "beta=2\n"
                   "\n"
                   "[Second]\r\n"
                   "gamma=3\r\n");
    const PrivateProfile profile(path);
    ASSERT_TRUE(profile.write("FIRST", "alpha", "one")); // replaced in place
    ASSERT_TRUE(profile.write("first", "delta", "4"));   // after the section's last line
    ASSERT_TRUE(profile.write("Third", "epsilon", "5")); // a new section at the end
    // The replaced line loses the blanks around '=' and takes the key in the case it was written
    // with. Added lines end in CRLF whatever the file uses, and delta goes right after beta,
    // before the blank line.
    EXPECT_EQ(readAll(path), "; keep me\n"
                             "[First]\n"
                             "alpha=one\n"
                             "beta=2\n"
                             "delta=4\r\n"
                             "\n"
                             "[Second]\r\n"
                             "gamma=3\r\n"
                             "[Third]\r\n"
                             "epsilon=5\r\n");
}

TEST(PrivateProfile, CreatesTheFileButNeverTheFolder) {
    TempFolder folder;
    const std::string fresh = folder.file("fresh.ini");
    ASSERT_TRUE(PrivateProfile(fresh).write("SAVE", "type", "4"));
    // A new file gets the section header and the key, each ending in CRLF.
    EXPECT_EQ(readAll(fresh), "[SAVE]\r\ntype=4\r\n");

    const std::string noBreak = folder.file("nobreak.ini");
    // x=1 has no line break, so the first write must add one before appending rather than glue y=2
    // onto it.
    writeAll(noBreak, "[A]\r\nx=1");
    ASSERT_TRUE(PrivateProfile(noBreak).write("A", "y", "2"));
    ASSERT_TRUE(PrivateProfile(noBreak).write("B", "z", "3"));
    EXPECT_EQ(readAll(noBreak), "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");

    const std::string inMissingFolder = folder.file("options/options.ini");
    // A missing folder makes the write fail, and the folder is not created.
    EXPECT_FALSE(PrivateProfile(inMissingFolder).write("SAVE", "type", "4"));
    EXPECT_FALSE(std::filesystem::exists(folder.file("options")));
    // No temporary file is left behind by the writes.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(fresh).parent_path()))
        ++entries;
    // Only fresh.ini and nobreak.ini remain, so the writes left no temporary file behind.
    EXPECT_EQ(entries, 2);
}

TEST(PrivateProfile, CutsLongValuesToTheBuffer) {
    struct Case {
        const char* name;
        std::string value;
        std::string expected;
    };
    std::string zhongs;
    for (int i = 0; i < 6000; ++i)
        zhongs += kZhong;
    // A read returns at most 10239 bytes and never splits a double-byte character. With "a" in
    // front, a character boundary falls at 1 + 10238 = 10239, so everything up to it fits. Without
    // it, the 5120th character would need bytes 10239 and 10240, so only 5119 characters (10238
    // bytes) come back.
    const Case cases[] = {
        {"single bytes", std::string(20000, 'a'), std::string(10239, 'a')},
        {"exactly the room", std::string(10239, 'b'), std::string(10239, 'b')},
        {"double bytes ending on the limit", "a" + zhongs, "a" + zhongs.substr(0, 10238)},
        {"a double byte would cross the limit", zhongs, zhongs.substr(0, 10238)},
    };
    TempFolder folder;
    const PrivateProfile profile(folder.file("p.ini"));
    // Every case overwrites the same key, so each read returns the value just written.
    for (const Case& c : cases) {
        ASSERT_TRUE(profile.write("S", "k", c.value)) << c.name;
        EXPECT_EQ(profile.read("S", "k"), c.expected) << c.name;
    }
}

TEST(PrivateProfile, AValueWithALineBreakCannotInjectLines) {
    TempFolder folder;
    const PrivateProfile profile(folder.file("p.ini"));
    // The line break cuts the value, so the text after it forms neither a new section nor a new
    // key.
    ASSERT_TRUE(profile.write("S", "k", "first\r\n[S]\r\nother=injected"));
    ASSERT_TRUE(profile.write("S", "after", "x"));
    EXPECT_EQ(profile.read("S", "k"), "first");
    EXPECT_EQ(profile.read("S", "other"), "");
    EXPECT_EQ(profile.read("S", "after"), "x");
}

TEST(PrivateProfile, SurvivesGarbageAndHugeLines) {
    TempFolder folder;
    const std::string path = folder.file("garbage.ini");
    std::string garbage;
    // A linear congruential step with a fixed seed produces the same 200000 garbage bytes on every
    // run.
    unsigned state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        garbage += static_cast<char>(state >> 16);
    }
    // After the garbage comes a real section with a 1 MiB value, which reads back cut to 10239
    // bytes.
    garbage += "\r\n[DL_PIC]\r\nhuge=" + std::string(1 << 20, 'v') + "\r\n";
    // A header of 1 MiB with no closing bracket, then a line of 1 MiB made only of '=' signs.
    garbage += "[" + std::string(1 << 20, '[') + "\n" + std::string(1 << 20, '=') + "\n";
    // A NUL, a control byte, stray brackets and '=', and a lone high byte at the very end; the s
    // suffix keeps the embedded NUL in the string.
    garbage += "\0\x1A[\xFF]\n=\n[\n\x81"s;
    writeAll(path, garbage);

    const PrivateProfile profile(path);
    EXPECT_EQ(profile.read("DL_PIC", "huge"), std::string(10239, 'v'));
    EXPECT_EQ(profile.read("DL_PIC", "missing"), "");
    ASSERT_TRUE(profile.write("DL_PIC", "download", kTrue));
    ASSERT_TRUE(profile.write("SAVE", "type", "4"));
    EXPECT_EQ(profile.read("DL_PIC", "download"), kTrue);
    EXPECT_EQ(profile.read("SAVE", "type"), "4");
    // The two writes above left the huge value readable as before.
    EXPECT_EQ(profile.read("DL_PIC", "huge"), std::string(10239, 'v'));
}

// Whatever the file's lines end in, a write neither glues a key onto the
// line before it nor loses one.
TEST(PrivateProfile, WritesKeepEveryKeyWhateverTheLineEnds) {
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"CRLF", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        {"LF", "[A]\nx=1\n[B]\ny=2\n"},
        {"CR", "[A]\rx=1\r[B]\ry=2\r"},
        {"ending in a lone CR", "[A]\r\nx=1\r\n[B]\r\ny=2\r"},
        {"no break at the end", "[A]\r\nx=1\r\n[B]\r\ny=2"},
        {"mixed", "[A]\rx=1\n\r\n[B]\n\ry=2\r\r"},
    };
    TempFolder folder;
    const std::string path = folder.file("p.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path, c.content);
        const PrivateProfile profile(path);
        ASSERT_TRUE(profile.write("B", "z", "3"));  // a new key in the last section
        ASSERT_TRUE(profile.write("A", "w", "4"));  // a new key in an earlier one
        ASSERT_TRUE(profile.write("C", "v", "5"));  // a new section
        ASSERT_TRUE(profile.write("B", "y", "22")); // a key replaced
        // All five keys must read back after the writes, whatever line ends the file had,
        // including a lone CR at the end or a mix of CR and LF.
        const struct {
            const char* section;
            const char* key;
            const char* value;
        } expected[] = {
            {"A", "x", "1"}, {"A", "w", "4"}, {"B", "y", "22"}, {"B", "z", "3"}, {"C", "v", "5"},
        };
        for (const auto& e : expected)
            EXPECT_EQ(profile.read(e.section, e.key), e.value) << e.section << "/" << e.key;
    }
}

// A value with blanks at its ends or enclosing quotes is stored so that it
// reads back as it was; one with a line break or a NUL is cut there.
TEST(PrivateProfile, ValuesReadBackAsWritten) {
    const struct {
        std::string value;
        std::string expected;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {" lead", " lead"},
        {"trail ", "trail "},
        {"\tboth\t", "\tboth\t"},
        {"   ", "   "},
        {"\"quoted\"", "\"quoted\""},
        {"'single'", "'single'"},
        {"\"", "\""},
        {"\"open", "\"open"},
        {"a=b=c", "a=b=c"},
        {"||", "||"},
        {"|x|", "|x|"},
        {"[S]", "[S]"},
        {";not a comment", ";not a comment"},
        {kZhong + " ", kZhong + " "},
        {"\x81\x5D", "\x81\x5D"}, // its trail byte is "]"
        {"cut\rhere", "cut"},
        {"cut\nhere", "cut"},
        {"cut\0here"s, "cut"},
    };
    TempFolder folder;
    const PrivateProfile profile(folder.file("p.ini"));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        ASSERT_TRUE(profile.write("S", "k", c.value));
        // A second key written after each value shows that the value did not run into the next
        // line.
        ASSERT_TRUE(profile.write("S", "after", "x"));
        EXPECT_EQ(profile.read("S", "k"), c.expected);
        EXPECT_EQ(profile.read("S", "after"), "x");
    }
}

TEST(SettingsFile, SavingIntoAFileEndingInALoneCrKeepsEveryOption) {
    TempFolder folder;
    const std::string path = folder.file("options.ini");
    // The file ends in a lone CR after download, so saving must not join the next key onto that
    // line.
    writeAll(path, "[DL_PIC]\r\ndownload=" + kFalse + "\r");
    Settings settings;
    SettingsValues v;
    v.descTaobaoOnly = true;
    v.downloadDescPictures = true;
    settings.setValues(v);
    // Fail mode item 0 loads back as descFailMode 1, just as item 1 gives 2 and item 2 gives 3 in
    // the tests below.
    ASSERT_TRUE(saveSettings(settings, path, 0).allWritten);

    Settings loaded;
    loadSettings(loaded, path);
    EXPECT_TRUE(loaded.values().descTaobaoOnly);
    EXPECT_TRUE(loaded.values().downloadDescPictures);
    EXPECT_EQ(loaded.values().descFailMode, 1);
}

// Every text box saved and loaded again: as typed, or cleaned with a note
// naming the box where the file cannot hold the text.
TEST(SettingsFile, SavedTextsLoadAsSavedOrCleanedWithANote) {
    // The note as it must appear in GBK, followed by the names of the cleaned boxes.
    const std::string note =
        quillon::text::gbk("以下内容含有换行等无法保存的字符或太长，已改为空格或截短后保存：");
    // Each CR, LF or NUL becomes one space, so "85\r\n" loads as "85" followed by two spaces, and
    // a text over 10239 bytes is cut to that length.
    const struct {
        const char* name;
        std::string value;
        std::string loaded;
        bool cleaned;
    } cases[] = {
        {"plain", "85", "85", false},
        {"empty", "", "", false},
        {"blanks at the ends", "  85 ", "  85 ", false},
        {"quotes around", "\"85\"", "\"85\"", false},
        {"bars", "||a||", "||a||", false},
        {"a bar at an edge", "|", "|", false},
        {"Chinese", kZhong + kWen, kZhong + kWen, false},
        {"CR", "8\r5", "8 5", true},
        {"LF", "8\n5", "8 5", true},
        {"CRLF at the end", "85\r\n", "85  ", true},
        {"NUL",
         "8\0"
         "5"s,
         "8 5", true},
        {"longer than a read returns", std::string(12000, 'x'), std::string(10239, 'x'), true},
    };
    TempFolder folder;
    const std::string path = folder.file("options.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings saved;
        SettingsValues v;
        v.pricePercent = c.value;
        v.stockValue = "100";
        // The tested text goes into three boxes, the price, one replacement source and one
        // replacement target, and the note must name each of them once.
        v.replaceFrom = {"a", c.value, "c"};
        v.replaceTo = {c.value, "B", ""};
        saved.setValues(v);
        // Item 2 is a valid fail mode, so the save goes ahead.
        const SaveSettingsResult result = saveSettings(saved, path, 2);
        ASSERT_TRUE(result.saved);
        EXPECT_EQ(result.message, kSavedMessage);
        if (c.cleaned) {
            // In the page's order, each box once.
            EXPECT_EQ(result.cleanedNote, note + quillon::text::gbk("价格调整、替换一、替换二"));
        } else {
            EXPECT_EQ(result.cleanedNote, "");
        }
        // The page shows what was stored.
        EXPECT_EQ(saved.values().pricePercent, c.loaded);
        EXPECT_EQ(saved.values().replaceFrom[1], c.loaded);

        Settings loaded;
        loadSettings(loaded, path);
        const SettingsValues l = loaded.values();
        EXPECT_EQ(l.pricePercent, c.loaded);
        EXPECT_EQ(l.stockValue, "100");
        EXPECT_EQ(l.replaceFrom, (std::array<std::string, 3>{"a", c.loaded, "c"}));
        EXPECT_EQ(l.replaceTo, (std::array<std::string, 3>{c.loaded, "B", ""}));
    }
}

TEST(PrivateProfile, AFolderIsNoProfile) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("dir.ini"));
    const PrivateProfile profile(folder.file("dir.ini"));
    EXPECT_EQ(profile.read("S", "k"), "");
    // A folder at the profile's path reads as empty and refuses writes.
    EXPECT_FALSE(profile.write("S", "k", "v"));
}

// ---------------------------------------------------------------------------
// Loading and saving the options

TEST(SettingsFile, AFreshInstallationShowsEmptyBoxes) {
    TempFolder folder;
    Settings settings;
    // The options folder does not exist, so every value comes from the defaults that loading
    // applies: unchecked boxes, fail mode 3, empty texts and version 5.
    loadSettings(settings, folder.file("options/options.ini"));
    const SettingsValues v = settings.values();
    EXPECT_FALSE(v.downloadDescPictures);
    EXPECT_FALSE(v.descTaobaoOnly);
    EXPECT_FALSE(v.descTaobaoOnlyEnabled);
    EXPECT_FALSE(v.priceAdjust);
    EXPECT_FALSE(v.stockUniform);
    EXPECT_EQ(v.descFailMode, 3);
    EXPECT_EQ(v.pricePercent, ""); // the form's "100" does not survive loading
    EXPECT_EQ(v.priceDecimals, "");
    EXPECT_EQ(v.stockValue, "");
    EXPECT_EQ(v.assistantVersion, 5);
    EXPECT_EQ(v.versionChoice, 5);
}

TEST(SettingsFile, SavedOptionsLoadAgain) {
    TempFolder folder;
    const std::string path = folder.file("options.ini");
    Settings saved;
    SettingsValues v;
    v.downloadDescPictures = true;
    v.descTaobaoOnly = true;
    v.priceAdjust = true;
    v.stockUniform = false;
    v.pricePercent = "85";
    v.priceDecimals = "2";
    v.stockValue = kZhong + "9"; // not validated
    v.replaceFrom = {"QQ", kZhong, "13800000000"};
    v.replaceTo = {"", kWen, "x"};
    v.versionChoice = 4;
    saved.setValues(v);

    const SaveSettingsResult result = saveSettings(saved, path, 1); // "删除图片"
    EXPECT_TRUE(result.saved);
    EXPECT_TRUE(result.allWritten);
    EXPECT_EQ(result.message, kSavedMessage);
    EXPECT_EQ(result.title, kHintTitle);
    // Saving with item 1 stores fail mode 2 and copies versionChoice into assistantVersion.
    EXPECT_EQ(saved.values().descFailMode, 2);
    EXPECT_EQ(saved.values().assistantVersion, 4);

    // The raw file holds the check boxes as kTrue or kFalse, fall as the mode number and type as
    // the version; n_type holds stockUniform.
    const PrivateProfile profile(path);
    EXPECT_EQ(profile.read("DL_PIC", "fall"), "2");
    EXPECT_EQ(profile.read("DL_PIC", "download"), kTrue);
    EXPECT_EQ(profile.read("PR_INFO", "n_type"), kFalse);
    EXPECT_EQ(profile.read("SAVE", "type"), "4");
    // The target of replacement two sits under "to3", that of three under "to2".
    EXPECT_EQ(profile.read("REPLACE", "to3"), kWen);
    EXPECT_EQ(profile.read("REPLACE", "to2"), "x");

    Settings loaded;
    loadSettings(loaded, path);
    const SettingsValues l = loaded.values();
    EXPECT_TRUE(l.downloadDescPictures);
    EXPECT_TRUE(l.descTaobaoOnly);
    // descTaobaoOnlyEnabled follows downloadDescPictures on loading.
    EXPECT_TRUE(l.descTaobaoOnlyEnabled);
    EXPECT_TRUE(l.priceAdjust);
    EXPECT_FALSE(l.stockUniform);
    EXPECT_EQ(l.descFailMode, 2);
    EXPECT_EQ(l.pricePercent, "85");
    EXPECT_EQ(l.priceDecimals, "2");
    EXPECT_EQ(l.stockValue, v.stockValue);
    EXPECT_EQ(l.replaceFrom, v.replaceFrom);
    EXPECT_EQ(l.replaceTo, v.replaceTo);
    EXPECT_EQ(l.assistantVersion, 4);
    EXPECT_EQ(l.versionChoice, 4);
}

TEST(SettingsFile, ReadsTheReplacementTargetsCrossed) {
    TempFolder folder;
    const std::string path = folder.file("options.ini");
    // to2 holds the third target and to3 the second, and loading swaps them back into order.
    writeAll(path, "[REPLACE]\r\n1=a\r\n2=b\r\n3=c\r\nto1=A\r\nto2=C\r\nto3=B\r\n");
    Settings settings;
    loadSettings(settings, path);
    const SettingsValues v = settings.values();
    EXPECT_EQ(v.replaceFrom, (std::array<std::string, 3>{"a", "b", "c"}));
    EXPECT_EQ(v.replaceTo, (std::array<std::string, 3>{"A", "B", "C"}));
}

TEST(SettingsFile, StoredTextsMapToOptions) {
    struct Case {
        const char* name;
        std::string ini;
        int modeBefore;
        int mode;
        int version;
        bool download;
    };
    // A fall of 1, 2 or 3 sets the mode, and an empty or missing fall gives 3, while other texts
    // such as 4 or abc keep the mode set before loading. type counts only as the exact text "4";
    // anything else gives version 5. download is true only for kTrue, and descTaobaoOnlyEnabled
    // follows it.
    const Case cases[] = {
        {"nothing stored", "", 0, 3, 5, false},
        {"empty fall", "[DL_PIC]\r\nfall=\r\n", 1, 3, 5, false},
        {"fall 1", "[DL_PIC]\r\nfall=1\r\n", 0, 1, 5, false},
        {"fall 2", "[DL_PIC]\r\nfall=2\r\n", 0, 2, 5, false},
        {"fall 3", "[DL_PIC]\r\nfall=3\r\n", 0, 3, 5, false},
        {"fall 4 leaves the mode", "[DL_PIC]\r\nfall=4\r\n", 1, 1, 5, false},
        {"fall text leaves the mode", "[DL_PIC]\r\nfall=abc\r\n", 0, 0, 5, false},
        {"type 4", "[SAVE]\r\ntype=4\r\n", 0, 3, 4, false},
        {"type 5", "[SAVE]\r\ntype=5\r\n", 0, 3, 5, false},
        {"type 4.0", "[SAVE]\r\ntype=4.0\r\n", 0, 3, 5, false},
        {"type 04", "[SAVE]\r\ntype=04\r\n", 0, 3, 5, false},
        {"type empty", "[SAVE]\r\ntype=\r\n", 0, 3, 5, false},
        {"true", "[DL_PIC]\r\ndownload=" + kTrue + "\r\n", 0, 3, 5, true},
        {"false", "[DL_PIC]\r\ndownload=" + kFalse + "\r\n", 0, 3, 5, false},
        {"true in English", "[DL_PIC]\r\ndownload=true\r\n", 0, 3, 5, false},
        {"one", "[DL_PIC]\r\ndownload=1\r\n", 0, 3, 5, false},
    };
    TempFolder folder;
    const std::string path = folder.file("options.ini");
    for (const Case& c : cases) {
        writeAll(path, c.ini);
        Settings settings;
        SettingsValues before;
        // Setting a mode before loading shows which stored texts leave it alone.
        before.descFailMode = c.modeBefore;
        settings.setValues(before);
        loadSettings(settings, path);
        const SettingsValues v = settings.values();
        EXPECT_EQ(v.descFailMode, c.mode) << c.name;
        EXPECT_EQ(v.assistantVersion, c.version) << c.name;
        EXPECT_EQ(v.versionChoice, c.version) << c.name;
        EXPECT_EQ(v.downloadDescPictures, c.download) << c.name;
        EXPECT_EQ(v.descTaobaoOnlyEnabled, c.download) << c.name;
    }
}

TEST(SettingsFile, SavingWithoutAFailModeWritesOnlyTheCheckBoxes) {
    TempFolder folder;
    const std::string path = folder.file("options.ini");
    Settings settings;
    SettingsValues v;
    v.stockUniform = true;
    v.versionChoice = 4;
    settings.setValues(v);

    // No item and item 3 both count as no fail mode: the result is not saved, and it carries
    // kNoFailModeMessage under kInfoTitle.
    for (const std::optional<int> item : {std::optional<int>(), std::optional<int>(3)}) {
        const SaveSettingsResult result = saveSettings(settings, path, item);
        EXPECT_FALSE(result.saved);
        EXPECT_EQ(result.message, kNoFailModeMessage);
        EXPECT_EQ(result.title, kInfoTitle);
    }
    const PrivateProfile profile(path);
    // The check boxes were still written, but price and type were not, descFailMode stays 0 and
    // assistantVersion keeps 5.
    EXPECT_EQ(profile.read("PR_INFO", "n_type"), kTrue);
    EXPECT_EQ(profile.read("DL_PIC", "download"), kFalse);
    EXPECT_EQ(profile.read("PR_INFO", "price"), "");
    EXPECT_EQ(profile.read("SAVE", "type"), "");
    EXPECT_EQ(settings.values().descFailMode, 0);
    EXPECT_EQ(settings.values().assistantVersion, 5);
}

TEST(SettingsFile, AMissingOptionsFolderStillReportsSaved) {
    TempFolder folder;
    Settings settings;
    // Item 2 is valid, so the result reports saved with the normal message even though nothing
    // reached the file. allWritten tells the two apart, and the options folder is not created.
    const SaveSettingsResult result = saveSettings(settings, folder.file("options/options.ini"), 2);
    EXPECT_TRUE(result.saved);
    EXPECT_FALSE(result.allWritten);
    EXPECT_EQ(result.message, kSavedMessage);
    EXPECT_EQ(settings.values().descFailMode, 3);
    EXPECT_FALSE(std::filesystem::exists(folder.file("options")));
}


// ---------------------------------------------------------------------------
// The data file path

TEST(SavePath, DerivesFolderAndName) {
    struct Case {
        std::string path, dir, name;
    };
    // The folder keeps its trailing '/', and the name runs from after the last '/' up to the first
    // '.' that follows it. A last part with no '.' gives an empty name, so "/out/items.csv" gives
    // "/out/" and "items", and a picture folder of "/out/items".
    const Case cases[] = {
        {"/out/items.csv", "/out/", "items"},
        {"/out/a.b.csv", "/out/", "a"},
        {"/out.d/items", "/out.d/", ""}, // a "." in a folder name does not count
        {"/out/items", "/out/", ""},
        {"items.csv", "", "items"},
        {"/out/", "/out/", ""},
        {"/out/.csv", "/out/", ""},
        {"", "", ""},
        // 乗 and 乚 end in "\" and "]"; 眧 ends in "|".
        {"/\x81\x5C\x81\x5D/" + kZhong + kWen + ".csv", "/\x81\x5C\x81\x5D/", kZhong + kWen},
        {"/o/\xB1\x7C.\xB1\x7C.csv", "/o/", "\xB1\x7C"},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.setSavePath(c.path);
        const SettingsValues v = settings.values();
        EXPECT_EQ(v.savePath, c.path);
        EXPECT_EQ(v.outputDir, c.dir) << c.path;
        EXPECT_EQ(v.outputName, c.name) << c.path;
        EXPECT_EQ(settings.pictureFolder(), c.dir + c.name) << c.path;
    }
}

TEST(SavePath, TheBrowseRuleAddsTheSuffixOrRefusesTheName) {
    struct Case {
        std::string chosen;
        bool accepted;
        std::string savePath, dir, name;
    };
    // The cases show ".csv" being added only where the chosen path holds no '.' at all.
    // "/out.d/items" has a '.' in its folder, so nothing is added, its name comes out empty and it
    // is refused. A refusal empties savePath and the name but still sets the folder.
    const Case cases[] = {
        {"/out/items", true, "/out/items.csv", "/out/", "items"},
        {"/out/a.b.csv", true, "/out/a.b.csv", "/out/", "a"},
        {"/out/" + kZhong, true, "/out/" + kZhong + ".csv", "/out/", kZhong},
        {"/out.d/items", false, "", "/out.d/", ""},
        {"/out/.csv", false, "", "/out/", ""},
    };
    for (const Case& c : cases) {
        Settings settings;
        // An old path is set first, so the results show what each choice replaces it with.
        settings.setSavePath("/old/old.csv");
        EXPECT_EQ(settings.applyChosenSavePath(c.chosen), c.accepted) << c.chosen;
        const SettingsValues v = settings.values();
        EXPECT_EQ(v.savePath, c.savePath) << c.chosen;
        EXPECT_EQ(v.outputDir, c.dir) << c.chosen;
        EXPECT_EQ(v.outputName, c.name) << c.chosen;
    }
}

} // namespace
