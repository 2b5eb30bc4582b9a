/*
 * Checks ItemList. The tests cover its list format of four pieces joined by "||" with a CRLF after
 * each row, exporting and importing as text and through files, the cleaning a row gets as it
 * enters the list, deleting rows by name, and appending from several threads with observer
 * notices. The constants are double-byte texts. kBarTrail's second byte equals '|', so tests can
 * show such a byte is never taken for part of a separator. RecordingObserver reads the list back
 * from inside each notice, so the list must notify without holding its lock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "model/ItemList.h"
#include "text/TextCodec.h"

using namespace quillon::model;
using namespace std::string_literals;

namespace {

const std::string kZhong = "\xD6\xD0";     // 中
const std::string kWen = "\xCE\xC4";       // 文
const std::string kBarTrail = "\xB1\x7C";  // 眧: its trail byte is "|"
const std::string kWideSpace = "\xA1\xA1"; // the full-width space

using quillon::support::TempFolder;
// Short names for the support helpers that read and write a whole file.
const auto& readAll = quillon::support::readFile;
const auto& writeAll = quillon::support::writeFile;

// Counts the notifications and reads the list back from inside them, which
// would deadlock if the list called it with its lock held.
class RecordingObserver : public ItemListObserver {
  public:
    explicit RecordingObserver(const ItemList& list) : m_list(list) {}

    // The list is read before m_mutex is taken, so the observer never holds its own lock while
    // calling into the list. seen is true only if the new row is already readable at its position
    // when the notice comes.
    void rowAppended(int position, const ItemEntry& entry) override {
        const bool seen = m_list.rowCount() > position && m_list.row(position) == entry;
        std::lock_guard lock(m_mutex);
        m_positions.push_back(position);
        m_allSeen = m_allSeen && seen;
    }
    // m_resets is atomic, so it is counted without the mutex.
    void rowsReset() override { ++m_resets; }

    std::vector<int> positions() const {
        std::lock_guard lock(m_mutex);
        return m_positions;
    }
    bool allSeen() const {
        std::lock_guard lock(m_mutex);
        return m_allSeen;
    }
    int resets() const { return m_resets; }

  private:
    // Held by reference: the list must outlive the observer's use of it.
    const ItemList& m_list;
    mutable std::mutex m_mutex;
    std::vector<int> m_positions;
    bool m_allSeen = true;
    std::atomic<int> m_resets{0};
};

// Takes name, price, address and itemId in that order, which differs from the order of the pieces
// in the list file.
ItemEntry entry(std::string name, std::string price, std::string address, std::string itemId) {
    return ItemEntry{std::move(name), std::move(price), std::move(address), std::move(itemId)};
}

// ---------------------------------------------------------------------------
// List files

TEST(ItemListFile, ExportAndImportRestoreEveryColumn) {
    TempFolder folder;
    const std::string path = folder.file(kZhong + ".txt");
    ItemList list;
    const std::vector<ItemEntry> rows = {
        entry(kZhong + kWen + " A", "12.50", "http://item.taobao.com/item.htm?id=1", "1"),
        entry("name ending in " + kBarTrail, "", "http://b", "22"),
        entry(kBarTrail, "3", kBarTrail, "333"),
    };
    for (const ItemEntry& row : rows)
        list.append(row);

    std::string error;
    ASSERT_TRUE(list.exportToFile(path, &error)) << error;
    // Each file line is name, id, price and address joined by "||" and ended by CRLF. A piece
    // ending in kBarTrail's '|' byte before a separator still reads back whole.
    EXPECT_EQ(readAll(path), kZhong + kWen +
                                 " A||1||12.50||http://item.taobao.com/item.htm?id=1\r\n"
                                 "name ending in " +
                                 kBarTrail + "||22||||http://b\r\n" + kBarTrail + "||333||3||" +
                                 kBarTrail + "\r\n");

    ItemList imported;
    // A row already in the list shows that import replaces the rows rather than adding to them.
    imported.append(entry("old", "", "", "9"));
    EXPECT_TRUE(imported.importFromFile(path));
    EXPECT_EQ(imported.rows(), rows);
}

TEST(ItemListFile, ExportKeepsTheBlanksOfEveryRow) {
    const std::vector<ItemEntry> rows = {
        entry(kWideSpace + "  first", "1", "a ", "10"),
        entry("  second", "2", "b  ", "20"),
    };
    // The first name keeps its leading blanks, so it reads back as it was.
    EXPECT_EQ(ItemList::exportText(rows), kWideSpace + "  first||10||1||a \r\n"
                                                       "  second||20||2||b  \r\n");
    EXPECT_EQ(ItemList::parseListText(ItemList::exportText(rows)), rows);
    // An empty list exports to empty text.
    EXPECT_EQ(ItemList::exportText({}), "");
}

TEST(ItemListFile, ImportKeepsLinesOfFourPieces) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<ItemEntry> expected;
    };
    const ItemEntry a = entry("a", "2", "x", "1");
    const ItemEntry b = entry("b", "4", "y", "3");
    // Only lines that come to exactly four pieces become rows. The cases show that one trailing
    // "||" is tolerated but two are not, that an empty address is kept, and that a line whose id
    // is no number is skipped. A NUL or 0x1A at the start of a line ends the reading, while inside
    // a line it becomes a blank.
    const Case cases[] = {
        {"four pieces", "a||1||2||x\r\n", {a}},
        {"a trailing || still gives four", "a||1||2||x||\r\n", {a}},
        {"five pieces", "a||1||2||x||e\r\nb||3||4||y\r\n", {b}},
        {"two trailing || give five", "a||1||2||x||||\r\n", {}},
        {"three pieces", "a||1||2\r\n", {}},
        {"empty pieces count", "||||||\r\n||1||||x\r\n", {entry("", "", "x", "1")}},
        // A row exported with an empty address comes back.
        {"an empty address", "a||1||2||\r\n", {entry("a", "2", "", "1")}},
        {"an empty address and a trailing ||", "a||1||2||||\r\n", {entry("a", "2", "", "1")}},
        {"line feeds only, no final break", "a||1||2||x\nb||3||4||y", {a, b}},
        {"only the carriage return before a line feed ends the line, the other is a blank",
         "a||1||2||x\r\r\n",
         {entry("a", "2", "x ", "1")}},
        {"empty lines", "\r\n\n\r\na||1||2||x\r\n\r\n", {a}},
        {"NUL where a line starts ends the reading", "a||1||2||x\r\n\0b||3||4||y\r\n"s, {a}},
        {"0x1A where a line starts ends the reading",
         "a||1||2||x\r\n\x1A"
         "b||3||4||y\r\n",
         {a}},
        {"NUL inside a line does not, it reads as a blank",
         "a\0z||1||2||x\r\nb||3||4||y"s,
         {entry("a z", "2", "x", "1"), b}},
        {"a trail byte | is no separator",
         kBarTrail + "||1||2||" + kBarTrail,
         {entry(kBarTrail, "2", kBarTrail, "1")}},
        {"an id that is no number", "a||x1||2||x\r\nb||3||4||y", {b}},
        {"a single | is no separator", "a|b||1||2||x", {entry("a|b", "2", "x", "1")}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ItemList::parseListText(c.text), c.expected) << c.name;
    }
}

// Lines of 1 MiB each: a valid row, a line with no separator, and a line made only of bars. Only
// the first and the short last line become rows.
TEST(ItemListFile, ImportSurvivesHugeLines) {
    const std::string huge(1 << 20, 'n');
    const std::string text = huge + "||1||2||x\r\n" + huge + huge + "\r\n" +
                             std::string(1 << 20, '|') + "\r\nb||3||4||y\r\n";
    const std::vector<ItemEntry> rows = ItemList::parseListText(text);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, huge);
    EXPECT_EQ(rows[1], entry("b", "4", "y", "3"));
}

TEST(ItemListFile, AnUnreadableFileEmptiesTheList) {
    TempFolder folder;
    ItemList list;
    RecordingObserver observer(list);
    list.setObserver(&observer);
    list.append(entry("a", "", "", "1"));
    // A file that cannot be read makes import return false, empties the list, and sends one reset
    // notice.
    EXPECT_FALSE(list.importFromFile(folder.file("missing.txt")));
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(observer.resets(), 1);

    // A readable file with no valid row returns true and still leaves the list empty.
    writeAll(folder.file("none.txt"), "no row here\r\nnor||here\r\n");
    list.append(entry("a", "", "", "1"));
    EXPECT_TRUE(list.importFromFile(folder.file("none.txt")));
    EXPECT_EQ(list.rowCount(), 0);
}

TEST(ItemListFile, ExportReplacesTheFileWholeOrReportsTheFailure) {
    TempFolder folder;
    const std::string path = folder.file("list.txt");
    // The old file is longer than the new text, so an exact match proves it was replaced and not
    // written over in place.
    writeAll(path, std::string(10000, 'o'));
    ItemList list;
    list.append(entry("a", "2", "x", "1"));
    ASSERT_TRUE(list.exportToFile(path));
    EXPECT_EQ(readAll(path), "a||1||2||x\r\n");

    const std::string inMissingFolder = folder.file("nowhere/list.txt");
    std::string error;
    // A failed export reports the path in its error text and does not create the missing folder.
    EXPECT_FALSE(list.exportToFile(inMissingFolder, &error));
    EXPECT_NE(error.find(inMissingFolder), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(folder.file("nowhere")));

    // Nothing but the list file itself is left in the folder.
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder.path()))
        names.push_back(item.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"list.txt"});
}

// A row is cleaned where it enters the list, so that the list file holds it
// whole: what once split a row, glued two or lost one.
TEST(ItemListFile, RowsAreCleanedWhereTheyEnterTheList) {
    struct Case {
        const char* name;
        ItemEntry row;
        std::optional<ItemEntry> expected; // nullopt: refused
    };
    // Worked cases: "||" inside a text shrinks to '|' and a '|' at an edge is removed, so "x|||y"
    // becomes "x|y". Each CR, LF, NUL and 0x1A becomes one blank, so CRLF gives two. Only the id
    // loses its blanks, and it must then be ASCII digits only, or the row is refused. A lone lead
    // byte at the end of a text is dropped.
    const Case cases[] = {
        {"a plain row", entry("a b", "1.5", "http://x/?id=1", "1"),
         entry("a b", "1.5", "http://x/?id=1", "1")},
        {"|| inside a text", entry("a||b", "1||2", "x|||y", "1"), entry("a|b", "1|2", "x|y", "1")},
        {"| at the edges", entry("|a|", "|1|", "|x|", "|1|"), entry("a", "1", "x", "1")},
        {"a | at an edge goes, the blank next to it stays", entry("a |", "| 1", "x |", "1"),
         entry("a ", " 1", "x ", "1")},
        {"line breaks", entry("a\r\nb\nc\rd", "1\n", "x\r\ny", "\r\n12\n"),
         entry("a  b c d", "1 ", "x  y", "12")},
        {"NUL and 0x1A",
         entry("\0a\x1A"s, "\0"s, "x\0y"s,
               "\x1A"
               "1"),
         entry(" a ", " ", "x y", "1")},
        {"blanks: only the id loses them",
         entry("  a " + kWideSpace, " 1 ", " x ", kWideSpace + " 7 "),
         entry("  a " + kWideSpace, " 1 ", " x ", "7")},
        {"a name of blanks and a NUL", entry(" \0 "s, "", "", "5"), entry("   ", "", "", "5")},
        {"a lone lead byte at the end would take the separator's |",
         entry("a\x81", "\x81", "x\xB1", "1"), entry("a", "", "x", "1")},
        {"a double-byte character with | as its trail byte stays",
         entry(kBarTrail, "", kBarTrail, "1"), entry(kBarTrail, "", kBarTrail, "1")},
        {"a lead byte before | inside a text", entry("a\x81|b", "", "", "1"),
         entry("a\x81|b", "", "", "1")},
        {"empty texts but the id", entry("", "", "", "3"), entry("", "", "", "3")},
        {"no id", entry("a", "1", "x", ""), std::nullopt},
        {"an id of blanks and bars", entry("a", "1", "x", " || "), std::nullopt},
        {"an id with letters", entry("a", "1", "x", "12a"), std::nullopt},
        {"an id with a full-width digit", entry("a", "1", "x", "\xA3\xB1"), std::nullopt},
        {"an id with a blank inside", entry("a", "1", "x", "1 2"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // cleanEntry and append agree: append returns false for a refused row and adds nothing.
        EXPECT_EQ(ItemList::cleanEntry(c.row), c.expected);
        ItemList list;
        EXPECT_EQ(list.append(c.row), c.expected.has_value());
        EXPECT_EQ(list.rows(),
                  c.expected ? std::vector<ItemEntry>{*c.expected} : std::vector<ItemEntry>{});
    }
}

// Whatever a page gave, the rows the list holds are exported and imported
// again as the same rows, each case once as the first row of the file (whose
// leading blanks the export trims) and once after another row.
TEST(ItemListFile, EveryRowOfTheListReadsBack) {
    const ItemEntry hostile[] = {
        entry("  \0 "s, "", "", "1"),
        entry("a||b", "||", "x||", "2"),
        entry("|a", "1|", "|", "3"),
        entry("a\r\nb", "\r", "\n", "4"),
        entry("", "", "", "5"),
        entry("name", "", "", "6"),
        entry("a\x81", "b\xB1", "c\xFE", "7"),
        entry(kWideSpace + kZhong + kWideSpace, kWideSpace, kBarTrail + "|", "8"),
        entry("\x1A"
              "x",
              "\0"s, "x\0"s, "9"),
        entry(kZhong + " | " + kWen, " 1 ", " http://x ", " 10 "),
    };
    TempFolder folder;
    const std::string path = folder.file("list.txt");
    for (const ItemEntry& row : hostile) {
        for (const bool first : {true, false}) {
            // The name is printed through gtest so that bytes such as NUL show up in the trace.
            SCOPED_TRACE(testing::PrintToString(row.name) + (first ? " first" : " second"));
            ItemList list;
            if (!first)
                list.append(entry("before", "", "", "99"));
            ASSERT_TRUE(list.append(row));
            list.append(entry("after", "", "", "98"));
            ASSERT_TRUE(list.exportToFile(path));
            ItemList imported;
            std::string error;
            ASSERT_TRUE(imported.importFromFile(path, &error)) << error;
            EXPECT_EQ(imported.rows(), list.rows());
            // The text round trip must agree with the file round trip.
            EXPECT_EQ(ItemList::parseListText(ItemList::exportText(list.rows())), list.rows());
        }
    }
    // All of them in one file, too.
    ItemList list;
    for (const ItemEntry& row : hostile)
        list.append(row);
    ASSERT_EQ(list.rowCount(), static_cast<int>(std::size(hostile)));
    ASSERT_TRUE(list.exportToFile(path));
    ItemList imported;
    ASSERT_TRUE(imported.importFromFile(path));
    EXPECT_EQ(imported.rows(), list.rows());
}

// The file is read a block at a time: lines that cross blocks, a CR at the
// end of one block before the LF of the next, long lines, and a NUL that
// starts a line in a later block give what the whole text gives.
TEST(ItemListFile, ImportReadsLineByLineAsTheWholeTextReads) {
    std::string text;
    // A fixed seed makes the pseudo-random text the same on every run.
    unsigned state = 7;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        // Every 97th line gets 70000 more bytes, so some lines span whole blocks.
        const std::size_t nameLength = (state >> 8) % 300 + (i % 97 == 0 ? 70000 : 0);
        text += std::string(nameLength, static_cast<char>('a' + i % 26));
        text += "||" + std::to_string(i) + "||" + std::to_string(state % 1000) + "||x";
        text += (state & 1) ? "\r\n" : "\n";
        // Every 500th row is followed by a line that is not a row and an empty line, both of which
        // are skipped.
        if (i % 500 == 0)
            text += "not a row\r\n\r\n";
    }
    // A CR right at the end of the first block.
    text.insert(0, std::string(65536 - 1 - 10, 'p') + "||1||2||x" + "\r\n");
    TempFolder folder;
    const std::string path = folder.file("long.txt");
    writeAll(path, text);
    ItemList list;
    ASSERT_TRUE(list.importFromFile(path));
    const std::vector<ItemEntry> expected = ItemList::parseListText(text);
    // 3000 generated rows plus the prefixed row give 3001; the "not a row" lines add none.
    EXPECT_EQ(expected.size(), 3001u);
    EXPECT_TRUE(list.rows() == expected);

    // The NUL starting the next line ends the reading, so the two lines after it add nothing.
    writeAll(path, text + "\0tail||1||2||x\r\n"s + "late||2||3||y\r\n");
    ASSERT_TRUE(list.importFromFile(path));
    EXPECT_EQ(list.rowCount(), 3001);
}

TEST(ItemListFile, AListOverTheLimitIsRefusedAndTheListKept) {
    TempFolder folder;
    const std::string path = folder.file("huge.txt");
    std::string text;
    text.reserve(static_cast<std::size_t>(ItemList::kMaxImportRows) * 12);
    for (int i = 0; i < ItemList::kMaxImportRows; ++i)
        text += "a||1||2||x\r\n";
    writeAll(path, text + "not a row\r\n");
    ItemList list;
    std::string error;
    // Exactly kMaxImportRows rows are accepted; a trailing line that is no row does not count
    // against the limit.
    ASSERT_TRUE(list.importFromFile(path, &error)) << error;
    EXPECT_EQ(list.rowCount(), ItemList::kMaxImportRows);

    writeAll(path, text + "b||2||3||y\r\n");
    ItemList kept;
    kept.append(entry("kept", "", "", "1"));
    // One real row over the limit refuses the whole import, reports the fixed message, and leaves
    // the earlier rows untouched.
    EXPECT_FALSE(kept.importFromFile(path, &error));
    EXPECT_EQ(error, quillon::text::gbk("宝贝列表文件超过 1000000 行，没有导入"));
    EXPECT_EQ(kept.rows(), std::vector<ItemEntry>{entry("kept", "", "", "1")});
}

// ---------------------------------------------------------------------------
// Rows

TEST(ItemList, DeletesTheFirstRowOfEachName) {
    struct Case {
        const char* name;
        std::vector<std::string> names;
        std::vector<std::string> remainingIds;
        bool reset;
    };
    // Rows by item id: 1 "Apple", 2 "apple", 3 "B", 4 "Apple", 5 "\x81" "A", 6 "App".
    const Case cases[] = {
        {"the upper of two equal names goes", {"APPLE"}, {"2", "3", "4", "5", "6"}, true},
        {"each name takes the next match", {"apple", "apple"}, {"3", "4", "5", "6"}, true},
        {"whole text only", {"Ap", "Apple pie"}, {"1", "2", "3", "4", "5", "6"}, false},
        {"no case folding inside a double-byte character",
         {"\x81"
          "a"},
         {"1", "2", "3", "4", "5", "6"},
         false},
        {"a double-byte name",
         {"\x81"
          "A",
          "b"},
         {"1", "2", "4", "6"},
         true},
        {"nothing", {}, {"1", "2", "3", "4", "5", "6"}, false},
    };
    for (const Case& c : cases) {
        ItemList list;
        RecordingObserver observer(list);
        list.setObserver(&observer);
        // Ids are 1..6 in order of appending, taken from rowCount() + 1.
        for (const char* name : {"Apple", "apple", "B", "Apple",
                                 "\x81"
                                 "A",
                                 "App"})
            list.append(entry(name, "", "", std::to_string(list.rowCount() + 1)));
        // Each name deletes the first remaining row whose whole name matches ignoring ASCII case.
        // "apple" twice removes ids 1 and then 2. A byte after a lead byte is compared as it is,
        // so "\x81" "a" matches nothing. A reset notice comes only when some row was deleted.
        list.deleteByNames(c.names);
        std::vector<std::string> ids;
        for (const ItemEntry& row : list.rows())
            ids.push_back(row.itemId);
        EXPECT_EQ(ids, c.remainingIds) << c.name;
        EXPECT_EQ(observer.resets(), c.reset ? 1 : 0) << c.name;
    }
}

TEST(ItemList, APositionPastTheEndReadsEmpty) {
    ItemList list;
    list.append(entry("a", "1", "x", "9"));
    EXPECT_EQ(list.row(0), entry("a", "1", "x", "9"));
    // Positions below zero or past the end read as an empty ItemEntry.
    EXPECT_EQ(list.row(1), ItemEntry{});
    EXPECT_EQ(list.row(-1), ItemEntry{});
    list.clear();
    EXPECT_EQ(list.row(0), ItemEntry{});
}

TEST(ItemList, ConcurrentAppendsKeepEveryRowAndTellTheObserver) {
    ItemList list;
    RecordingObserver observer(list);
    list.setObserver(&observer);
    constexpr int kThreads = 4;
    constexpr int kRowsEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread's row prices count 0..199, so that thread's order can be checked afterwards.
        threads.emplace_back([&list, t] {
            for (int i = 0; i < kRowsEach; ++i)
                list.append(entry("t" + std::to_string(t), std::to_string(i), "", "1"));
        });
    }
    // A reader at the same time, as the workers read rows during a run.
    std::thread reader([&list] {
        for (int i = 0; i < 2000; ++i)
            (void)list.row(i % 50);
    });
    for (std::thread& thread : threads)
        thread.join();
    reader.join();

    const std::vector<ItemEntry> rows = list.rows();
    // 4 threads × 200 rows give 800 rows in all.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kThreads * kRowsEach));
    // Each thread's rows stay in its own order.
    for (int t = 0; t < kThreads; ++t) {
        int next = 0;
        for (const ItemEntry& row : rows) {
            if (row.name == "t" + std::to_string(t)) {
                EXPECT_EQ(row.price, std::to_string(next++));
            }
        }
        EXPECT_EQ(next, kRowsEach);
    }
    std::vector<int> positions = observer.positions();
    std::sort(positions.begin(), positions.end());
    std::vector<int> expected(kThreads * kRowsEach);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<int>(i);
    // Each position from 0 to 799 was announced exactly once, and allSeen shows every row was
    // already readable when its notice came.
    EXPECT_EQ(positions, expected);
    EXPECT_TRUE(observer.allSeen());
}

} // namespace
