/*
 * Checks the CSV export for the two layouts of the assistant: the exact header bytes of each
 * version, the text of every column of a row built from a record, and writing a data file made of
 * the header and the rows, including how failures are reported. Records come from distinctRecord,
 * which gives every field its own value, or from minimal XML answers passed through
 * ItemRecordReader. Version 4 has one header line and 46 columns; version 5, and any other number,
 * has three header lines and 44 columns. In the read-back tests, PythonCheck reads each written
 * file with the strict reader right away. When it is destroyed, it reads all of them again in a
 * single Python csv run and expects the same records.
 */
#include "engine/AssistantCsv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CsvRecords.h"
#include "TestFiles.h"
#include "doc/XmlDocument.h"
#include "engine/ItemRecordReader.h"
#include "model/Settings.h"
#include "text/TextCodec.h"

namespace quillon::engine {
namespace {

namespace fs = std::filesystem;
using support::CsvRecord;
using support::readCsvRecords;

// The header names as GBK bytes.
const std::string kVersion4Header =
    "\xB1\xA6\xB1\xB4\xC3\xFB\xB3\xC6,\xB1\xA6\xB1\xB4\xC0\xE0\xC4\xBF,\xB5\xEA\xC6\xCC"
    "\xC0\xE0\xC4\xBF,\xD0\xC2\xBE\xC9\xB3\xCC\xB6\xC8,\xCA\xA1,\xB3\xC7\xCA\xD0,\xB3\xF6"
    "\xCA\xDB\xB7\xBD\xCA\xBD,\xB1\xA6\xB1\xB4\xBC\xDB\xB8\xF1,\xBC\xD3\xBC\xDB\xB7\xF9"
    "\xB6\xC8,\xB1\xA6\xB1\xB4\xCA\xFD\xC1\xBF,\xD3\xD0\xD0\xA7\xC6\xDA,\xD4\xCB\xB7\xD1"
    "\xB3\xD0\xB5\xA3,\xC6\xBD\xD3\xCA,EMS,\xBF\xEC\xB5\xDD,\xB8\xB6\xBF\xEE\xB7\xBD\xCA\xBD,"
    "\xD6\xA7\xB8\xB6\xB1\xA6,\xB7\xA2\xC6\xB1,\xB1\xA3\xD0\xDE,\xD7\xD4\xB6\xAF\xD6\xD8"
    "\xB7\xA2,\xB7\xC5\xC8\xEB\xB2\xD6\xBF\xE2,\xB3\xF7\xB4\xB0\xCD\xC6\xBC\xF6,\xBF\xAA"
    "\xCA\xBC\xCA\xB1\xBC\xE4,\xD0\xC4\xC7\xE9\xB9\xCA\xCA\xC2,\xB1\xA6\xB1\xB4\xC3\xE8"
    "\xCA\xF6,\xB1\xA6\xB1\xB4\xCD\xBC\xC6\xAC,\xB1\xA6\xB1\xB4\xCA\xF4\xD0\xD4,\xCD\xC5"
    "\xB9\xBA\xBC\xDB,\xD7\xEE\xD0\xA1\xCD\xC5\xB9\xBA\xBC\xFE\xCA\xFD,\xD3\xCA\xB7\xD1"
    "\xC4\xA3\xB0\xE6ID,\xBB\xE1\xD4\xB1\xB4\xF2\xD5\xDB,\xD0\xDE\xB8\xC4\xCA\xB1\xBC\xE4,"
    "\xC9\xCF\xB4\xAB\xD7\xB4\xCC\xAC,\xCD\xBC\xC6\xAC\xD7\xB4\xCC\xAC,\xB7\xB5\xB5\xE3"
    "\xB1\xC8\xC0\xFD,\xD0\xC2\xCD\xBC\xC6\xAC,\xCA\xD3\xC6\xB5,\xCF\xFA\xCA\xDB\xCA\xF4"
    "\xD0\xD4\xD7\xE9\xBA\xCF,\xD3\xC3\xBB\xA7\xCA\xE4\xC8\xEBID\xB4\xAE,\xD3\xC3\xBB\xA7"
    "\xCA\xE4\xC8\xEB\xC3\xFB-\xD6\xB5\xB6\xD4,\xC9\xCC\xBC\xD2\xB1\xE0\xC2\xEB,\xCF\xFA"
    "\xCA\xDB\xCA\xF4\xD0\xD4\xB1\xF0\xC3\xFB,\xB4\xFA\xB3\xE4\xC0\xE0\xD0\xCD,\xB1\xA6"
    "\xB1\xB4\xB1\xE0\xBA\xC5,\xCA\xFD\xD7\xD6ID,\xB1\xA6\xB1\xB4\xC1\xB4\xBD\xD3 \r\n";

// Three CRLF-ended lines: "version 1.00" padded with 43 commas, the English field names, then the
// GBK names; each line splits into 44 columns, as the header test checks.
const std::string kVersion5Header =
    "version 1.00,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"
    "title,cid,seller_cids,stuff_status,location_state,location_city,item_type,price,"
    "auction_increment,num,valid_thru,freight_payer,post_fee,ems_fee,express_fee,has_invoice,"
    "has_warranty,approve_status,has_showcase,list_time,description,cateProps,postage_id,"
    "has_discount,modified,upload_fail_msg,picture_status,auction_point,picture,video,skuProps,"
    "inputPids,inputValues,outer_id,propAlias,auto_fill,num_id,local_cid,navigation_type,"
    "user_name,syncStatus,is_lighting_consigment,is_xinpin,foodparame\r\n"
    "\xB1\xA6\xB1\xB4\xC3\xFB\xB3\xC6,\xB1\xA6\xB1\xB4\xC0\xE0\xC4\xBF,\xB5\xEA\xC6\xCC"
    "\xC0\xE0\xC4\xBF,\xD0\xC2\xBE\xC9\xB3\xCC\xB6\xC8,\xCA\xA1,\xB3\xC7\xCA\xD0,\xB3\xF6"
    "\xCA\xDB\xB7\xBD\xCA\xBD,\xB1\xA6\xB1\xB4\xBC\xDB\xB8\xF1,\xBC\xD3\xBC\xDB\xB7\xF9"
    "\xB6\xC8,\xB1\xA6\xB1\xB4\xCA\xFD\xC1\xBF,\xD3\xD0\xD0\xA7\xC6\xDA,\xD4\xCB\xB7\xD1"
    "\xB3\xD0\xB5\xA3,\xC6\xBD\xD3\xCA,EMS,\xBF\xEC\xB5\xDD,\xB7\xA2\xC6\xB1,\xB1\xA3\xD0\xDE"
    ",\xB7\xC5\xC8\xEB\xB2\xD6\xBF\xE2,\xB3\xF7\xB4\xB0\xCD\xC6\xBC\xF6,\xBF\xAA\xCA\xBC"
    "\xCA\xB1\xBC\xE4,\xB1\xA6\xB1\xB4\xC3\xE8\xCA\xF6,\xB1\xA6\xB1\xB4\xCA\xF4\xD0\xD4,"
    "\xD3\xCA\xB7\xD1\xC4\xA3\xB0\xE6ID,\xBB\xE1\xD4\xB1\xB4\xF2\xD5\xDB,\xD0\xDE\xB8\xC4"
    "\xCA\xB1\xBC\xE4,\xC9\xCF\xB4\xAB\xD7\xB4\xCC\xAC,\xCD\xBC\xC6\xAC\xD7\xB4\xCC\xAC,"
    "\xB7\xB5\xB5\xE3\xB1\xC8\xC0\xFD,\xD0\xC2\xCD\xBC\xC6\xAC,\xCA\xD3\xC6\xB5,\xCF\xFA"
    "\xCA\xDB\xCA\xF4\xD0\xD4\xD7\xE9\xBA\xCF,\xD3\xC3\xBB\xA7\xCA\xE4\xC8\xEBID\xB4\xAE,"
    "\xD3\xC3\xBB\xA7\xCA\xE4\xC8\xEB\xC3\xFB-\xD6\xB5\xB6\xD4,\xC9\xCC\xBC\xD2\xB1\xE0"
    "\xC2\xEB,\xCF\xFA\xCA\xDB\xCA\xF4\xD0\xD4\xB1\xF0\xC3\xFB,\xB4\xFA\xB3\xE4\xC0\xE0"
    "\xD0\xCD,\xCA\xFD\xD7\xD6ID,\xB1\xBE\xB5\xD8ID,\xB1\xA6\xB1\xB4\xB7\xD6\xC0\xE0,\xD5\xCB"
    "\xBB\xA7\xC3\xFB\xB3\xC6,\xB1\xA6\xB1\xB4\xD7\xB4\xCC\xAC,\xC9\xC1\xB5\xE7\xB7\xA2"
    "\xBB\xF5,\xD0\xC2\xC6\xB7,\xCA\xB3\xC6\xB7\xD7\xA8\xCF\xEE\r\n";

// Splits on every comma and ignores quotes, so it only gives true columns for text whose fields
// hold no comma; it starts with one empty column, so "" gives one column and "a,,b" gives three.
std::vector<std::string> splitColumns(std::string_view row) {
    std::vector<std::string> columns(1);
    for (const char c : row) {
        if (c == ',')
            columns.emplace_back();
        else
            columns.back() += c;
    }
    return columns;
}

// A record whose every field is told apart from the others.
ItemRecord distinctRecord() {
    // The trailing semicolons of props, skuText and property_alias show whether buildRow adds one:
    // version 4 writes "PA;" as "PA;;", while version 5 keeps "PA;". The id "42" can be seen in
    // three version 4 columns: quoted, bare, and inside the link.
    ItemRecord record;
    record.itemId = "42";
    record.title = "T";
    record.cid = "C";
    record.seller_cids = "S";
    record.state = "ST";
    record.city = "CI";
    record.price = "P";
    record.num = "N";
    record.valid_thru = "V";
    record.freight_payer = "F";
    record.ems_fee = "EF";
    record.express_fee = "XF";
    record.post_fee = "PF";
    record.list_time = "LT";
    record.props = "PR;";
    record.modified = "M";
    record.approve_status = "A";
    record.has_warranty = "W";
    record.skuText = "SK;;";
    record.input_pids = "IP";
    record.input_str = "IS";
    record.outer_id = "O";
    record.property_alias = "PA;";
    record.desc = "D";
    record.pictureText = "PIC";
    return record;
}

// The record of an answer that holds a title and nothing else.
ItemRecord titleOnlyRecord(int version) {
    // The answer has nothing but a title, followed by a trailing XML comment; only
    // assistantVersion is set in the settings, so every other field is whatever readBasicFields
    // gives for a missing element.
    doc::XmlDocument answer;
    EXPECT_TRUE(answer.load("<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>"
                            "<title>T</title></item></item_get_response><!--top173158.cm3-->"));
    model::SettingsValues settings;
    settings.assistantVersion = version;
    return ItemRecordReader::readBasicFields(answer, "42", settings);
}

// ---------------------------------------------------------------- headers

TEST(AssistantCsvHeader, ExactBytesOfBothLayouts) {
    // Versions 4 and 5 are compared byte for byte; 0 stands for any number that is neither, and it
    // yields the 5.x bytes.
    EXPECT_EQ(AssistantCsv::header(4), kVersion4Header);
    EXPECT_EQ(AssistantCsv::header(5), kVersion5Header);
    // Any other version is written as 5.x, the default.
    EXPECT_EQ(AssistantCsv::header(0), kVersion5Header);
}

TEST(AssistantCsvHeader, ReadsAsTheAssistantsColumnNames) {
    // Decoding the GBK header shows the names as text; the blank before the final CRLF of the
    // version 4 header is part of the expected bytes.
    EXPECT_EQ(
        text::gbkToUtf8(AssistantCsv::header(4)),
        "宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,"
        "有效期,运费承担,平邮,EMS,快递,付款方式,支付宝,发票,保修,自动重发,放入仓库,橱窗推荐,"
        "开始时间,心情故事,宝贝描述,宝贝图片,宝贝属性,团购价,最小团购件数,邮费模版ID,会员打折,"
        "修改时间,上传状态,图片状态,返点比例,新图片,视频,销售属性组合,用户输入ID串,"
        "用户输入名-值对,商家编码,销售属性别名,代充类型,宝贝编号,数字ID,宝贝链接 \r\n");
    const std::string version5 = text::gbkToUtf8(AssistantCsv::header(5));
    EXPECT_TRUE(version5.ends_with(
        "\r\n宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,"
        "有效期,运费承担,平邮,EMS,快递,发票,保修,放入仓库,橱窗推荐,开始时间,宝贝描述,宝贝属性,"
        "邮费模版ID,会员打折,修改时间,上传状态,图片状态,返点比例,新图片,视频,销售属性组合,"
        "用户输入ID串,用户输入名-值对,商家编码,销售属性别名,代充类型,数字ID,本地ID,宝贝分类,"
        "账户名称,宝贝状态,闪电发货,新品,食品专项\r\n"));
    // The first line must be "version 1.00" and exactly 43 commas, with the English names starting
    // on the line after it.
    EXPECT_TRUE(version5.starts_with("version 1.00" + std::string(43, ',') + "\r\ntitle,"));
    // Each line of the 5.x header has the 44 columns of its rows.
    for (std::size_t start = 0, end; (end = version5.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        // The loop takes each CRLF-ended line from start to end and then jumps past the two break
        // bytes; since the header ends in CRLF, no text is left unchecked after the last line.
        EXPECT_EQ(splitColumns(version5.substr(start, end - start)).size(), 44U);
    }
    // The version 4 header ends in " \r\n", and that tail stays in the last column, so the count
    // is still 46.
    EXPECT_EQ(splitColumns(AssistantCsv::header(4)).size(), 46U);
}

// ---------------------------------------------------------------- rows

TEST(AssistantCsvRow, EveryColumnOfVersion4) {
    // Text fields such as title, seller_cids, state and city are quoted, while cid, price and num
    // are written bare; constants such as 0, 1 and "b" fill the columns that have no field; column
    // 45 carries the id bare and column 46 carries it inside a quoted link.
    EXPECT_EQ(AssistantCsv::buildRow(distinctRecord(), 4),
              "\"T\",C,\"S\",0,\"ST\",\"CI\",\"b\",P,0,N,"        // 1-10
              "V,F,PF,EF,XF,,,0,W,1,"                             // 11-20
              "0,1,\"LT\",,\"D\",,\"PR;\",,,0,"                   // 21-30
              "0,\"M\",A,,0,\"PIC\",\"\",\"SK;;\",\"IP\",\"IS\"," // 31-40
              "\"O\",\"PA;;\",0,\"42\",42,"                       // 41-45
              "\"http://detail.tmall.com/item.htm?id=42&\"\r\n"); // 46
}

TEST(AssistantCsvRow, EveryColumnOfVersion5) {
    // Unlike version 4, column 4 is 1 here, property_alias keeps its single semicolon, and the
    // fixed tail after the bare id 42 ends in an empty last column before the CRLF.
    const std::string row = "\"T\",C,\"S\",1,\"ST\",\"CI\",\"b\",P,0,N,"      // 1-10
                            "V,F,PF,EF,XF,0,W,1,0,\"LT\","                    // 11-20
                            "\"D\",\"PR;\",0,0,\"M\",A,,0,\"PIC\",\"\","      // 21-30
                            "\"SK;;\",\"IP\",\"IS\",\"O\",\"PA;\",0,42,0,2,," // 31-40
                            "1,0,0,\r\n";                                     // 41-44
    EXPECT_EQ(AssistantCsv::buildRow(distinctRecord(), 5), row);
    // Version 0 must give the very same bytes as version 5.
    EXPECT_EQ(AssistantCsv::buildRow(distinctRecord(), 0), row);
}

TEST(AssistantCsvRow, TitleOnlyAnswerInVersion4) {
    const std::string row = AssistantCsv::buildRow(titleOnlyRecord(4), 4);
    ASSERT_TRUE(row.ends_with("\r\n"));
    // Only the CRLF is cut off; the title-only values hold no comma, so a plain comma split is
    // enough to count the columns.
    const std::vector<std::string> columns = splitColumns(row.substr(0, row.size() - 2));
    ASSERT_EQ(columns.size(), 46U);
    EXPECT_EQ(columns[0], "\"T\"");
    // Indices are zero-based here, one less than the column numbers written beside the full-row
    // tests: a missing cid is left empty and a missing seller_cids becomes a pair of quotes.
    EXPECT_EQ(columns[1], "");
    EXPECT_EQ(columns[2], "\"\"");
    EXPECT_EQ(columns[11], "0");   // freight_payer
    EXPECT_EQ(columns[18], "0");   // has_warranty
    // With no status in the answer, the status column carries 100; props and the SKU text come out
    // as ";", and the alias as ";;".
    EXPECT_EQ(columns[32], "100"); // approve_status
    EXPECT_EQ(columns[26], "\";\"");
    EXPECT_EQ(columns[37], "\";\"");
    EXPECT_EQ(columns[41], "\";;\"");
    EXPECT_EQ(columns[44], "42");
    EXPECT_EQ(columns[45], "\"http://detail.tmall.com/item.htm?id=42&\"");
}

TEST(AssistantCsvRow, TitleOnlyAnswerInVersion5) {
    const std::string row = AssistantCsv::buildRow(titleOnlyRecord(5), 5);
    // The fixed tail after the bare id must be the same as in the full version 5 row.
    ASSERT_TRUE(row.ends_with(",42,0,2,,1,0,0,\r\n"));
    const std::vector<std::string> columns = splitColumns(row.substr(0, row.size() - 2));
    ASSERT_EQ(columns.size(), 44U);
    EXPECT_EQ(columns[0], "\"T\"");
    EXPECT_EQ(columns[11], "0");
    EXPECT_EQ(columns[16], "0");
    EXPECT_EQ(columns[17], "1");   // the approve_status column is a constant here
    EXPECT_EQ(columns[25], "100"); // the mapped status goes to the upload status
    EXPECT_EQ(columns[30], "\";\"");
    EXPECT_EQ(columns[34], "\";\"");
    EXPECT_EQ(columns[36], "42");
}

// ---------------------------------------------------------------- file

class AssistantCsvFile : public ::testing::Test {
  protected:
    // A test that makes the folder read-only and fails half-way would leave
    // it so; the folder could not be emptied then.
    void TearDown() override {
        // The error_code overload does not throw, so this runs quietly even when the folder is
        // already writable or gone.
        std::error_code ignored;
        fs::permissions(m_folder, fs::perms::owner_all, ignored);
    }

    // Sorted, so that comparisons do not depend on the order in which the directory lists its
    // entries.
    std::vector<std::string> namesInFolder(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    support::TempFolder m_temp;
    // m_temp is declared first, so it exists before m_folder copies its path.
    const fs::path m_folder{m_temp.path()};
};

TEST_F(AssistantCsvFile, HeaderThenRowsWithQuotes) {
    ItemRecord first = distinctRecord();
    first.desc = "<img src=\"\"a.jpg\"\">|*|x"; // the old quote marker is plain text
    ItemRecord second = distinctRecord();
    second.title = "U";
    const std::string rows = AssistantCsv::buildRow(first, 4) + AssistantCsv::buildRow(second, 4);
    // Any name works; the name is checked at the end to show that writeFile leaves no other file
    // next to it.
    const std::string path = (m_folder / "csv1304000000.csv").string();

    std::string reason;
    ASSERT_TRUE(AssistantCsv::writeFile(path, 4, rows, reason)) << reason;
    const std::string content = support::readFile(path);
    // writeFile puts the header for the version in front of the rows it was given.
    ASSERT_TRUE(content.starts_with(kVersion4Header));
    const std::string body = content.substr(kVersion4Header.size());
    EXPECT_TRUE(body.starts_with("\"T\",C,\"S\",0,"));
    EXPECT_NE(body.find(",\"<img src=\"\"a.jpg\"\">|*|x\","), std::string::npos);
    EXPECT_NE(body.find("\r\n\"U\",C,"), std::string::npos);
    EXPECT_TRUE(body.ends_with(",42,\"http://detail.tmall.com/item.htm?id=42&\"\r\n"));
    EXPECT_EQ(namesInFolder(m_folder), std::vector<std::string>{"csv1304000000.csv"});
}

TEST_F(AssistantCsvFile, RunWithoutRowsWritesTheHeaderAlone) {
    const std::string path = (m_folder / "empty.csv").string();
    std::string reason;
    // An empty rows string still gives a complete file that holds the header alone.
    ASSERT_TRUE(AssistantCsv::writeFile(path, 5, "", reason)) << reason;
    EXPECT_EQ(support::readFile(path), kVersion5Header);
}

TEST_F(AssistantCsvFile, ExistingFileIsReplacedWhole) {
    const fs::path path = m_folder / "out.csv";
    {
        // A 100000-byte file sits in the way; if it were only overwritten in place, its tail of
        // 'x' bytes would remain after the shorter new content.
        std::ofstream out(path, std::ios::binary);
        out << std::string(100000, 'x');
    }
    std::string reason;
    ASSERT_TRUE(AssistantCsv::writeFile(path.string(), 5, "\"a\"\r\n", reason)) << reason;
    EXPECT_EQ(support::readFile(path), kVersion5Header + "\"a\"\r\n");
    // The folder must hold the one file afterwards, with no spare file left over from the write.
    EXPECT_EQ(namesInFolder(m_folder), std::vector<std::string>{"out.csv"});
}

TEST_F(AssistantCsvFile, FailuresAreReportedAndLeaveNothingBehind) {
    // "taken" is a folder that occupies the file's name, and "plain" is a file that occupies a
    // folder's name on the path; both must look the same after every failed write.
    fs::create_directory(m_folder / "taken");
    {
        std::ofstream out(m_folder / "plain", std::ios::binary);
        out << "kept";
    }
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing folder", (m_folder / "missing" / "out.csv").string()},
        {"folder in the way of the file", (m_folder / "taken").string()},
        {"file in the way of the folder", (m_folder / "plain" / "out.csv").string()},
    };
    // For each case, writeFile returns false, the reason names the path, and nothing in the folder
    // is created, emptied or changed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_FALSE(AssistantCsv::writeFile(c.path, 4, "\"a\"\r\n", reason));
        EXPECT_NE(reason.find(c.path), std::string::npos) << reason;
        EXPECT_EQ(namesInFolder(m_folder), (std::vector<std::string>{"plain", "taken"}));
        EXPECT_TRUE(namesInFolder(m_folder / "taken").empty());
        EXPECT_EQ(support::readFile(m_folder / "plain"), "kept");
    }

    std::string reason;
    // An empty path is refused too, with some reason given; the text of that reason is not
    // checked.
    EXPECT_FALSE(AssistantCsv::writeFile("", 4, "", reason));
    EXPECT_FALSE(reason.empty());
}

TEST_F(AssistantCsvFile, ReadOnlyFolderIsReported) {
    // Root ignores the permission bits, so the write would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind root";
    // Read and execute are left in place, so the folder can still be listed; only writing into it
    // is refused.
    fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string path = (m_folder / "out.csv").string();
    std::string reason;
    EXPECT_FALSE(AssistantCsv::writeFile(path, 4, "", reason));
    EXPECT_NE(reason.find(path), std::string::npos) << reason;
    // Write permission is restored before the listing, so the temporary folder can be removed
    // later.
    fs::permissions(m_folder, fs::perms::owner_all);
    EXPECT_TRUE(namesInFolder(m_folder).empty());
}

// ---------------------------------------------------------------- reading back

// Data files written by a test, read back once more at its end by Python's
// csv module (strict quoting), which must read each as the strict reader
// did. One Python run for all files: starting it costs more than reading.
class PythonCheck {
  public:
    PythonCheck() = default;
    // Not copyable: the files and the single deferred check belong to one object, and a copy would
    // run the Python pass a second time.
    PythonCheck(const PythonCheck&) = delete;
    PythonCheck& operator=(const PythonCheck&) = delete;

