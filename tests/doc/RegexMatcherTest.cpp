/*
 * Exercises RegexMatcher: create compiles a GBK pattern, execute searches a GBK subject and keeps
 * a numbered list of matches, and matchText and subMatch read that list by 1-based numbers, giving
 * "" for anything out of range. Most cases run twice, once with default RegexLimits and once with
 * useJit off, and both runs must give the same results. Patterns and subjects are compared
 * character by character, not byte by byte. By default create is case-insensitive, multiline and
 * global. The bad-input tests show that the step limit, the per-line stretch budget and the time
 * budget end runaway searches while keeping the matches found before them. Copies share the
 * compiled pattern but each keeps its own list.
 */
#include "doc/RegexMatcher.h"

#include "text/TextCodec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quillon::doc {
namespace {

using text::gbk;

// The patterns the store reader and the description pictures use, byte for
// byte; "\n" is a real line feed in the pattern text.
const std::string kPlainItem =
    "<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>";
// The pattern ends in a bare line feed, so on CRLF pages the "\r" before it stops every match.
const std::string kPlainPrice = "&yen;</s><strong>(.*?)</strong>\n";
const std::string kVanguardItem =
    "<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>";
const std::string kVanguardPrice = "<span class=\"c-price\">(.*?)</span>";
// Exactly two blanks must stand before href; a link with one blank is not matched.
const std::string kStreetItem = "<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">";
// A function, not a constant, because the pattern contains Chinese text that has to go through gbk
// at run time.
std::string streetPrice() {
    return gbk("<strong>(.*?) 元</strong>");
}
// Written in capitals, yet it matches lowercase tags because create is case-insensitive by
// default.
const std::string kDescPicture = "<IMG .*?\"http://(.*?)\".*?>";
const std::string kChineseChar = "([\\u4e00-\\u9fa5])";
const std::string kBackground = "background=\"\"http://(.*?)\"\"";

// All nine patterns above, for the tests that loop over every one of them.
std::vector<std::string> systemPatterns() {
    return {kPlainItem,    kPlainPrice,  kVanguardItem, kVanguardPrice, kStreetItem,
            streetPrice(), kDescPicture, kChineseChar,  kBackground};
}

// id and price are ASCII; plainListPage converts the whole page, name included, to GBK.
struct ListItem {
    std::string id;
    std::string name; // UTF-8
    std::string price;
};

// A store list page in the plain layout: the link, the name on a line of its
// own, the indented closing tag, then the price.
std::string plainListPage(const std::vector<ListItem>& items, const std::string& eol = "\n") {
    // The page is built in UTF-8 and converted once at the end. eol sets every line break, so the
    // same items can produce an LF page or a CRLF page.
    std::string page = "<html><body>" + eol + "<div class=\"shop-hesper-bd grid\">" + eol;
    for (const ListItem& item : items) {
        page += "<div class=\"item\">" + eol;
        page += "<a target=\"_blank\" href=\"http://item.taobao.com/item.htm?id=" + item.id +
                "&spm=a1z10.3-c.w4002\" class=\"permalink\" style=\"\">" + eol;
        page += item.name + eol;
        page += "        </a>" + eol;
        page += "<div class=\"price\"><s>&yen;</s><strong>" + item.price + "</strong>" + eol;
        page += "</div>" + eol;
    }
    page += "</div></body></html>" + eol;
    return gbk(page);
}

// Item i gets the id 520000000 + i and the price "i.00", so the 4500th price is "4500.00". Every
// name begins with the same five Chinese characters, which the thread test counts.
std::vector<ListItem> numberedItems(int count) {
    std::vector<ListItem> items;
    for (int i = 1; i <= count; ++i) {
        items.push_back({std::to_string(520000000 + i), "女装 连衣裙 " + std::to_string(i),
                         std::to_string(i) + ".00"});
    }
    return items;
}

// Same defaults as RegexLimits{} except useJit, so the interpreter runs under identical bounds.
RegexLimits interpreterOnly() {
    RegexLimits limits;
    limits.useJit = false;
    return limits;
}

// An empty groups list means the pattern must find no match at all; each inner list holds the
// groups of one match in order.
struct PatternCase {
    const char* what;
    std::string pattern;                          // GBK
    std::string subject;                          // GBK
    std::vector<std::vector<std::string>> groups; // per match, groups from 1, UTF-8
};

std::vector<PatternCase> patternCases() {
    const std::vector<ListItem> two = {{"1001", "女装 春款", "88.00"}, {"1002", "童鞋", "120.50"}};
    // The first link puts "spm=…&" before "id=", so the lazy ".*?id=" has to skip it. There are
    // three price spans but only two links.
    const std::string vanguardPage =
        gbk("<dl class=\"item\"><dd class=\"detail\">\n"
            "<a class=\"item-name\" href=\"http://item.taobao.com/item.htm?spm=a1z10.1&id=520001\" "
            "target=\"_blank\">夏季 T恤</a><a class=\"item-name\" "
            "href=\"http://item.taobao.com/item.htm?id=520002\" target=\"_blank\">短裤</a>\n"
            "<div class=\"attribute\"><span class=\"c-price\">58.00</span></div>\n"
            "<div class=\"attribute\"><span class=\"c-price\">39.90</span></div>\n"
            "<div class=\"attribute\"><span class=\"c-price\">12.00</span></div>\n");
    // Only the first li has two blanks before href, so kStreetItem matches once; the yuan price
    // appears once.
    const std::string streetPage =
        gbk("<li><a title=\"女包 单肩\"  href=\"http://item.taobao.com/item.htm?id=3301\" "
            "target=\"_blank\"><img src=\"x.jpg\"></a>\n<strong>35.00 元</strong></li>\n"
            "<li><a title=\"only one blank\" href=\"http://item.taobao.com/item.htm?id=3302\" "
            "target=\"_blank\"></a></li>\n");
    // One lowercase img with an attribute before src, one uppercase IMG, and a background address
    // in doubled quotes, which kDescPicture must not pick up.
    const std::string description =
        gbk("<p>宝贝详情</p><p><img align=\"absmiddle\" "
            "src=\"http://img01.taobaocdn.com/imgextra/i1/a.jpg\"></p>\n"
            "<P><IMG src=\"http://img02.taobaocdn.com/b.gif\" border=0></P>\n"
            "<table><tr><td background=\"\"http://img03.taobaocdn.com/bg.jpg\"\" "
            "width=750></td></tr></table>");

    return {
        {"plain item links and the names on their own lines",
         kPlainItem,
         plainListPage(two),
         {{"http://item.taobao.com/item.htm?id=1001&spm=a1z10.3-c.w4002", "女装 春款"},
          {"http://item.taobao.com/item.htm?id=1002&spm=a1z10.3-c.w4002", "童鞋"}}},
        {"plain page with CRLF: no line feed right after the link",
         kPlainItem,
         plainListPage(two, "\r\n"),
         {}},
        {"plain prices end at a line feed",
         kPlainPrice,
         plainListPage(two),
         {{"88.00"}, {"120.50"}}},
        {"plain prices on a CRLF page", kPlainPrice, plainListPage(two, "\r\n"), {}},
        {"item-name links: lazy groups stop at the first quote and the first </a>",
         kVanguardItem,
         vanguardPage,
         {{"520001", "夏季 T恤"}, {"520002", "短裤"}}},
        {"three c-price spans", kVanguardPrice, vanguardPage, {{"58.00"}, {"39.90"}, {"12.00"}}},
        {"title links need two blanks before href",
         kStreetItem,
         streetPage,
         {{"女包 单肩", "3301"}}},
        {"prices in yuan", streetPrice(), streetPage, {{"35.00"}}},
        {"picture tags in either case",
         kDescPicture,
         description,
         {{"img01.taobaocdn.com/imgextra/i1/a.jpg"}, {"img02.taobaocdn.com/b.gif"}}},
        {"doubled quotes around background addresses",
         kBackground,
         description,
         {{"img03.taobaocdn.com/bg.jpg"}}},
        {"each Chinese character of an address",
         kChineseChar,
         gbk("img.taobao.com/图片/a.jpg"),
         {{"图"}, {"片"}}},
        {"one Chinese character", kChineseChar, gbk("http://img.taobao.com/宝.jpg"), {{"宝"}}},
        {"no Chinese character in ASCII",
         kChineseChar,
         "http://img01.taobaocdn.com/imgextra/i1/a.jpg",
         {}},
        {"full-width punctuation lies outside the range", kChineseChar, gbk("，。！"), {}},
    };
}

// Groups are compared after gbk, and the group count expected comes from the first match, or 0
// when none are expected. The final check asks one match past the end and must get "".
void checkCase(const PatternCase& c, const RegexLimits& limits) {
    SCOPED_TRACE(c.what);
    RegexMatcher matcher;
    matcher.setLimits(limits);
    ASSERT_TRUE(matcher.create(c.pattern));
    EXPECT_EQ(matcher.pattern(), c.pattern);
    const int count = matcher.execute(c.subject);
    EXPECT_FALSE(matcher.limitReached());
    // ASSERT rather than EXPECT, because the loop below indexes c.groups by match number and would
    // read past its end on a count mismatch.
    ASSERT_EQ(count, static_cast<int>(c.groups.size()));
    EXPECT_EQ(matcher.matchCount(), count);
    EXPECT_EQ(matcher.subMatchCount(), c.groups.empty() ? 0 : static_cast<int>(c.groups[0].size()));
    for (int n = 1; n <= count; ++n) {
        const auto& expected = c.groups[static_cast<std::size_t>(n) - 1];
        for (int g = 1; g <= static_cast<int>(expected.size()); ++g) {
            EXPECT_EQ(matcher.subMatch(n, g), gbk(expected[static_cast<std::size_t>(g) - 1]))
                << "match " << n << " group " << g;
        }
    }
    EXPECT_EQ(matcher.subMatch(count + 1, 1), "");
}

TEST(RegexMatcherPatterns, SystemPatternsOnTheirPages) {
    for (const PatternCase& c : patternCases())
        checkCase(c, RegexLimits{});
}

TEST(RegexMatcherPatterns, InterpreterGivesTheSameResults) {
    for (const PatternCase& c : patternCases())
        checkCase(c, interpreterOnly());
}

// Every pattern must give zero matches and no groups on an empty subject.
TEST(RegexMatcherPatterns, EmptySubjectHasNoMatch) {
    for (const std::string& pattern : systemPatterns()) {
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.create(pattern)) << pattern;
        EXPECT_EQ(matcher.execute(""), 0) << pattern;
        EXPECT_EQ(matcher.subMatchCount(), 0);
        EXPECT_EQ(matcher.subMatch(1, 1), "");
    }
}

