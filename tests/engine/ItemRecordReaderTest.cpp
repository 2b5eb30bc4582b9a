/*
 * Tests for ItemRecordReader, which turns a loaded item.get answer plus the settings into an
 * ItemRecord and cleans its title, description and prices. The helpers build the answers. element
 * converts GBK text to UTF-8 and wraps it in a tag, skusElement lays out SKU lists, answer wraps
 * the item elements in the response envelope and loads them, and read calls readBasicFields with
 * the item id "42". The tests cover field mapping, defaults for unusable answers, the title and
 * description clean-ups, the version-dependent codes and the semicolon rules. They also cover SKU
 * text, price rounding and failure reasons, text replacements, and the fact that live Settings are
 * read at each call.
 */
#include "engine/ItemRecordReader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "doc/XmlDocument.h"
#include "model/Settings.h"
#include "text/TextCodec.h"

namespace quillon::engine {
namespace {

using model::SettingsValues;

// "亅": its second byte is "|".
constexpr std::string_view kTrailPipe = "\x81\x7C";
// The full-width comma and blank.
constexpr std::string_view kWideComma = "\xA3\xAC";
// Used to show that the trimming of SKU entries removes a full-width blank as well as an ASCII
// one.
constexpr std::string_view kWideBlank = "\xA1\xA1";

// One element of the item, its GBK text sent as UTF-8 as the platform does.
std::string element(std::string_view name, std::string_view gbkText) {
    // No escaping is applied to the text, so a test that wants escaped markup in the answer passes
    // it already escaped, such as "&lt;p&gt;".
    std::string out = "<" + std::string(name) + ">";
    // The record comes back in GBK (the state is compared against the GBK bytes), so each field
    // makes the round trip GBK, then UTF-8 in the answer, then GBK in the record.
    out += text::gbkToUtf8(gbkText);
    out += "</" + std::string(name) + ">";
    return out;
}

// One SKU's fields, which the reader joins as price:quantity:outer_id:properties followed by ";".
// For example, {"10","5","a","1:2"} gives "10:5:a:1:2;".
struct Sku {
    std::string price;
    std::string quantity;
    std::string outerId; // left out of the answer when empty
    std::string properties;
};

// Builds a <skus> list in vector order, and the reader keeps that order in skuText.
std::string skusElement(const std::vector<Sku>& skus) {
    std::string out = "<skus>";
    for (const Sku& sku : skus) {
        out += "<sku>" + element("price", sku.price) + element("quantity", sku.quantity);
        // An omitted outer_id reads as an empty field, so the entry gets two colons in a row, as
        // in "11:6::1:3;".
        if (!sku.outerId.empty())
            out += element("outer_id", sku.outerId);
        // Every sku carries sku_id 1, and no expected skuText contains it, so the reader leaves
        // sku_id out.
        out += element("properties", sku.properties) + "<sku_id>1</sku_id></sku>";
    }
    out += "</skus>";
    return out;
}

// A taobao.item.get answer as the open platform sends it.
doc::XmlDocument answer(std::string_view itemElements) {
    // The declaration and the trailing comment mirror the platform's envelope, and the reader must
    // look past both to reach <item>.
    std::string bytes = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>";
    bytes += itemElements;
    bytes += "</item></item_get_response><!--top173158.cm3-->";
    doc::XmlDocument document;
    // A malformed fixture is reported here, but the document is still returned so that the test
    // goes on.
    EXPECT_TRUE(document.load(bytes));
    return document;
}

ItemRecord read(std::string_view itemElements, const SettingsValues& settings = {}) {
    // The item id is passed in rather than read from the answer, and record.itemId echoes it.
    return ItemRecordReader::readBasicFields(answer(itemElements), "42", settings);
}

// Percent and decimals stay text because the reader parses them itself, which lets tests pass odd
// forms such as " 2 ", "two" or "-1".
SettingsValues priceAdjusted(std::string percent, std::string decimals) {
    SettingsValues settings;
    settings.priceAdjust = true;
    settings.pricePercent = std::move(percent);
    settings.priceDecimals = std::move(decimals);
    return settings;
}

// ---------------------------------------------------------------- fields

TEST(ItemRecordReaderFields, EveryFieldComesFromItsElement) {
    // One element per mapped field, plus a desc that readBasicFields must ignore, because the
    // description is read only by readDescription.
    const std::string elements =
        element("title", "T") + element("cid", "50010850") + element("seller_cids", ",1,2,") +
        "<location>" + element("state", "\xD5\xE3\xBD\xAD") + element("city", "\xBA\xBC\xD6\xDD") +
        "</location>" + element("price", "12.50") + element("num", "7") +
        element("valid_thru", "14") + element("freight_payer", "buyer") +
        element("ems_fee", "20.00") + element("express_fee", "10.00") +
        element("post_fee", "5.00") + element("list_time", "2011-05-01 10:00:00") +
        element("props", "20000:3275069") + element("modified", "2011-05-02 11:00:00") +
        element("approve_status", "onsale") + element("has_warranty", "true") +
        element("input_pids", "20000") + element("input_str", "Nike") + element("outer_id", "X-1") +
        element("property_alias", "1627207:28341:red") + element("desc", "not read here");
    // These are the default settings: no price adjustment, and an assistant version that maps
    // "buyer" to "2", as version 5 does in the mapping table.
    const ItemRecord record = read(elements);

    EXPECT_EQ(record.itemId, "42");
    EXPECT_EQ(record.title, "T");
    EXPECT_EQ(record.cid, "50010850");
    EXPECT_EQ(record.seller_cids, ",1,2,");
    EXPECT_EQ(record.state, "\xD5\xE3\xBD\xAD"); // 浙江, back in GBK
    EXPECT_EQ(record.city, "\xBA\xBC\xD6\xDD");
    EXPECT_EQ(record.price, "12.50"); // untouched without the adjustment
    EXPECT_EQ(record.num, "7");
    EXPECT_EQ(record.valid_thru, "14");
    // "buyer" becomes a freight code, not the text.
    EXPECT_EQ(record.freight_payer, "2");
    EXPECT_EQ(record.ems_fee, "20.00");
    EXPECT_EQ(record.express_fee, "10.00");
    EXPECT_EQ(record.post_fee, "5.00");
    EXPECT_EQ(record.list_time, "2011-05-01 10:00:00");
    // props gains a closing ";" because its value holds no ";".
    EXPECT_EQ(record.props, "20000:3275069;");
    EXPECT_EQ(record.modified, "2011-05-02 11:00:00");
    // "onsale" maps to code 200.
    EXPECT_EQ(record.approve_status, "200");
    EXPECT_EQ(record.has_warranty, "1");
    // With no skus element, skuText is only the closing ";".
    EXPECT_EQ(record.skuText, ";");
    EXPECT_EQ(record.input_pids, "20000");
    EXPECT_EQ(record.input_str, "Nike");
    EXPECT_EQ(record.outer_id, "X-1");
    EXPECT_EQ(record.property_alias, "1627207:28341:red;");
    // The desc element in the answer is not copied here.
    EXPECT_EQ(record.desc, "");
    // Pictures are not read by readBasicFields, so pictureText stays empty.
    EXPECT_EQ(record.pictureText, "");
}

// What a record holds when the answer held nothing usable.
void expectDefaults(const ItemRecord& record, const std::string& price) {
    EXPECT_EQ(record.title, "");
    EXPECT_EQ(record.cid, "");
    EXPECT_EQ(record.price, price);
    EXPECT_EQ(record.freight_payer, "0");
    EXPECT_EQ(record.approve_status, "100");
    EXPECT_EQ(record.has_warranty, "0");
    EXPECT_EQ(record.props, ";");
    EXPECT_EQ(record.property_alias, ";");
    EXPECT_EQ(record.skuText, ";");
}

TEST(ItemRecordReaderFields, UnusableAnswersGiveDefaults) {
    // The cases are an empty answer, text that is not XML, binary bytes, an error response with no
    // item, and a document cut off inside the title.
    const std::string answers[] = {
        "",
        "this is not XML at all <<< >>> &&&",
        std::string("\x00\x01\xFF<item_get_response", 20),
        "<error_response><code>7</code><msg>App Call Limited</msg></error_response>",
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item><title>cut off",
    };
    // Each answer is checked three ways: plain fields, adjusted fields and the description.
    for (const std::string& bytes : answers) {
        SCOPED_TRACE(bytes);
        doc::XmlDocument document;
        // The result of load is not checked, because the reader must give defaults whether loading
        // failed or produced a document without an item.
        document.load(bytes);
        expectDefaults(ItemRecordReader::readBasicFields(document, "42", SettingsValues{}), "");
        // A price that is not there reads 0 once it is adjusted.
        expectDefaults(ItemRecordReader::readBasicFields(document, "42", priceAdjusted("120", "2")),
                       "0");
        // readDescription gives "" for the same unusable answers.
        EXPECT_EQ(ItemRecordReader::readDescription(document, SettingsValues{}), "");
    }
}

// Checks that neither the size of the answer nor the number of SKUs truncates the reading.
TEST(ItemRecordReaderFields, FiftyMegabyteAnswerIsReadWhole) {
    // A description of 10 000 escaped picture tags and filler, and 20 000 SKUs.
    std::string desc;
    // Each repetition adds an escaped paragraph with an image, a comma and a CRLF, and the image
    // number makes every tag different.
    for (int i = 0; i < 10000; ++i) {
        desc += "&lt;p&gt;a, b&lt;img src=&quot;http://img01.taobaocdn.com/" + std::to_string(i) +
                ".jpg&quot;&gt;&lt;/p&gt;\r\n";
    }
    // The filler runs of 4096 'x' each end in a comma, so commas run through the whole
    // description, not only the start.
    while (desc.size() < 49'000'000)
        desc += std::string(4096, 'x') + ",";
    // There are 20,000 identical SKUs without an outer_id.
    std::vector<Sku> skus(20000, Sku{"9.9", "3", "", "1627207:28341"});
    // 9.9 × 85% = 8.415, which rounds half up to 2 decimals as 8.42.
    SettingsValues settings = priceAdjusted("85", "2");
    settings.stockUniform = true;
    // The uniform stock replaces each SKU's quantity "3" with "100".
    settings.stockValue = "100";

    const doc::XmlDocument document = answer(element("title", "Big") + element("price", "9.9") +
                                             skusElement(skus) + "<desc>" + desc + "</desc>");
    const ItemRecord record = ItemRecordReader::readBasicFields(document, "42", settings);
    const std::string cleaned = ItemRecordReader::readDescription(document, settings);

    EXPECT_EQ(record.title, "Big");
    // The item price goes through the same adjustment as the SKU prices.
    EXPECT_EQ(record.price, "8.42");
    std::string expectedSkus;
    for (int i = 0; i < 20000; ++i)
        expectedSkus += "8.42:100::1627207:28341;";
    // One more ";" closes the whole list.
    EXPECT_EQ(record.skuText, expectedSkus + ";");
    // Every ASCII comma became the full-width comma, even at the far end of the description.
    EXPECT_EQ(cleaned.find(','), std::string::npos);
    // Each CRLF pair was removed.
    EXPECT_EQ(cleaned.find('\n'), std::string::npos);
    EXPECT_TRUE(
        cleaned.starts_with("<p>a\xA3\xAC b<img src=\"\"http://img01.taobaocdn.com/0.jpg\"\">"));
}

// ---------------------------------------------------------------- title

TEST(ItemRecordReaderTitle, CleanUpTable) {
    // The cases give cleanTitle's rules. &amp; becomes a blank and each "amp;" left after it is
    // dropped, &apos; becomes an apostrophe, and * | < > . ? become blanks, while &quot; and &lt;
    // stay. The scan is aware of double-byte characters, CR and LF become blanks, and CRLF becomes
    // one blank.
    const struct {
        std::string title;
        std::string expected;
    } cases[] = {
        {"a&amp;b", "a b"},
        {"a&amp;amp;b", "a b"}, // doubly escaped: step one leaves "amp;" for step two
        {"amp;b", "b"},
        {"it&apos;s", "it's"},
        {"a*b|c<d>e.f?g", "a b c d e f g"},
        {"v1.0...", "v1 0   "},
        {"&quot;x&quot;", "&quot;x&quot;"}, // not touched in the title
        {"&lt;x&gt;", "&lt;x&gt;"},
        {std::string(kTrailPipe) + "|",
         std::string(kTrailPipe) + " "}, // the "|" inside a character stays
        {"\xC4\xCD\xBF\xCB*", "\xC4\xCD\xBF\xCB "},
        // Line breaks become blanks, a CRLF pair one blank.
        {"a\r\nb", "a b"},
        {"a\nb\rc\n\rd", "a b c  d"},
        {"\r\n\r\n", "  "},
        {"\xC4\xCD\r\n\xBF\xCB", "\xC4\xCD \xBF\xCB"},
        {"lead byte before a break \x81\n", "lead byte before a break \x81 "},
        {"", ""},
    };
    // Each title is checked alone, with PrintToString making unprintable bytes readable in the
    // trace.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.title));
        EXPECT_EQ(ItemRecordReader::cleanTitle(c.title), c.expected);
    }
}

TEST(ItemRecordReaderTitle, TitleFromTheAnswerIsCleaned) {
    // Trace: "&amp;" becomes a blank and leaves " amp;Adidas", "amp;" is dropped, "*", "." and "?"
    // become blanks, and &apos; becomes "'", which gives "Nike Adidas 2 0 'hot' ".
    EXPECT_EQ(read(element("title", "Nike&amp;amp;Adidas*2.0 &apos;hot&apos;?")).title,
              "Nike Adidas 2 0 'hot' ");
}

TEST(ItemRecordReaderTitle, TitleOfRemovedCharactersOnly) {
    // Signs become blanks and the title is kept; escaped ampersands vanish
    // and leave an empty title, so the item gets no row.
    EXPECT_EQ(read(element("title", "*|.?")).title, "    ");
    // Each "amp;" is dropped, which leaves nothing.
    EXPECT_EQ(read(element("title", "amp;amp;amp;")).title, "");
    // "&amp;" becomes one blank, then the trailing "amp;" is dropped.
    EXPECT_EQ(read(element("title", "&amp;amp;")).title, " ");
}

// ---------------------------------------------------------------- code mappings

TEST(ItemRecordReaderMappings, CodesForBothVersions) {
    // For freight_payer, seller and buyer swap codes between versions 4 and 5, an absent element
    // gives "0", and any other text, compared case-sensitively, passes through. approve_status
    // maps only "onsale" (200) and an absent element (100). has_warranty is "1" only for exactly
    // "true".
    const struct {
        std::string_view element;
        std::string value; // empty: left out of the answer
        int version;
        std::string expected;
    } cases[] = {
        {"freight_payer", "seller", 4, "2"},
        {"freight_payer", "seller", 5, "1"},
        {"freight_payer", "buyer", 4, "1"},
        {"freight_payer", "buyer", 5, "2"},
        {"freight_payer", "", 4, "0"},
        {"freight_payer", "", 5, "0"},
        {"freight_payer", "Seller", 4, "Seller"},
        {"freight_payer", "other", 5, "other"},
        {"approve_status", "", 4, "100"},
        {"approve_status", "", 5, "100"},
        {"approve_status", "onsale", 4, "200"},
        {"approve_status", "onsale", 5, "200"},
        {"approve_status", "instock", 4, "instock"},
        {"approve_status", "instock", 5, "instock"},
        {"has_warranty", "true", 4, "1"},
        {"has_warranty", "true", 5, "1"},
        {"has_warranty", "false", 4, "0"},
        {"has_warranty", "", 5, "0"},
        {"has_warranty", "TRUE", 4, "0"},
    };
    // Each case sets the version and reads only the one element under test.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + "=" + c.value + " v" + std::to_string(c.version));
        SettingsValues settings;
        settings.assistantVersion = c.version;
        const ItemRecord record = read(
            element("title", "T") + (c.value.empty() ? "" : element(c.element, c.value)), settings);
        // Picks the record field that corresponds to the element being tested.
        const std::string& mapped = c.element == "freight_payer"    ? record.freight_payer
                                    : c.element == "approve_status" ? record.approve_status
                                                                    : record.has_warranty;
        EXPECT_EQ(mapped, c.expected);
    }
}