    // Runs at the end of the test that owns the object, after every file has been written;
    // failures are reported to that test.
    ~PythonCheck() { readWithPython(); }

    // Writes the rows of `records` as a data file and reads it back with the
    // strict reader.
    std::vector<CsvRecord> writeAndReadBack(const std::vector<ItemRecord>& records, int version);

  private:
    void readWithPython() {
        // Nothing happens when no file was accepted or when python3 with its csv module cannot be
        // started; the strict reader's results then stand alone.
        if (m_paths.empty() || std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0)
            return;
        // Bytes pass through as Latin-1, so GBK comes back as it is; files,
        // records and fields are parted by 0x1D, 0x1E and 0x1F on the way.
        std::string command =
            "python3 -c 'import csv, sys\n"
            "out = []\n"
            "for p in sys.argv[1:]:\n"
            "    with open(p, newline=\"\", encoding=\"latin-1\") as f:\n"
            "        out.append(\"\\x1e\".join(\"\\x1f\".join(r) for r in csv.reader(f, "
            "strict=True)))\n"
            "sys.stdout.buffer.write(\"\\x1d\".join(out).encode(\"latin-1\"))'";
        // Every path is passed to the script as a separate argument, in the same order as
        // m_expected.
        for (const std::string& path : m_paths)
            command += " " + path;
        // The ASSERT macros only return from this void method, which ends the check without
        // touching the test's other results.
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, got);
        // With strict=True, the csv module raises an error on malformed quoting, and the script
        // then exits non-zero.
        ASSERT_EQ(::pclose(pipe), 0) << "Python's csv module refused a data file";