// Groups come back as the subject's own GBK bytes, not UTF-8. The whole match runs on through the
// line feed and indentation that the pattern's "\n\\s*</a>" consumes.
TEST(RegexMatcherPatterns, GroupsComeBackAsGbkBytes) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create(kPlainItem));
    ASSERT_EQ(matcher.execute(plainListPage({{"7", "女装", "1.00"}})), 1);
    EXPECT_EQ(matcher.subMatch(1, 2), "\xC5\xAE\xD7\xB0");
    const std::string whole = matcher.matchText(1);
    const std::string tail = "\xC5\xAE\xD7\xB0\n        </a>";
    ASSERT_GT(whole.size(), tail.size());
    EXPECT_EQ(whole.substr(whole.size() - tail.size()), tail);
}

// Pattern and subject are compared by character, not by GBK byte: the trail
// byte of 乂 is "V" and that of 乗 is "\".
TEST(RegexMatcherPatterns, TrailBytesAreNotAsciiCharacters) {
    RegexMatcher matcher;
    // Case-insensitive by default, so a byte-wise search would also accept the "V" trail byte; 0
    // matches proves it does not.
    ASSERT_TRUE(matcher.create("(v)"));
    EXPECT_EQ(matcher.execute(gbk("乂乗")), 0);
    ASSERT_EQ(matcher.execute(gbk("乂v")), 1);
    EXPECT_EQ(matcher.matchText(1), "v");

    // The "+" repeats the whole double-byte character, so all three are taken as one match.
    ASSERT_TRUE(matcher.create(gbk("乂+")));
    ASSERT_EQ(matcher.execute(gbk("a乂乂乂b")), 1);
    EXPECT_EQ(matcher.matchText(1), gbk("乂乂乂"));
}