// ---------------------------------------------------------------- props and alias

TEST(ItemRecordReaderProps, SemicolonRules) {
    // props gets a ";" appended unless its last ";" sits at position 0, as in ";" and
    // ";20000:3275069", while property_alias always gets one. Both give ";" when absent.
    const struct {
        std::string value; // empty: left out of the answer
        std::string props;
        std::string alias;
    } cases[] = {
        {"", ";", ";"},
        {"20000:3275069;1627207:28341", "20000:3275069;1627207:28341;",
         "20000:3275069;1627207:28341;"},
        {"20000:3275069;", "20000:3275069;;", "20000:3275069;;"}, // already closed: a second one
        {";", ";", ";;"}, // the last ";" is the first character
        {";20000:3275069", ";20000:3275069", ";20000:3275069;"},
        {"20000:3275069", "20000:3275069;", "20000:3275069;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The same value goes into both elements so that the two rules can be compared side by
        // side.
        const std::string elements =
            c.value.empty() ? std::string()
                            : element("props", c.value) + element("property_alias", c.value);
        const ItemRecord record = read(element("title", "T") + elements);
        EXPECT_EQ(record.props, c.props);
        EXPECT_EQ(record.property_alias, c.alias);
    }
}

// ---------------------------------------------------------------- SKUs and prices

TEST(ItemRecordReaderSkus, SkuTextTable) {
    // The second SKU has no outer_id and two properties joined by ";", which appear verbatim
    // inside its entry.
    const std::vector<Sku> three = {
        {"100", "5", "a", "1627207:28341"},
        {"110", "6", "", "1627207:28340;20509:28315"},
        {"12.50", "0", "c", "1627207:3232483"},
    };
    SettingsValues uniform;
    uniform.stockUniform = true;
    uniform.stockValue = "100";
    SettingsValues emptyStock;
    emptyStock.stockUniform = true;
    // A uniform stock with an empty value empties each quantity rather than keeping the SKU's own
    // number.
    emptyStock.stockValue = "";
    // The adjustment is 120% with no decimals, and the stock " 9 " is written with its blanks as
    // typed.
    SettingsValues both = priceAdjusted("120", "");
    both.stockUniform = true;
    both.stockValue = " 9 ";

    // At 120%, SKU prices 100, 110 and 12.50 become 120, 132 and 15, because the plain "%.13g"
    // form drops trailing zeros. The item price 100 becomes 120.
    const struct {
        const char* name;
        std::vector<Sku> skus;
        SettingsValues settings;
        std::string skuText;
        std::string price; // of the item, 100 in the answer
    } cases[] = {
        {"none", {}, {}, ";", "100"},
        {"none, adjusted", {}, priceAdjusted("120", ""), ";", "120"},
        {"one", {{"10", "5", "a", "1:2"}}, {}, "10:5:a:1:2;;", "100"},
        {"two in document order",
         {{"10", "5", "a", "1:2"}, {"11", "6", "", "1:3"}},
         {},
         "10:5:a:1:2;11:6::1:3;;",
         "100"},
        {"three",
         three,
         {},
         "100:5:a:1627207:28341;110:6::1627207:28340;20509:28315;12.50:0:c:1627207:3232483;;",
         "100"},
        {"three, uniform stock", three, uniform,
         "100:100:a:1627207:28341;110:100::1627207:28340;20509:28315;12.50:100:c:1627207:3232483;;",
         "100"},
        {"three, empty uniform stock", three, emptyStock,
         "100::a:1627207:28341;110:::1627207:28340;20509:28315;12.50::c:1627207:3232483;;", "100"},
        {"three, adjusted once each", three, priceAdjusted("120", ""),
         "120:5:a:1627207:28341;132:6::1627207:28340;20509:28315;15:0:c:1627207:3232483;;", "120"},
        {"three, adjusted, stock as typed", three, both,
         "120: 9 :a:1627207:28341;132: 9 ::1627207:28340;20509:28315;15: 9 :c:1627207:3232483;;",
         "120"},
    };
    // Each case reads an answer with the item price 100 and num 31, plus its SKUs if it has any.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemRecord record =
            read(element("title", "T") + element("price", "100") + element("num", "31") +
                     (c.skus.empty() ? std::string() : skusElement(c.skus)),
                 c.settings);
        EXPECT_EQ(record.skuText, c.skuText);
        EXPECT_EQ(record.price, c.price);
        // num is the item's own number, which stays 31 even when SKU quantities are replaced.
        EXPECT_EQ(record.num, "31"); // the uniform stock leaves the item's own number alone
    }
}