        // Each separator opens a new file, record or field: for example, "a\x1Fb\x1Ec\x1Dd" gives
        // the files {{a,b},{c}} and {{d}}; this only works because no test field holds those three
        // bytes.
        std::vector<std::vector<CsvRecord>> files(1, {CsvRecord(1)});
        for (const char c : out) {
            if (c == '\x1d')
                files.push_back({CsvRecord(1)});
            else if (c == '\x1e')
                files.back().emplace_back(1);
            else if (c == '\x1f')
                files.back().back().emplace_back();
            else
                files.back().back().back() += c;
        }
        // The count must match first, since m_paths and m_expected are indexed in step with the
        // parsed files.
        ASSERT_EQ(files.size(), m_expected.size());
        for (std::size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(files[i], m_expected[i]) << "Python reads otherwise: " << m_paths[i];
    }

    support::TempFolder m_folder;
    std::vector<std::string> m_paths;
    std::vector<std::vector<CsvRecord>> m_expected;
};

std::vector<CsvRecord> PythonCheck::writeAndReadBack(const std::vector<ItemRecord>& records,
                                                     int version) {
    std::string rows;
    for (const ItemRecord& record : records)
        rows += AssistantCsv::buildRow(record, version);
    // The file's number is the count of accepted files so far; a file the strict reader refuses is
    // never recorded, so the next call reuses its name.
    const std::string path = m_folder.file(std::to_string(m_paths.size()) + ".csv");
    std::string reason;
    EXPECT_TRUE(AssistantCsv::writeFile(path, version, rows, reason)) << reason;
    const std::optional<std::vector<CsvRecord>> read = readCsvRecords(support::readFile(path));
    EXPECT_TRUE(read.has_value()) << "not RFC 4180";
    // A refused file returns no records, so the caller's size assertion fails instead of reading
    // garbage.
    if (!read)
        return {};
    m_paths.push_back(path);
    m_expected.push_back(*read);
    return *read;
}

// The index of the column named `name` (UTF-8) in the layout's header.
std::size_t columnNamed(const std::vector<CsvRecord>& file, int version, std::string_view name) {
    // The names line is row 0 in version 4 and row 2 in version 5; the UTF-8 name is turned into
    // GBK before it is compared.
    const CsvRecord& names = file.at(version == 4 ? 0 : 2);
    const auto found = std::find(names.begin(), names.end(), text::gbk(name));
    // When the name is missing, the result is the width of the row, so a following at() throws and
    // the test fails there.
    EXPECT_NE(found, names.end()) << name;
    return static_cast<std::size_t>(found - names.begin());
}

ItemRecord recordOfAnswer(const std::string& elements, int version) {
    doc::XmlDocument answer;
    EXPECT_TRUE(answer.load("<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>" +
                            elements + "</item></item_get_response>"));
    model::SettingsValues settings;
    settings.assistantVersion = version;
    ItemRecord record = ItemRecordReader::readBasicFields(answer, "42", settings);
    // The description goes through readDescription as well, so it reaches buildRow in the form the
    // description clean-up gives it.
    record.desc = ItemRecordReader::readDescription(answer, settings);
    return record;
}

// Answers whose values hold what once shifted the columns of a row: each
// file reads back as RFC 4180 with every column in place and its text as
// the answer gave it (line breaks in titles read as blanks).
TEST(AssistantCsvReadBack, AnswerValuesComeBackInTheirColumns) {
    // Each case gives an answer fragment, the column name and the text expected back: line breaks
    // in titles become blanks, "&quot;" in the description reads back as one quote, props gain a
    // ";", and the SKU text is price:quantity:outer_id:properties followed by ";;".
    const struct {
        const char* what;
        std::string elements;
        const char* column; // header name
        std::string expected;
    } cases[] = {
        {"inch marks before commas in the title", "<title>Monitor 27\", black, new</title>",
         "宝贝名称", "Monitor 27\", black, new"},
        {"line breaks in the title", "<title>a\r\nb\nc\rd</title>", "宝贝名称", "a b c d"},
        {"a line break in a Chinese title", "<title>中\r\n文\"</title>", "宝贝名称",
         text::gbk("中 文\"")},
        {"a formula-like title", "<title>=SUM(A1),\"x\"</title>", "宝贝名称", "=SUM(A1),\"x\""},
        {"a comma as the category", "<cid>,</cid>", "宝贝类目", ","},
        {"a quote in the category", "<cid>1\"2</cid>", "宝贝类目", "1\"2"},
        {"a line break in the stock", "<num>1\n2</num>", "宝贝数量", "1\n2"},
        {"CRLF in the price", "<price>1\r\n2</price>", "宝贝价格", "1\r\n2"},
        {"the old quote marker inside props", "<props>1:2|*|x\"y</props>", "宝贝属性",
         "1:2|*|x\"y;"},
        {"quotes in the input values", "<input_str>27\",黑色</input_str>", "用户输入名-值对",
         text::gbk("27\",黑色")},
        {"quotes in the seller's code", "<outer_id>\"a\",b</outer_id>", "商家编码", "\"a\",b"},
        {"SKU values with commas and quotes",
         "<skus><sku><price>10</price><quantity>5</quantity><outer_id>a,\"b</outer_id>"
         "<properties>1:2</properties></sku></skus>",
         "销售属性组合", "10:5:a,\"b:1:2;;"},
        {"escaped quotes of the description read as single quotes",
         "<desc>&lt;img src=&quot;http://a/b.jpg&quot;&gt;</desc>", "宝贝描述",
         "<img src=\"http://a/b.jpg\">"},
        {"a plain quote in the description", "<desc>say \"hi\"</desc>", "宝贝描述", "say \"hi\""},
        {"a lone line feed in the description", "<desc>a\nb</desc>", "宝贝描述", "a\nb"},
    };
    // A single object serves both versions, so all 30 files are checked in one Python run when the
    // test ends.
    PythonCheck files;
    for (const int version : {4, 5}) {
        const std::size_t width = version == 4 ? 46 : 44;
        const std::size_t headerLines = version == 4 ? 1 : 3;
        // A second row built from a plain title gives the reference value for every column that
        // the case does not set.
        const ItemRecord plain = recordOfAnswer("<title>P</title>", version);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
            const std::vector<CsvRecord> file =
                files.writeAndReadBack({recordOfAnswer(c.elements, version), plain}, version);
            // The header lines plus two rows; a value that broke quoting would show up as extra
            // records or a changed width.
            ASSERT_EQ(file.size(), headerLines + 2);
            for (const CsvRecord& record : file)
                EXPECT_EQ(record.size(), width);
            const std::size_t column = columnNamed(file, version, c.column);
            const CsvRecord& row = file[headerLines];
            EXPECT_EQ(row.at(column), c.expected);
            // Every other column but the title is what the plain row has there.
            for (std::size_t i = 1; i < width; ++i) {
                // The loop starts at 1 because column 0 is the title, which always differs from
                // the plain row's "P".
                if (i != column) {
                    EXPECT_EQ(row.at(i), file[headerLines + 1].at(i)) << "column " << i + 1;
                }
            }
        }
    }
}

// Values that no clean-up touches, set straight into the record: each column
// reads back byte for byte, whatever the value holds or ends in.
TEST(AssistantCsvReadBack, RecordValuesComeBackByteForByte) {
    // These values skip the answer reader's clean-up. They include bytes in the GBK lead range
    // placed last or just before a quote, the "|*|" marker, runs of quotes, a lone comma, line
    // breaks, a leading "=" and the empty string; each must come back unchanged.
    const std::string values[] = {
        "ends in a lone lead byte \xB1",
        "\xB1",
        "a lead byte before a quote \xB1\"",
        "|*|",
        "a|*|b|*|",
        "|*\xB1|*|",
        "\"\"\"",
        ",",
        "\r\n",
        "\r",
        "=1+1",
        "",
        "\xD6\xD0\xCE\xC4,\xB1\x7C", // 中文, then a character whose trail byte is "|"
    };
    const char* columns[] = {"宝贝名称", "宝贝类目",        "宝贝价格", "宝贝数量", "宝贝属性",
                             "商家编码", "用户输入名-值对", "新图片",   "上传状态"};
    PythonCheck files;
    for (const int version : {4, 5}) {
        const std::size_t headerLines = version == 4 ? 1 : 3;
        for (const std::string& value : values) {
            SCOPED_TRACE(testing::PrintToString(value) + ", version " + std::to_string(version));
            ItemRecord record = distinctRecord();
            // The nine fields are listed in the same order as the header names in columns, so each
            // value is looked for under the name of its own field.
            for (std::string ItemRecord::*field :
                 {&ItemRecord::title, &ItemRecord::cid, &ItemRecord::price, &ItemRecord::num,
                  &ItemRecord::props, &ItemRecord::outer_id, &ItemRecord::input_str,
                  &ItemRecord::pictureText, &ItemRecord::approve_status})
                record.*field = value;
            // Two identical rows go in; if quoting went wrong in the first row, it would pull the
            // second row into itself or shift it.
            const std::vector<CsvRecord> file = files.writeAndReadBack({record, record}, version);
            ASSERT_EQ(file.size(), headerLines + 2);
            const CsvRecord& row = file[headerLines];
            ASSERT_EQ(row.size(), version == 4 ? 46U : 44U);
            EXPECT_EQ(file[headerLines + 1], row);
            for (const char* name : columns)
                EXPECT_EQ(row.at(columnNamed(file, version, name)), value) << name;
            // The numeric id after them is still in its place.
            EXPECT_EQ(row.at(columnNamed(file, version, "数字ID")), "42");
        }
    }
}

// A description comes with its quotes doubled; a quote it holds single (from
// the answer as it came, or from a replacement) is escaped all the same.
TEST(AssistantCsvReadBack, DescriptionQuotesReadAsTheHtmlMeantThem) {
    // The description is given as clean-up output, with quotes already doubled: a doubled pair
    // reads back as one quote, while a single quote is escaped anyway. So three quotes read back
    // as two, and a lead byte followed by a doubled pair keeps one quote.
    const struct {
        std::string desc;
        std::string expected;
    } cases[] = {
        {"<img src=\"\"a.jpg\"\">", "<img src=\"a.jpg\">"},
        {"a\"b", "a\"b"},
        {"\"", "\""},
        {"\"\"\"", "\"\""},
        {"x|*|y|*|", "x|*|y|*|"},
        {"\xB1", "\xB1"},
        {"\xB1\"\"", "\xB1\""},
        {"a\r\nb,c", "a\r\nb,c"},
    };
    PythonCheck files;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.desc));
        ItemRecord record = distinctRecord();
        record.desc = c.desc;
        const std::vector<CsvRecord> file = files.writeAndReadBack({record}, 5);
        ASSERT_EQ(file.size(), 4U);
        ASSERT_EQ(file[3].size(), 44U);
        // In version 5 the data row comes after three header lines, and the description is column
        // index 20.
        EXPECT_EQ(file[3][20], c.expected);
    }
}

} // namespace
} // namespace quillon::engine