// The flags default to the same values as create's defaults; a case turns one off to test it.
struct DialectCase {
    const char* pattern;
    const char* subject;
    int count;
    const char* firstMatch = "";
    bool ignoreCase = true;
    bool multiline = true;
    bool global = true;
};

TEST(RegexMatcherDialect, Rules) {
    const DialectCase cases[] = {
        {.pattern = "a.b", .subject = "a\rb", .count = 1, .firstMatch = "a\rb"},
        {.pattern = "a.b", .subject = "a\nb", .count = 0},
        {.pattern = "x\\sy",
         .subject = "x y x\ty x\ny x\ry x\vy x\fy",
         .count = 6,
         .firstMatch = "x y"},
        {.pattern = "\\u0041\\u00e9",
         .subject = "zA\xA8\xA6",
         .count = 1,
         .firstMatch = "A\xA8\xA6"},
        {.pattern = "IMG", .subject = "<img>", .count = 1, .firstMatch = "img"},
        {.pattern = "img", .subject = "<IMG>", .count = 0, .ignoreCase = false},
        {.pattern = "^b", .subject = "a\nb", .count = 1, .firstMatch = "b"},
        {.pattern = "^b", .subject = "a\nb", .count = 0, .multiline = false},
        {.pattern = "a$", .subject = "a\n", .count = 0, .multiline = false},
        {.pattern = "a.", .subject = "a1 a2 a3", .count = 1, .firstMatch = "a1", .global = false},
        {.pattern = "aa", .subject = "aaaaa", .count = 2, .firstMatch = "aa"},
        // Empty matches step one character on, a double-byte one included.
        {.pattern = "x*",
         .subject = "a\xC5\xAE"
                    "b",
         .count = 4},
    };
    for (const DialectCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.create(c.pattern, c.ignoreCase, c.multiline, c.global));
        EXPECT_EQ(matcher.execute(c.subject), c.count);
        EXPECT_EQ(matcher.matchText(1), c.firstMatch);
    }
}