TEST(ItemRecordReaderSkus, EntriesLoseTheirLeadingBlanks) {
    // Each entry is trimmed as it is put in front, so blanks before a price
    // go wherever the SKU stands; blanks inside an entry stay.
    const std::vector<Sku> skus = {
        {" 10", "5", "a", "1:2"},
        {std::string(kWideBlank) + " 11", "6", "b ", "1:3 "},
    };
    // " 10" and the full-width blank before " 11" go, while the trailing blanks in "b " and "1:3 "
    // stay.
    EXPECT_EQ(read(element("title", "T") + skusElement(skus)).skuText, "10:5:a:1:2;11:6:b :1:3 ;;");
}

TEST(ItemRecordReaderSkus, EmptySkusElementGivesSemicolon) {
    // An empty skus element reads like no element at all.
    EXPECT_EQ(read(element("title", "T") + "<skus></skus>").skuText, ";");
}

// Worked example: 9.9 × 85% = 8.415, and decimals "2" give 8.42 even though the double nearest
// 8.415 lies just below it. Decimals of "", "-1", "2.0" or "two" are not taken as a count, so the
// "%.13g" text stays. A price or percent that is not a number gives "0". Large results are written
// in full, and "-0.001" rounds to "0", not "-0".
TEST(ItemRecordReaderPrices, AdjustmentAndRounding) {
    const struct {
        std::string price;
        std::string percent;
        std::string decimals;
        std::string expected;
    } cases[] = {
        // The plain adjustment keeps what "%.13g" gives.
        {"12.50", "120", "", "15"},
        {"9.9", "85", "", "8.415"},
        {"9.9", "85", "7", "8.415"},
        {"9.9", "85", "-1", "8.415"},
        {"9.9", "85", "2.0", "8.415"},
        {"9.9", "85", "two", "8.415"},
        {"abc", "120", "", "0"},
        {"", "120", "", "0"},
        {"10", "abc", "", "0"},
        {"\xA3\xB1\xA3\xB0", "150", "", "15"}, // full-width digits
        // Rounded half up on the decimal value, not the double below it.
        {"9.9", "85", "2", "8.42"},
        {"9.9", "85", "0", "8"},
        {"9.9", "85", " 2 ", "8.42"},
        {"9.9", "85", "02", "8.42"},
        {"9.9", "85", "6", "8.415"},
        {"12.50", "120", "2", "15"},
        {"12.5", "100", "2", "12.5"}, // no trailing zeros
        {"2.675", "100", "2", "2.68"},
        {"1.005", "100", "2", "1.01"},
        {"9.995", "100", "2", "10"},
        {"99.5", "100", "0", "100"},
        {"0.5", "100", "0", "1"},
        {"0.4", "100", "0", "0"},
        {"0.0001", "100", "2", "0"},
        {"0.00001", "100", "6", "0.00001"}, // "%.13g" writes 1e-05
        {"0.0000051", "100", "5", "0.00001"},
        {"0.0000049", "100", "5", "0"},
        {"1.5e20", "100", "0", "150000000000000000000"},
        {"-8.415", "100", "2", "-8.42"},
        {"-0.001", "100", "2", "0"},
        {"1234567.891", "100", "1", "1234567.9"},
    };
    // Each price is checked through adjustPrice directly and through readBasicFields.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price + " at " + c.percent + " with [" + c.decimals + "]");
        const SettingsValues settings = priceAdjusted(c.percent, c.decimals);
        // adjustPrice is called with the same settings that readBasicFields uses below.
        EXPECT_EQ(ItemRecordReader::adjustPrice(c.price, settings), c.expected);
        // The item price and every SKU price go the same way.
        const ItemRecord record = read(element("title", "T") + element("price", c.price) +
                                           skusElement({{c.price, "1", "", "1:2"}}),
                                       settings);
        EXPECT_EQ(record.price, c.expected);
        // A single SKU at the same price must give the same text plus ":1::1:2;" and the closing
        // ";".
        EXPECT_EQ(record.skuText, c.expected + ":1::1:2;;");
    }
}

