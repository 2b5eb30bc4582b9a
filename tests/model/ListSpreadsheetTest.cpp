/*
 * Writes item rows to an .xlsx file with writeListSpreadsheet and checks the result by reading the
 * workbook back the way a spreadsheet program would. unzipMember pulls one member out of the
 * archive through the unzip tool. readCells parses the first sheet, the shared strings and the
 * styles with plain string searches, using attribute, unescapeXml and textsInside to get values
 * and text out of the XML. The tests cover the header and text-formatted cells, cutting over-long
 * names to the cell limit, replacing an existing file, reporting failures, and a workbook of
 * 100000 rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "TestFiles.h"
#include "model/ListSpreadsheet.h"

using namespace quillon::model;
using quillon::support::TempFolder;

namespace {

const std::string kZhong = "\xD6\xD0"; // 中 in GBK
const std::string kWen = "\xCE\xC4";   // 文 in GBK

// One cell as a spreadsheet program reads it.
struct Cell {
    // Filled only for inline-string and shared-string cells; any other cell keeps it empty, while
    // the rows given to the writer hold GBK.
    std::string text; // UTF-8
    // True only for cells of type inlineStr or s, which is how the tests tell that digit-like
    // texts such as "0012" were stored as text rather than as numbers.
    bool isString = false;
    // True when the style that the cell's s attribute points to has a number format listed in
    // textFormatIds.
    bool isTextFormat = false;
};

// A member of the zip file, read with the unzip tool.
std::string unzipMember(const std::string& zipPath, const std::string& member) {
    // Both paths are wrapped in single quotes for the shell, and unzip's error output goes to
    // /dev/null, so a missing member or archive reads as an empty string rather than as a message.
    const std::string command = "unzip -p '" + zipPath + "' '" + member + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    // A pipe that cannot be opened also reads as empty, the same as an absent member.
    if (!pipe)
        return {};
    std::string bytes;
    char buffer[65536];
    std::size_t got = 0;
    // Reads in 64 KiB chunks until fread returns 0, so a member of any size is gathered whole.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        bytes.append(buffer, got);
    ::pclose(pipe);
    return bytes;
}

// The value of attribute `name` in the tag text `tag`; empty when absent.
std::string attribute(std::string_view tag, std::string_view name) {
    // The leading blank and the opening quote stop a search for one name from matching inside a
    // longer attribute name; for example, name "s" builds the key ` s="`.
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string_view::npos)
        return {};
    const std::size_t start = at + key.size();
    // The value runs from just after the opening quote up to the next double quote.
    return std::string(tag.substr(start, tag.find('"', start) - start));
}

std::string unescapeXml(std::string_view text) {
    // Only the five predefined XML entities are turned back; numeric character references are
    // copied as they stand.
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : kEntities) {
            // substr stops at the end of the text, so a partial entity near the end fails to match
            // and is copied byte by byte.
            if (text.substr(i, entity.size()) == entity) {
                out += character;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        // Any other byte, including a lone '&', is copied unchanged and the scan moves on by one
        // byte.
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// The text of every <t> element inside `xml`, joined (rich text has several).
std::string textsInside(std::string_view xml) {
    std::string joined;
    std::size_t pos = 0;
    // Each "<t" is only a candidate: "<t>" or "<t " followed by attributes opens a text element,
    // while a longer tag name that starts with t is skipped by jumping to its '>'.
    while ((pos = xml.find("<t", pos)) != std::string_view::npos) {
        const std::size_t close = xml.find('>', pos);
        if (xml[pos + 2] != '>' && xml[pos + 2] != ' ') {
            pos = close;
            continue;
        }
        // The element's content runs from just after its '>' to the next "</t>" and is unescaped
        // before it is appended, so the several runs of a rich text join into one string.
        const std::size_t end = xml.find("</t>", close);
        joined += unescapeXml(xml.substr(close + 1, end - close - 1));
        pos = end;
    }
    return joined;
}

// Every cell of the first sheet by reference ("A1"), with its text looked
// up in the shared strings where the cell points there, and whether its
// style's number format is text ("@").
std::map<std::string, Cell> readCells(const std::string& path) {
    // Only the first sheet is read. If the shared strings or styles are absent, their texts are
    // empty and the lookups below find nothing.
    const std::string sheet = unzipMember(path, "xl/worksheets/sheet1.xml");
    const std::string shared = unzipMember(path, "xl/sharedStrings.xml");
    const std::string styles = unzipMember(path, "xl/styles.xml");

    // Entry n is the joined text of the n-th <si> element, which is what a cell of type s names
    // through its <v> value.
    std::vector<std::string> sharedTexts;
    for (std::size_t pos = 0; (pos = shared.find("<si>", pos)) != std::string::npos;) {
        const std::size_t end = shared.find("</si>", pos);
        sharedTexts.push_back(textsInside(std::string_view(shared).substr(pos, end - pos)));
        pos = end;
    }
    // A text format is the built-in 49 or one of the workbook's own with code "@".
    std::vector<std::string> textFormatIds = {"49"};
    // Each custom <numFmt> whose formatCode is exactly "@" adds its numFmtId, so a style that
    // points at it also counts as text.
    for (std::size_t pos = 0; (pos = styles.find("<numFmt ", pos)) != std::string::npos; ++pos) {
        const std::string_view tag =
            std::string_view(styles).substr(pos, styles.find('>', pos) - pos);
        if (attribute(tag, "formatCode") == "@")
            textFormatIds.push_back(attribute(tag, "numFmtId"));
    }
    // formatIds[i] is the numFmtId of the i-th <xf> inside <cellXfs>, which is the index that a
    // cell's s attribute names.
    std::vector<std::string> formatIds;
    const std::size_t xfs = styles.find("<cellXfs");
    const std::size_t xfsEnd = styles.find("</cellXfs>", xfs);
    // The search starts at <cellXfs and stops once the next <xf lies past </cellXfs>, so <xf>
    // entries outside that list are not counted; a failed find gives npos, which is never below
    // xfsEnd.
    for (std::size_t pos = xfs; (pos = styles.find("<xf ", pos)) < xfsEnd; ++pos)
        formatIds.push_back(attribute(styles.substr(pos, styles.find('>', pos) - pos), "numFmtId"));

    std::map<std::string, Cell> cells;
    for (std::size_t pos = 0; (pos = sheet.find("<c ", pos)) != std::string::npos;) {
        const std::size_t tagEnd = sheet.find('>', pos);
        const std::string_view tag = std::string_view(sheet).substr(pos, tagEnd - pos);
        // A self-closing <c .../> has '/' just before '>' and no body, so it is still recorded,
        // with empty text.
        const bool empty = sheet[tagEnd - 1] == '/';
        const std::size_t end = empty ? tagEnd : sheet.find("</c>", tagEnd);
        const std::string_view body = std::string_view(sheet).substr(tagEnd, end - tagEnd);
        Cell cell;
        const std::string type = attribute(tag, "t");
        // An inlineStr cell carries its text in <t> runs, and an s cell carries an index into
        // sharedTexts in <v>; any other type leaves the cell a non-string.
        if (type == "inlineStr") {
            cell.isString = true;
            cell.text = textsInside(body);
        } else if (type == "s") {
            cell.isString = true;
            const std::size_t v = body.find("<v>");
            // stoul reads the digits after "<v>" and stops at the following '<'. An index beyond
            // the shared strings gives the marker "<bad index>", which no expected value equals.
            const std::size_t index = std::stoul(std::string(body.substr(v + 3)));
            cell.text = index < sharedTexts.size() ? sharedTexts[index] : "<bad index>";
        }
        const std::string style = attribute(tag, "s");
        // A cell without an s attribute is taken as style 0.
        const std::size_t styleIndex = style.empty() ? 0 : std::stoul(style);
        cell.isTextFormat = styleIndex < formatIds.size() &&
                            std::find(textFormatIds.begin(), textFormatIds.end(),
                                      formatIds[styleIndex]) != textFormatIds.end();
        // Keyed by the r reference, so if a reference appears twice the later cell wins.
        cells[attribute(tag, "r")] = cell;
        pos = end;
    }
    return cells;
}

// Counts characters by counting every byte that is not a UTF-8 continuation byte (10xxxxxx); for
// example, "a中" is four bytes but two characters.
std::size_t utf8Characters(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// ---------------------------------------------------------------------------

TEST(ListSpreadsheet, WritesHeaderAndRowsAsTextCells) {
    TempFolder folder;
    const std::string path = folder.file("list.xlsx");
    // Each entry holds the name (GBK), price, address and id. The name mixes GBK text with XML
    // specials, "0012" and "1E5" look numeric, and "=SUM(A1)" looks like a formula, so all must
    // come back as literal text.
    const std::vector<ItemEntry> rows = {
        {kZhong + kWen + " <b>&", "0012", "http://item.taobao.com/item.htm?id=7&spm=a", "7001"},
        {"  padded  ", "", "http://b", "7002"},
        {"1E5", "12.50", "=SUM(A1)", "7003"},
    };
    std::string error;
    ASSERT_TRUE(writeListSpreadsheet(rows, path, &error)) << error;

    // An xlsx file is a zip archive, which starts with the signature bytes "PK".
    EXPECT_EQ(quillon::support::readFile(path).substr(0, 2), "PK");
    const std::map<std::string, Cell> cells = readCells(path);
    // Sheet rows as a spreadsheet shows them, columns A, B, C.
    const std::string expected[][3] = {
        {"宝贝名称", "宝贝价格", "宝贝地址"},
        {"中文 <b>&", "0012", "http://item.taobao.com/item.htm?id=7&spm=a"},
        {"  padded  ", "", "http://b"},
        {"1E5", "12.50", "=SUM(A1)"},
    };
    for (std::size_t row = 0; row < std::size(expected); ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            // Builds references such as "A1" for row 0, column 0 and "C4" for row 3, column 2.
            const std::string ref = std::string(1, char('A' + column)) + std::to_string(row + 1);
            const std::string& want = expected[row][column];
            SCOPED_TRACE(ref);
            const auto found = cells.find(ref);
            // An empty text is a blank cell, which may be left out.
            if (want.empty() && found == cells.end())
                continue;
            ASSERT_NE(found, cells.end());
            EXPECT_EQ(found->second.text, want);
            // A non-empty expected value must come back as a string cell, so "0012" keeps its
            // leading zeros and "=SUM(A1)" stays plain text.
            EXPECT_EQ(found->second.isString, !want.empty());
            // Every cell that is present, header and blank ones included, must carry a text number
            // format.
            EXPECT_TRUE(found->second.isTextFormat);
        }
    }
    // The item id is not written, and there is nothing past row 4.
    for (const auto& [ref, cell] : cells) {
        EXPECT_TRUE(ref[0] >= 'A' && ref[0] <= 'C') << ref;
        EXPECT_LE(std::stoi(ref.substr(1)), 4) << ref;
        // "700" is the common prefix of the three ids, so finding it in any cell would mean an id
        // was written.
        EXPECT_EQ(cell.text.find("700"), std::string::npos) << ref;
    }
    // Nothing but the workbook is left in the folder.
    std::size_t files = 0;
    // Counting every entry also catches a temporary file left behind by the writer.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST(ListSpreadsheet, CutsTextsLongerThanACellHolds) {
    struct Case {
        const char* label;
        std::string name;      // GBK
        // 32767 characters is the cell limit that every case must reach exactly.
        std::size_t wantChars; // in the cell
        std::string wantEnd;   // UTF-8, the cell's last bytes
    };
    std::string wide;
    // 40000 double-byte characters, which is 80000 GBK bytes and well past the limit in characters
    // as well as in bytes.
    for (int i = 0; i < 40000; ++i)
        wide += kZhong;
    // The last case puts 32766 ASCII bytes before two wide characters. The cut must keep one whole
    // wide character and drop the other rather than split it: 32766 + 1 = 32767 characters, ending
    // in "a中".
    const Case cases[] = {
        {"ascii over", std::string(40000, 'a'), 32767, "aaa"},
        {"ascii exact", std::string(32767, 'a'), 32767, "aaa"},
        {"double-byte over", wide, 32767, "中中"},
        {"cut after a wide character", std::string(32766, 'a') + kZhong + kZhong, 32767, "a中"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        const std::string path = folder.file("long.xlsx");
        // Called without an error pointer; the row's id "1" is not written to the sheet.
        ASSERT_TRUE(writeListSpreadsheet({{c.name, "1", "http://a", "1"}}, path));
        const std::map<std::string, Cell> cells = readCells(path);
        const std::string& text = cells.at("A2").text;
        EXPECT_EQ(utf8Characters(text), c.wantChars);
        EXPECT_TRUE(text.ends_with(c.wantEnd));
        EXPECT_EQ(cells.at("B2").text, "1"); // the rest of the row is still there
    }
}

TEST(ListSpreadsheet, ReplacesAnExistingFile) {
    TempFolder folder;
    const std::string path = folder.file("list.xlsx");
    quillon::support::writeFile(path, "old bytes");
    ASSERT_TRUE(writeListSpreadsheet({{"n", "1", "http://a", "1"}}, path));
    // Reading "n" back from A2 shows that the old bytes were replaced by a complete workbook.
    EXPECT_EQ(readCells(path).at("A2").text, "n");
}

TEST(ListSpreadsheet, FailsWithAReasonNamingThePath) {
    TempFolder folder;
    // One path is in a folder that does not exist, and the other is itself a folder; each must
    // fail with a reason that contains the path.
    const std::string cases[] = {
        folder.file("missing/list.xlsx"), // no such folder
        folder.path(),                    // a folder is in the way
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(writeListSpreadsheet({{"n", "1", "http://a", "1"}}, path, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        // The same path with an empty row list and no error string must still fail.
        EXPECT_FALSE(writeListSpreadsheet({}, path)); // no reason asked for
    }
    // No temporary file is left behind.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    // Neither failure leaves anything in the folder.
    EXPECT_EQ(files, 0u);
}

TEST(ListSpreadsheet, WritesAHundredThousandRows) {
    TempFolder folder;
    const std::string path = folder.file("big.xlsx");
    std::vector<ItemEntry> rows;
    for (int i = 0; i < 100000; ++i) {
        const std::string n = std::to_string(i);
        // Item i has the name 中i, the price "00"+i and an address ending in i. The header takes
        // sheet row 1, so sheet row r holds item r - 2.
        rows.push_back({kZhong + n, "00" + n, "http://item.taobao.com/item.htm?id=" + n, n});
    }
    ASSERT_TRUE(writeListSpreadsheet(rows, path));
    const std::map<std::string, Cell> cells = readCells(path);
    // Three cells for each of the 100000 items, plus the header row.
    EXPECT_EQ(cells.size(), 3u * 100001u);
    EXPECT_EQ(cells.at("A2").text, "中0");
    // Sheet row 50001 holds item 49999, whose price is "00" followed by "49999".
    EXPECT_EQ(cells.at("B50001").text, "0049999");
    EXPECT_EQ(cells.at("C100001").text, "http://item.taobao.com/item.htm?id=99999");
    EXPECT_TRUE(cells.at("B100001").isTextFormat);
}

} // namespace