TEST(RegexMatcherDialect, ConsecutiveEmptyAndNonEmptyMatches) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create("a*"));
    // The list is: an empty match before b, then "aaa", then an empty match at the end, right
    // where "aaa" ended. No empty match appears between the a's.
    ASSERT_EQ(matcher.execute("baaa"), 3);
    EXPECT_EQ(matcher.matchText(1), "");
    EXPECT_EQ(matcher.matchText(2), "aaa");
    EXPECT_EQ(matcher.matchText(3), "");
}

// A matcher with no pattern gives 0 and "". Numbers below 1, past the last match or past the last
// group give "", and so does a group that took no part.
TEST(RegexMatcherNumbers, OutOfRangeAndAbsentGroups) {
    RegexMatcher matcher;
    EXPECT_EQ(matcher.matchCount(), 0);
    EXPECT_EQ(matcher.subMatch(1, 1), "");

    ASSERT_TRUE(matcher.create("(a)|(b)"));
    ASSERT_EQ(matcher.execute("b"), 1);
    EXPECT_EQ(matcher.subMatchCount(), 2);
    EXPECT_EQ(matcher.subMatch(1, 1), ""); // took no part
    EXPECT_EQ(matcher.subMatch(1, 2), "b");
    EXPECT_EQ(matcher.subMatch(0, 2), "");
    EXPECT_EQ(matcher.subMatch(2, 2), "");
    EXPECT_EQ(matcher.subMatch(1, 0), "");
    EXPECT_EQ(matcher.subMatch(1, 3), "");
    EXPECT_EQ(matcher.subMatch(-1, -1), "");
    EXPECT_EQ(matcher.matchText(0), "");
    EXPECT_EQ(matcher.matchText(1), "b");
    EXPECT_EQ(matcher.matchText(2), "");
}