// A price that is no finite number, as read or once adjusted, fails the
// item with a reason naming it; finite prices give no reason.
TEST(ItemRecordReaderPrices, PricesThatAreNoFiniteNumberNameTheItemsFailure) {
    // These are the GBK reason prefixes for an item price and for a SKU price.
    const std::string item = text::gbk("宝贝价格不是有效数字：");
    const std::string sku = text::gbk("SKU价格不是有效数字：");
    // The reason is the prefix plus the price text as read. When adjusting, it also gets the GBK
    // adjustment word between blanks, then the percentage text and "%", even when that text is
    // empty. Only the first failing price is named, with the item before its SKUs, and a price
    // text over 40 characters is cut to 40 followed by "...". The texts "inf" and "nan" read as 0,
    // so they do not fail.
    const struct {
        const char* what;
        std::string price;
        std::vector<std::string> skuPrices;
        bool adjust;
        std::string percent;
        std::string reason; // empty: the item is fine
    } cases[] = {
        {"a price beyond any double", "1e999", {}, false, "", item + "1e999"},
        {"adjusted, too", "1e999", {}, true, "120", item + "1e999" + text::gbk(" 调整 ") + "120%"},
        {"infinity times an empty percentage",
         "4e443",
         {},
         true,
         "",
         item + "4e443" + text::gbk(" 调整 ") + "%"},
        {"a finite price the adjustment overflows",
         "1e307",
         {},
         true,
         "1e300",
         item + "1e307" + text::gbk(" 调整 ") + "1e300%"},
        {"a percentage beyond any double",
         "10",
         {},
         true,
         "1e999",
         item + "10" + text::gbk(" 调整 ") + "1e999%"},
        {"a negative one", "-1e999", {}, false, "", item + "-1e999"},
        {"full-width digits beyond any double",
         "\xA3\xB1"
         "e999",
         {},
         false,
         "",
         item + "\xA3\xB1"
                "e999"},
        {"the second SKU's price", "10", {"9", "2e400", "3e400"}, false, "", sku + "2e400"},
        {"the item price is named before its SKUs", "1e999", {"2e400"}, false, "", item + "1e999"},
        {"a long price is cut for the reason",
         "9" + std::string(400, '9'),
         {},
         false,
         "",
         item + std::string(40, '9') + "..."},
        {"text that is no number reads 0", "inf", {"nan"}, true, "120", ""},
        {"large but finite", "1e308", {"1.7e308"}, false, "", ""},
        {"empty", "", {""}, true, "85", ""},
    };
    // Each case builds the settings, with no decimals, and one SKU per listed price.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsValues settings;
        settings.priceAdjust = c.adjust;
        settings.pricePercent = c.percent;
        std::vector<Sku> skus;
        for (const std::string& price : c.skuPrices)
            skus.push_back({price, "1", "", "1:2"});
        const ItemRecord record = read(element("title", "T") + element("price", c.price) +
                                           (skus.empty() ? "" : skusElement(skus)),
                                       settings);
        // An empty failureReason means that the item is kept.
        EXPECT_EQ(record.failureReason, c.reason);
    }
}

