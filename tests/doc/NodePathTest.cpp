/*
 * Checks how XmlDocument resolves slash-separated paths: a step is an element name, an "@n" child
 * position counted from 1, or an "@#n" absolute node number, numbered as the comment on
 * kSmallDocument lists, with the root last. The parameterised cases run findNode, getText and
 * childCount on one path, so all three must agree on whether it names a node and which one. Later
 * tests cover attribute reads, direct access by node number, and the per-name child index across
 * reloads. Whole service answers close the file; their expected text goes through gbk, so getText
 * gives GBK bytes even for a document declared UTF-8.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "doc/XmlDocument.h"
#include "text/TextCodec.h"

namespace quillon::doc {
namespace {

// Nodes: a = 1 (text 1), b = 2 (x = 7), the second a = 3 (text 2), r = 4.
constexpr const char* kSmallDocument = "<r><a>1</a><b x=\"7\"/><a>2</a></r>";

// One path and what each query on it must return: node is the findNode result, text the getText
// result and children the childCount result.
struct PathCase {
    const char* path;
    int node; // 0: names nothing
    std::string text;
    int children;
};

// gtest calls this overload when it prints a parameter in a failure message, so a failing case is
// shown by its path alone.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << '"' << c.path << '"';
}

class NodePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(NodePathTest, NamesTheRightNode) {
    XmlDocument doc;
    ASSERT_TRUE(doc.load(kSmallDocument));
    const PathCase& c = GetParam();

    const std::optional<int> node = doc.findNode(c.path);
    // value_or(0) turns "names nothing" into 0, the same convention PathCase uses.
    EXPECT_EQ(node.value_or(0), c.node);
    EXPECT_EQ(doc.getText(c.path), c.text);
    // Setting the flag to the wrong answer first makes the check below fail if childCount returns
    // without writing it, whichever way the case goes.
    bool found = c.node == 0; // the opposite of what is expected
    EXPECT_EQ(doc.childCount(c.path, &found), c.children);
    EXPECT_EQ(found, c.node != 0);
}

// Name steps pick the first child of that name and compare case-sensitively. "@n" tolerates a
// leading blank and trailing junk ("@ 3", "@2x") but rejects 0, negatives, non-digits and numbers
// past the last child. "@#n" is strict ("@#00" and "@#x" fail) and ignores the position reached so
// far: "@#1/@#3" names 3 even though node 1 has no element children. Both "@#0" and "@#4" give the
// root. A trailing slash is accepted, but an empty step between or before names fails in this
// document.
const PathCase kPathCases[] = {
    {.path = "r/a", .node = 1, .text = "1", .children = 0},
    {.path = "@1/a", .node = 1, .text = "1", .children = 0},
    {.path = "r/@3", .node = 3, .text = "2", .children = 0},
    {.path = "@1/@2", .node = 2, .text = "", .children = 0},
    {.path = "r/b", .node = 2, .text = "", .children = 0},
    {.path = "@1", .node = 4, .text = "", .children = 3},
    {.path = "r", .node = 4, .text = "", .children = 3},
    {.path = "r/", .node = 4, .text = "", .children = 3},
    {.path = "r/a/", .node = 1, .text = "1", .children = 0},
    {.path = "r/@2x", .node = 2, .text = "", .children = 0},
    {.path = "r/@ 3", .node = 3, .text = "2", .children = 0},
    {.path = "@#2", .node = 2, .text = "", .children = 0},
    {.path = "@#0", .node = 4, .text = "", .children = 3},
    {.path = "@#4", .node = 4, .text = "", .children = 3},
    {.path = "@#0/b", .node = 2, .text = "", .children = 0},
    {.path = "@1/@#1", .node = 1, .text = "1", .children = 0},
    {.path = "@#1/@#3", .node = 3, .text = "2", .children = 0},
    // Names nothing.
    {.path = "", .node = 0, .text = "", .children = 0},
    {.path = "/", .node = 0, .text = "", .children = 0},
    {.path = "/r", .node = 0, .text = "", .children = 0},
    {.path = "r//a", .node = 0, .text = "", .children = 0},
    {.path = "R/a", .node = 0, .text = "", .children = 0},
    {.path = "r/A", .node = 0, .text = "", .children = 0},
    {.path = "r/z", .node = 0, .text = "", .children = 0},
    {.path = "r/a/z", .node = 0, .text = "", .children = 0},
    {.path = "r/a/@1", .node = 0, .text = "", .children = 0},
    {.path = "@2/a", .node = 0, .text = "", .children = 0},
    {.path = "r/@0", .node = 0, .text = "", .children = 0},
    {.path = "r/@4", .node = 0, .text = "", .children = 0},
    {.path = "r/@", .node = 0, .text = "", .children = 0},
    {.path = "@", .node = 0, .text = "", .children = 0},
    {.path = "r/@x", .node = 0, .text = "", .children = 0},
    {.path = "r/@-1", .node = 0, .text = "", .children = 0},
    {.path = "r/@99999999999999999999", .node = 0, .text = "", .children = 0},
    {.path = "@#5", .node = 0, .text = "", .children = 0},
    {.path = "@#x", .node = 0, .text = "", .children = 0},
    {.path = "@#", .node = 0, .text = "", .children = 0},
    {.path = "@#00", .node = 0, .text = "", .children = 0},
    {.path = "@#-1", .node = 0, .text = "", .children = 0},
    {.path = "@#4294967297", .node = 0, .text = "", .children = 0},
};

// Each entry of kPathCases becomes its own test instance under the SmallDocument prefix.
INSTANTIATE_TEST_SUITE_P(SmallDocument, NodePathTest, ::testing::ValuesIn(kPathCases));

struct AttributeCase {
    const char* path;
    const char* name;
    bool result;
    std::string value; // "old" when untouched
};

void PrintTo(const AttributeCase& c, std::ostream* os) {
    *os << '"' << c.path << "\" " << c.name;
}

class NodePathAttributeTest : public ::testing::TestWithParam<AttributeCase> {};

// The output string starts as "old", so the false cases also prove that a failed lookup leaves it
// unchanged.
TEST_P(NodePathAttributeTest, ReadsFirstAttributeOfThatName) {
    XmlDocument doc;
    ASSERT_TRUE(doc.load(kSmallDocument));
    std::string value = "old";
    EXPECT_EQ(doc.getAttribute(GetParam().path, GetParam().name, value), GetParam().result);
    EXPECT_EQ(value, GetParam().value);
}

// Attribute names compare case-sensitively ("X" misses x). The root r has no attributes, so asking
// it for x fails. A path that names nothing fails before any attribute is looked at.
const AttributeCase kAttributeCases[] = {
    {.path = "r/@2", .name = "x", .result = true, .value = "7"},
    {.path = "r/b", .name = "x", .result = true, .value = "7"},
    {.path = "r/@2", .name = "y", .result = false, .value = "old"},
    {.path = "r/@2", .name = "X", .result = false, .value = "old"},
    {.path = "r", .name = "x", .result = false, .value = "old"},
    {.path = "r/z", .name = "x", .result = false, .value = "old"},
    {.path = "", .name = "x", .result = false, .value = "old"},
};

INSTANTIATE_TEST_SUITE_P(SmallDocument, NodePathAttributeTest,
                         ::testing::ValuesIn(kAttributeCases));

// With a repeated attribute the first one wins ("1", not "2"). An attribute with an empty value
// still counts as found and overwrites the output with "".
TEST(NodePath, FirstOfDuplicateAttributesAndEmptyValues) {
    XmlDocument doc;
    ASSERT_TRUE(doc.load("<e k=\"1\" k=\"2\" empty=\"\"/>"));
    std::string value = "old";
    EXPECT_TRUE(doc.getAttribute("e", "k", value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(doc.getAttribute("e", "empty", value));
    EXPECT_EQ(value, "");
}

TEST(NodePath, NodeTextAndChildNodesReadWithoutACopy) {
    XmlDocument doc;
    ASSERT_TRUE(doc.load(kSmallDocument));
    // The range covers 0 and the number one past the last node. Whatever node() returns there,
    // nodeText and childNodes must match it, and must give empty results where it is null.
    for (int number = 0; number <= doc.nodeCount() + 1; ++number) {
        SCOPED_TRACE(number);
        const XmlNode* node = doc.node(number);
        EXPECT_EQ(doc.nodeText(number), node ? node->text : "");
        EXPECT_EQ(doc.childNodes(number), node ? node->children : std::vector<int>());
    }
    // The root's children are listed by node number in document order, as the comment on
    // kSmallDocument gives them.
    EXPECT_EQ(doc.childNodes(doc.root()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(doc.nodeText(3), "2");
}

// Steps into an element with many children look names up in an index built
// on first use; it must give the first child of a name, and a new load must
// not answer from the last document's index.
TEST(NodePath, ElementWithManyChildrenGivesFirstOfEachNameAcrossLoads) {
    XmlDocument doc;
    // Ten children, three of them named a. Asking for a before and after b checks that the index
    // keeps the first a ("1"), not a later one.
    ASSERT_TRUE(doc.load("<r><c/><a>1</a><d/><e/><a>2</a><f/><g/><h/><b>x</b><a>3</a></r>"));
    EXPECT_EQ(doc.getText("r/a"), "1");
    EXPECT_EQ(doc.getText("r/b"), "x");
    EXPECT_EQ(doc.getText("r/a"), "1");
    // The fifth child is the second a, so positional steps still work alongside the name index.
    EXPECT_EQ(doc.getText("r/@5"), "2");
    EXPECT_FALSE(doc.findNode("r/z"));
    EXPECT_FALSE(doc.findNode("r/A"));
    // "aa" must not match a as a prefix.
    EXPECT_FALSE(doc.findNode("r/aa"));

    // In the reloaded document b comes before a. A stale index would answer r/a with "1" and r/b
    // with "x".
    ASSERT_TRUE(doc.load("<r><b>y</b><a>4</a><c/><d/><e/><f/><g/><h/><i/></r>"));
    EXPECT_EQ(doc.getText("r/a"), "4");
    EXPECT_EQ(doc.getText("r/b"), "y");
    // The nine children are numbered 1 to 9 in order, so i, the ninth, is 9.
    EXPECT_EQ(doc.findNode("r/i").value_or(0), 9);
}

TEST(NodePath, LeadingSlashIsAStepForAnElementWithoutName) {
    XmlDocument doc;
    // The element's name is a blank, so a leading slash is an empty-name step that matches it. An
    // empty path still names nothing.
    ASSERT_TRUE(doc.load("< >x</ >"));
    EXPECT_EQ(doc.getText("/"), "x");
    EXPECT_EQ(doc.getText("@1"), "x");
    EXPECT_EQ(doc.findNode(""), std::nullopt);
}

// A document that was never loaded and one holding only a declaration must behave the same;
// loading the declaration alone succeeds.
TEST(NodePath, EmptyDocumentNamesNothing) {
    XmlDocument neverLoaded;
    XmlDocument noElements;
    ASSERT_TRUE(noElements.load("<?xml version=\"1.0\"?>"));
    for (const XmlDocument* doc : {&neverLoaded, &noElements}) {
        // The list includes "@#0", which names the root whenever a root exists.
        for (const char* path : {"@1", "@#0", "@#0/@1", "@1/msg", "r"}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(doc->findNode(path), std::nullopt);
            EXPECT_EQ(doc->getText(path), "");
            // found starts true, so the EXPECT_FALSE below proves childCount clears it.
            bool found = true;
            EXPECT_EQ(doc->childCount(path, &found), 0);
            EXPECT_FALSE(found);
            std::string value = "old";
            EXPECT_FALSE(doc->getAttribute(path, "x", value));
            EXPECT_EQ(value, "old");
        }
    }
}

using text::gbk;

// An open-platform answer as the gateway sends it: declared UTF-8, a CDATA
// description, lists of pictures and SKUs, an entity left undecoded and a
// comment after the root.
const char* const kItemAnswer =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>"
    "<approve_status>onsale</approve_status><cid>50010850</cid>"
    "<desc><![CDATA[<p><img src=\"http://img01.example/d1.jpg\"/>尺码 &le; 40</p>]]></desc>"
    "<item_imgs list=\"true\"><item_img><id>0</id><position>0</position>"
    "<url>http://img01.example/main1.jpg</url></item_img><item_img><id>1</id>"
    "<position>1</position><url>http://img01.example/main2.jpg</url></item_img></item_imgs>"
    "<location><city>杭州</city><state>浙江</state></location>"
    "<num_iid>41234567890</num_iid><price>128.00</price>"
    "<prop_imgs list=\"true\"><prop_img><id>1</id><properties>1627207:28341</properties>"
    "<url>http://img01.example/red.jpg</url></prop_img></prop_imgs>"
    "<skus list=\"true\"><sku><outer_id>A-1</outer_id><price>128.00</price>"
    "<properties>1627207:28341;20509:28315</properties><quantity>5</quantity>"
    "<sku_id>3001</sku_id></sku><sku><outer_id></outer_id><price>138.00</price>"
    "<properties>1627207:28320;20509:28316</properties><quantity>0</quantity>"
    "<sku_id>3002</sku_id></sku></skus>"
    "<title>女装 连衣裙 &le;3天发货</title></item></item_get_response><!--top173158.cm3-->";

// The CDATA section comes back verbatim, markup included, and "&le;" stays undecoded in both CDATA
// and plain text. The comment after the root does not stop the load.
TEST(NodePathAnswers, ItemAnswer) {
    XmlDocument doc;
    ASSERT_TRUE(doc.load(kItemAnswer));
    const std::string item = "item_get_response/item/";

    // "@1/msg" is the path the error answer below fills in; on a normal answer it must give "".
    EXPECT_EQ(doc.getText("@1/msg"), "");
    EXPECT_EQ(doc.getText(item + "title"), gbk("女装 连衣裙 &le;3天发货"));
    EXPECT_EQ(doc.getText(item + "desc"),
              gbk("<p><img src=\"http://img01.example/d1.jpg\"/>尺码 &le; 40</p>"));
    EXPECT_EQ(doc.getText(item + "location/state"), gbk("浙江"));
    EXPECT_EQ(doc.getText(item + "location/city"), gbk("杭州"));
    EXPECT_EQ(doc.getText(item + "num_iid"), "41234567890");

    // The one-argument childCount gives the count without reporting whether the path was found.
    EXPECT_EQ(doc.childCount(item + "skus"), 2);
    EXPECT_EQ(doc.getText(item + "skus/@1/quantity"), "5");
    EXPECT_EQ(doc.getText(item + "skus/@2/price"), "138.00");
    // An element with no content gives "", the same as a missing one.
    EXPECT_EQ(doc.getText(item + "skus/@2/outer_id"), "");
    EXPECT_EQ(doc.getText(item + "skus/@2/properties"), "1627207:28320;20509:28316");
    // Only two skus exist, so position 3 names nothing and gives "".
    EXPECT_EQ(doc.getText(item + "skus/@3/price"), "");
    std::string list;
    EXPECT_TRUE(doc.getAttribute(item + "skus", "list", list));
    EXPECT_EQ(list, "true");

    EXPECT_EQ(doc.childCount(item + "item_imgs"), 2);
    EXPECT_EQ(doc.getText(item + "item_imgs/@2/url"), "http://img01.example/main2.jpg");
    EXPECT_EQ(doc.childCount(item + "prop_imgs"), 1);
    EXPECT_EQ(doc.getText(item + "prop_imgs/@1/properties"), "1627207:28341");
    EXPECT_EQ(doc.getText(item + "prop_imgs/@1/url"), "http://img01.example/red.jpg");
}

// The CRLF line breaks and the indentation between elements must not end up in any element's text.
TEST(NodePathAnswers, ErrorAnswer) {
    const char* const answer =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<error_response>\r\n"
        "  <code>27</code>\r\n  <msg>Invalid session</msg>\r\n"
        "  <sub_code>isv.invalid-parameter:num_iid</sub_code>\r\n"
        "  <sub_msg>参数错误</sub_msg>\r\n</error_response>\r\n<!--top173158.cm3-->";
    XmlDocument doc;
    ASSERT_TRUE(doc.load(answer));
    EXPECT_EQ(doc.getText("@1/msg"), "Invalid session");
    EXPECT_EQ(doc.getText("@1/code"), "27");
    EXPECT_EQ(doc.getText("@1/sub_code"), "isv.invalid-parameter:num_iid");
    EXPECT_EQ(doc.getText("@1/sub_msg"), gbk("参数错误"));
    // Paths from the normal answer's layout give "" and 0 on an error answer, with no failure.
    EXPECT_EQ(doc.getText("item_get_response/item/title"), "");
    EXPECT_EQ(doc.childCount("item_get_response/item/skus"), 0);
}

// The list is declared gb2312, and the second app has blanks around "=" and before "/>", which
// must still parse as attributes.
TEST(NodePathAnswers, CredentialList) {
    const char* const list = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<apps>\r\n"
                             "  <app appkey=\"12345678\" appsecret=\"0123abcd\"/>\r\n"
                             "  <app appkey = \"23456789\" appsecret=\"abcdef01\" />\r\n"
                             "</apps>\r\n";
    XmlDocument doc;
    ASSERT_TRUE(doc.load(list));
    ASSERT_EQ(doc.childCount("@1"), 2);
    std::string key;
    std::string secret;
    EXPECT_TRUE(doc.getAttribute("@1/@2", "appkey", key));
    EXPECT_TRUE(doc.getAttribute("@1/@2", "appsecret", secret));
    EXPECT_EQ(key, "23456789");
    EXPECT_EQ(secret, "abcdef01");
    // Only two apps exist, so position 3 fails.
    EXPECT_FALSE(doc.getAttribute("@1/@3", "appkey", key));
}

} // namespace
} // namespace quillon::doc