// Creating a new pattern empties the previous match list and replaces the stored pattern text.
TEST(RegexMatcherLifecycle, CreateDropsThePreviousList) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create(kVanguardPrice));
    ASSERT_EQ(matcher.execute("<span class=\"c-price\">1</span>"), 1);
    ASSERT_TRUE(matcher.create(kPlainPrice));
    EXPECT_EQ(matcher.matchCount(), 0);
    EXPECT_EQ(matcher.subMatch(1, 1), "");
    EXPECT_EQ(matcher.pattern(), kPlainPrice);
}

// Whatever was compiled before, a rejected pattern leaves an empty pattern() and an empty list.
// Execute then finds nothing, and replace gives the subject back unchanged.
TEST(RegexMatcherLifecycle, BadPatternLeavesNoEngine) {
    const char* bad[] = {"(", "[a-", "a{2,1}", "\\", "(?<n>a)(?<n>b)", "*a", "\\C"};
    for (const char* pattern : bad) {
        SCOPED_TRACE(pattern);
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.create("(x)"));
        ASSERT_EQ(matcher.execute("x"), 1);
        EXPECT_FALSE(matcher.create(pattern));
        EXPECT_EQ(matcher.pattern(), "");
        EXPECT_EQ(matcher.matchCount(), 0);
        EXPECT_EQ(matcher.execute("x ( a"), 0);
        EXPECT_EQ(matcher.subMatch(1, 1), "");
        EXPECT_EQ(matcher.replace("x ( a", "y"), "x ( a");
    }
}

// The copy starts with the original's list, but later executes on either side change only that
// side's own list.
TEST(RegexMatcherLifecycle, CopySharesTheMatchesAndKeepsThemOnReexecute) {
    RegexMatcher original;
    ASSERT_TRUE(original.create(kVanguardPrice));
    ASSERT_EQ(original.execute("<span class=\"c-price\">1</span><span class=\"c-price\">2</span>"),
              2);
    RegexMatcher copy = original;
    EXPECT_EQ(copy.matchCount(), 2);
    EXPECT_EQ(copy.subMatch(2, 1), "2");
    EXPECT_EQ(copy.pattern(), kVanguardPrice);

    ASSERT_EQ(original.execute("<span class=\"c-price\">9</span>"), 1);
    EXPECT_EQ(copy.matchCount(), 2);
    EXPECT_EQ(copy.subMatch(2, 1), "2");

    // The copy searches with the shared pattern on its own.
    ASSERT_EQ(copy.execute("<span class=\"c-price\">5</span>"), 1);
    EXPECT_EQ(copy.subMatch(1, 1), "5");
    EXPECT_EQ(original.subMatch(1, 1), "9");
}

// Subject and expected text are UTF-8 and go through gbk in the test. The replacement is passed as
// written, and every replacement is ASCII.
struct ReplaceCase {
    const char* pattern;
    const char* subject; // UTF-8
    const char* replacement;
    const char* expected;
    bool global = true;
};

// $n and $& insert groups and the whole match; $` and $' insert the text before and after it. $$
// gives a literal "$". $0, $9 without a ninth group, and a trailing lone "$" stay as they are.
// "$12" with one group reads as $1 followed by "2". A group that took no part inserts "". With
// global off, only the first match is replaced.
TEST(RegexMatcherReplace, GroupReferences) {
    const ReplaceCase cases[] = {
        {"(\\d+)-(\\d+)", "10-20 and 3-4", "$2:$1", "20:10 and 4:3"},
        {"(\\d+)", "a1b22", "<$&>", "a<1>b<22>"},
        {"b", "abc", "[$`|$']", "a[a|c]c"},
        {"(x)", "x", "$$1 $0 $9 $", "$1 $0 $9 $"},
        {"(x)", "x", "$12", "x2"},
        {"(a)|(b)", "ab", "[$2]", "[][b]"},
        {"o", "foo", "0", "f0o", false},
        {"(女)", "女装 女鞋", "[$1]", "[女]装 [女]鞋"},
        {"q", "no match here", "z", "no match here"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.replacement);
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.create(gbk(c.pattern), true, true, c.global));
        EXPECT_EQ(matcher.replace(gbk(c.subject), c.replacement), gbk(c.expected));
    }
}