// Without the adjustment, the percent and decimals are ignored.
TEST(ItemRecordReaderPrices, NoAdjustmentKeepsTheText) {
    SettingsValues settings;
    settings.priceAdjust = false;
    settings.pricePercent = "120";
    settings.priceDecimals = "0";
    // The text comes back verbatim, so "12.50" keeps its trailing zero.
    EXPECT_EQ(ItemRecordReader::adjustPrice("12.50", settings), "12.50");
    // SKU prices are kept as text in the same way.
    EXPECT_EQ(
        read(element("price", "12.50") + skusElement({{"9.90", "1", "", "1:2"}}), settings).skuText,
        "9.90:1::1:2;;");
}

// ---------------------------------------------------------------- description

TEST(ItemRecordReaderDescription, CleanUpTable) {
    // cleanDescription's rules are these. &lt; and &gt; are decoded, "," becomes the full-width
    // comma, and a CRLF pair is removed while a lone LF stays. &quot; becomes two double quotes,
    // and &amp;nbsp; becomes a blank. Every other reference stays, and the title's signs are not
    // touched.
    const struct {
        std::string desc;
        std::string expected;
    } cases[] = {
        {"&lt;p&gt;a,b&lt;/p&gt;", "<p>a" + std::string(kWideComma) + "b</p>"},
        {"a\r\nb\r\n", "ab"},
        {"a\nb", "a\nb"}, // only the pair is a line break here
        {"&lt;img src=&quot;http://img.taobaocdn.com/a.jpg&quot;&gt;",
         "<img src=\"\"http://img.taobaocdn.com/a.jpg\"\">"},
        {"&quot;&quot;", "\"\"\"\""},
        {"a&amp;nbsp;b", "a b"},
        {"&amp;copy; &apos; &amp;", "&amp;copy; &apos; &amp;"}, // other references stay
        {"&amp;lt;", "&amp;lt;"},
        {"x|*|y", "x|*|y"},
        {"", ""},
    };
    // Each description is checked on its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        EXPECT_EQ(ItemRecordReader::cleanDescription(c.desc), c.expected);
    }
}