// Replace searches on its own, so a following subMatch still sees the list from the last execute.
TEST(RegexMatcherReplace, LeavesTheMatchListAlone) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create("(\\d)"));
    ASSERT_EQ(matcher.execute("1 2 3"), 3);
    EXPECT_EQ(matcher.replace("7", "x"), "x");
    EXPECT_EQ(matcher.matchCount(), 3);
    EXPECT_EQ(matcher.subMatch(3, 1), "3");
}

// 9000 entries push the page past two megabytes. The search must still find every one in both
// modes without touching any limit.
TEST(RegexMatcherBadInput, TwoMegabytePageFindsEveryEntry) {
    std::vector<ListItem> items = numberedItems(9000);
    const std::string page = plainListPage(items);
    ASSERT_GT(page.size(), 2'000'000u);
    for (const RegexLimits& limits : {RegexLimits{}, interpreterOnly()}) {
        RegexMatcher names;
        names.setLimits(limits);
        ASSERT_TRUE(names.create(kPlainItem));
        ASSERT_EQ(names.execute(page), 9000);
        EXPECT_FALSE(names.limitReached());
        EXPECT_EQ(names.subMatch(9000, 2), gbk(items.back().name));
        RegexMatcher prices;
        prices.setLimits(limits);
        ASSERT_TRUE(prices.create(kPlainPrice));
        ASSERT_EQ(prices.execute(page), 9000);
        EXPECT_EQ(prices.subMatch(4500, 1), "4500.00");
    }
}

// Nested repeats backtrack exponentially on the run of a's; the step limit
// ends the search and the matches before it are kept.
TEST(RegexMatcherBadInput, BacktrackingStopsAtTheStepLimit) {
    // Three short "ab" matches come before the run of a's. The "b" after "c" is on the same
    // runaway line, so the limit cuts it off too and the count stays 3.
    const std::string subject = "ab ab ab " + std::string(30, 'a') + "cb";
    for (const RegexLimits& limits : {RegexLimits{}, interpreterOnly()}) {
        SCOPED_TRACE(limits.useJit ? "jit" : "interpreter");
        RegexMatcher matcher;
        matcher.setLimits(limits);
        ASSERT_TRUE(matcher.create("(a*)*b"));
        EXPECT_EQ(matcher.execute(subject), 3);
        EXPECT_TRUE(matcher.limitReached());
        EXPECT_EQ(matcher.matchText(3), "ab");

        // The matcher stays usable.
        EXPECT_EQ(matcher.execute("aab"), 1);
        EXPECT_FALSE(matcher.limitReached());
    }
}

// A start position that runs into a limit gives up the rest of its line
// only: matches before it, later on the page and on later lines are found.
TEST(RegexMatcherBadInput, ARunawayLineSkipsOnlyItsStretch) {
    // Picture tags without a closing ">": every start tries every pair of
    // quotes after it, cubic in the line: 8 KB runs into the step limit at
    // its first start; 2 KB may stay under it at each start, but not under
    // the stretch budget for all of them.
    auto runaway = [](std::size_t bytes) {
        std::string line;
        while (line.size() < bytes)
            line += "<IMG \"http://a";
        return line;
    };
    // Each case lists group 1 of every match it must still find despite the runaway stretch.
    struct Case {
        const char* what;
        std::string pattern;
        std::string subject;
        std::vector<std::string> groups; // group 1 of each match
    };
    // In the third case a picture sits on the same line just before the runaway. It is matched
    // before the runaway starts, so the limit does not lose it.
    const Case cases[] = {
        {"2 KB runaway line between two pictures",
         kDescPicture,
         "<img src=\"http://a.example/1.jpg\">\n" + runaway(2048) +
             "\n<img src=\"http://a.example/2.jpg\">",
         {"a.example/1.jpg", "a.example/2.jpg"}},
        {"8 KB runaway line, then a picture, twice",
         kDescPicture,
         runaway(8192) + "\n<IMG src=\"http://a.example/3.jpg\">\n" + runaway(8192) +
             "\r\n<img  src=\"http://a.example/4.jpg\" />",
         {"a.example/3.jpg", "a.example/4.jpg"}},
        {"a picture before the runaway on its own line is kept",
         kDescPicture,
         "<img src=\"http://a.example/5.jpg\">" + runaway(8192) +
             "\n<img src=\"http://a.example/6.jpg\">",
         {"a.example/5.jpg", "a.example/6.jpg"}},
        {"exponential backtracking on one line, matches on the next",
         "((a*)*b)",
         "ab " + std::string(30, 'a') + "cb\nab",
         {"ab", "ab"}},
    };
    // limits is a copy per pass, so the changes below do not affect the next pass's starting
    // values.
    for (RegexLimits limits : {RegexLimits{}, interpreterOnly()}) {
        // Only the per-stretch bounds are under test: a smaller step limit
        // keeps it quick, and the whole search may take long on a slow build.
        limits.matchLimit = 1'000'000;
        limits.timeBudget = std::chrono::minutes(2);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (limits.useJit ? " (jit)" : " (interpreter)"));
            RegexMatcher matcher;
            matcher.setLimits(limits);
            ASSERT_TRUE(matcher.create(c.pattern));
            ASSERT_EQ(matcher.execute(c.subject), static_cast<int>(c.groups.size()));
            // The limit is reported even though every expected match was found, because the
            // runaway stretch was given up.
            EXPECT_TRUE(matcher.limitReached());
            for (std::size_t n = 0; n < c.groups.size(); ++n)
                EXPECT_EQ(matcher.subMatch(static_cast<int>(n) + 1, 1), c.groups[n]);

            // Replace skips the same stretch.
            EXPECT_EQ(matcher.replace(c.subject, "").find("http://a.example"), std::string::npos);
        }
    }
}

// Each match starts a new stretch; the line's end is looked up once per
// line, or a long line of many matches would cost its length per match.
TEST(RegexMatcherBadInput, EveryMatchOfALongLineIsFound) {
    // 512 Ki copies of one Chinese character make a single line; the subject is two such lines,
    // and every character is one match.
    std::string line;
    for (int i = 0; i < 512 * 1024; ++i)
        line += gbk("中");
    RegexLimits limits;
    // The default time budget is replaced, giving room for over a million matches; the test checks
    // that no limit is reached.
    limits.timeBudget = std::chrono::seconds(20);
    RegexMatcher matcher;
    matcher.setLimits(limits);
    ASSERT_TRUE(matcher.create(kChineseChar));
    EXPECT_EQ(matcher.execute(line + "\n" + line), 2 * 512 * 1024);
    EXPECT_FALSE(matcher.limitReached());
}

// Two megabytes on one line, each opening tag without its closing one before
// the line feed: every start position scans to the end of the line, which
// the time budget cuts short.
TEST(RegexMatcherBadInput, LazyScanWithoutClosingMarkerEnds) {
    // The closing tag is on the next line and "." does not cross the line feed, so no start
    // position can match.
    std::string subject;
    while (subject.size() < 2'000'000)
        subject += "<span class=\"c-price\">9.90";
    subject += "\n</span>";

    for (RegexLimits limits : {RegexLimits{}, interpreterOnly()}) {
        SCOPED_TRACE(limits.useJit ? "jit" : "interpreter");
        // A short budget, so ending the search depends on the time limit and not on finishing the
        // scan.
        limits.timeBudget = std::chrono::milliseconds(50);
        RegexMatcher matcher;
        matcher.setLimits(limits);
        ASSERT_TRUE(matcher.create(kVanguardPrice));
        EXPECT_EQ(matcher.execute(subject), 0);
        // The machine code may skip hopeless starts; the interpreter cannot.
        if (!limits.useJit) {
            EXPECT_TRUE(matcher.limitReached());
        }
    }
}