TEST(ItemRecordReaderDescription, EscapedParagraphBecomesOneLine) {
    // The tags are uppercase and the text is GBK. The paragraph holds a comma between two words
    // and a CRLF before the image.
    const std::string desc = "&lt;P&gt;\xD0\xC2\xBF\xEE,\xCF\xD6\xBB\xF5\r\n&lt;IMG "
                             "src=&quot;http://img03.taobaocdn.com/bao/a.jpg&quot;&gt;&lt;/P&gt;";
    // readDescription takes the desc element, brings it back to GBK and cleans it in one call.
    const std::string cleaned =
        ItemRecordReader::readDescription(answer(element("desc", desc)), SettingsValues{});
    EXPECT_EQ(cleaned,
              "<P>\xD0\xC2\xBF\xEE" + std::string(kWideComma) +
                  "\xCF\xD6\xBB\xF5<IMG src=\"\"http://img03.taobaocdn.com/bao/a.jpg\"\"></P>");
}

// ---------------------------------------------------------------- replacements

TEST(ItemRecordReaderReplacements, AfterTheCleanUpsInOrder) {
    // Up to three pairs are applied in order to the cleaned title and description, each pair to
    // the previous result, case-sensitively. An empty source is skipped, and replaced text is not
    // scanned again. Trace for "pairs in order": "Nike Air Max" becomes "NK Air Max", then "K Air
    // Max", then "-ir Max". The description holds no "K A" because the comma sits between the two
    // words.
    const struct {
        const char* name;
        std::array<std::string, 3> from;
        std::array<std::string, 3> to;
        std::string title;
        std::string desc;
    } cases[] = {
        {"none", {}, {}, "Nike Air Max", "<p>Nike" + std::string(kWideComma) + "Air</p>"},
        {"one pair",
         {"Nike", "", ""},
         {"NK", "", ""},
         "NK Air Max",
         "<p>NK" + std::string(kWideComma) + "Air</p>"},
        {"case-sensitive",
         {"nike", "", ""},
         {"NK", "", ""},
         "Nike Air Max",
         "<p>Nike" + std::string(kWideComma) + "Air</p>"},
        {"pairs in order, each seeing the last",
         {"Nike", "NK", "K A"},
         {"NK", "K", "-"},
         "-ir Max",
         "<p>K" + std::string(kWideComma) + "Air</p>"},
        {"empty source skipped",
         {"", "Air", ""},
         {"x", "", ""},
         "Nike  Max",
         "<p>Nike" + std::string(kWideComma) + "</p>"},
        {"blank made by the clean-up",
         {" ", "", ""},
         {"_", "", ""},
         "Nike_Air_Max",
         "<p>Nike" + std::string(kWideComma) + "Air</p>"},
        {"full-width comma made by the clean-up",
         {std::string(kWideComma), "", ""},
         {"/", "", ""},
         "Nike Air Max",
         "<p>Nike/Air</p>"},
        {"replacement not scanned again",
         {"i", "", ""},
         {"ii", "", ""},
         "Niike Aiir Max",
         "<p>Niike" + std::string(kWideComma) + "Aiir</p>"},
    };
    // Each case uses the same answer with different pairs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsValues settings;
        settings.replaceFrom = c.from;
        settings.replaceTo = c.to;
        // The title has a "*" so that a case can see replacements act on the blank that the
        // clean-up made.
        const doc::XmlDocument document =
            answer(element("title", "Nike Air*Max") + element("props", "Nike") +
                   element("desc", "&lt;p&gt;Nike,Air&lt;/p&gt;"));
        const ItemRecord record = ItemRecordReader::readBasicFields(document, "42", settings);
        EXPECT_EQ(record.title, c.title);
        // props holds "Nike" too but is never replaced.
        EXPECT_EQ(record.props, "Nike;"); // other fields are not searched
        EXPECT_EQ(ItemRecordReader::readDescription(document, settings), c.desc);
    }
}

// The same Settings object is changed with setValues between calls, and each call uses the values
// current at that moment: 10 × 150% = 15, then 10 × 50% = 5.
TEST(ItemRecordReaderSettings, LiveSettingsAreReadAtTheCall) {
    const doc::XmlDocument document =
        answer(element("title", "Nike") + element("price", "10") + element("desc", "Nike"));
    model::Settings settings;
    SettingsValues values;
    values.priceAdjust = true;
    values.pricePercent = "150";
    values.replaceFrom[0] = "Nike";
    values.replaceTo[0] = "NK";
    settings.setValues(values);
    // The settings object is passed directly rather than as a SettingsValues copy.
    EXPECT_EQ(ItemRecordReader::readBasicFields(document, "42", settings).price, "15");
    EXPECT_EQ(ItemRecordReader::readDescription(document, settings), "NK");

    values.pricePercent = "50";
    values.replaceTo[0] = "N";
    settings.setValues(values);
    EXPECT_EQ(ItemRecordReader::readBasicFields(document, "42", settings).price, "5");
    EXPECT_EQ(ItemRecordReader::readDescription(document, settings), "N");
}

} // namespace
} // namespace quillon::engine