// Each byte takes the low eight bits of one generator output, so any byte value, zero included,
// can appear.
std::string randomBytes(std::mt19937& rng, std::size_t size) {
    std::string bytes(size, '\0');
    for (char& b : bytes)
        b = static_cast<char>(rng() & 0xFF);
    return bytes;
}

// A fixed seed makes every run see the same subjects and patterns. The only checks are that
// nothing fails and that counts are never negative.
TEST(RegexMatcherBadInput, RandomBytesAsSubjectAndPattern) {
    std::mt19937 rng(20240611);
    RegexLimits limits;
    limits.matchLimit = 100'000;
    limits.timeBudget = std::chrono::milliseconds(20);
    std::vector<std::string> patterns = systemPatterns();
    for (int round = 0; round < 200; ++round) {
        // Random bytes with markup pieces, so that some searches get far.
        std::string subject = randomBytes(rng, rng() % 3000);
        // The position runs from 0 to size inclusive, so the markup can also land at the very end
        // or in an empty subject.
        subject.insert(rng() % (subject.size() + 1), "<span class=\"c-price\">\x81</span>\n");

        RegexMatcher matcher;
        matcher.setLimits(limits);
        // The rounds cycle through the nine patterns.
        ASSERT_TRUE(matcher.create(patterns[static_cast<std::size_t>(round) % patterns.size()]));
        const int count = matcher.execute(subject);
        ASSERT_GE(count, 0);
        for (int n = 1; n <= count; ++n)
            (void)matcher.subMatch(n, 1);

        RegexMatcher random;
        random.setLimits(limits);
        // Most random patterns fail to compile. Such a matcher must then give 0 from execute
        // instead of using an old or half-built engine.
        if (random.create(randomBytes(rng, rng() % 24))) {
            const int found = random.execute(subject);
            for (int n = 1; n <= found; ++n)
                (void)random.matchText(n);
            (void)random.replace(subject, "$1$&");
        } else {
            EXPECT_EQ(random.execute(subject), 0);
        }
    }
}

// Invalid GBK bytes before and after the markup do not stop the match or get into its group.
TEST(RegexMatcherBadInput, InvalidGbkAroundAMatch) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create(kVanguardPrice));
    ASSERT_EQ(matcher.execute("\x81\xFF\x80<span class=\"c-price\">9.90</span>\x81"), 1);
    EXPECT_EQ(matcher.subMatch(1, 1), "9.90");
}

TEST(RegexMatcherThreads, MatchersAndCopiesOnSeveralThreads) {
    const std::vector<ListItem> items = numberedItems(300);
    const std::string page = plainListPage(items);
    RegexMatcher prototype;
    ASSERT_TRUE(prototype.create(kPlainItem));
    ASSERT_EQ(prototype.execute(page), 300);

    // Four copies of the prototype, each starting with its 300 matches and sharing its compiled
    // pattern.
    std::vector<RegexMatcher> copies(4, prototype);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < copies.size(); ++t) {
        threads.emplace_back([&, t] {
            RegexMatcher own;
            // Even-numbered threads count prices (one per item), odd-numbered ones count Chinese
            // characters (five per item), each on its own matcher.
            own.create(t % 2 == 0 ? kPlainPrice : kChineseChar);
            const int expected = t % 2 == 0 ? 300 : 5 * 300; // 女装 连衣裙 per name
            for (int round = 0; round < 10; ++round) {
                if (own.execute(page) != expected)
                    ++failures;
                if (copies[t].execute(page) != 300)
                    ++failures;
                if (copies[t].subMatch(300, 2) != gbk(items.back().name))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // The copies' executes on other threads leave the prototype's own list untouched.
    EXPECT_EQ(prototype.subMatch(1, 2), gbk(items.front().name));
}

} // namespace
} // namespace quillon::doc
