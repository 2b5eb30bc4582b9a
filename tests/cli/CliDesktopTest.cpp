// quillon-cli on a Linux desktop: paths given with characters GBK has and
// one it lacks are used as given, and every message on stderr is UTF-8,
// reasons from the system included.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "CommandOutput.h"
#include "TestFiles.h"
#include "model/ItemList.h"
#include "sim/Catalog.h"
#include "text/TextCodec.h"

namespace fs = std::filesystem;
using namespace quillon;

namespace {

using support::readFile;
using support::writeFile;

// Every quillon-cli these tests start finds its user's folders here, not
// in the home of whoever runs the tests: a program without an options
// folder beside it keeps its settings there.
class UserFolders : public ::testing::Environment {
  public:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (m_folder.path() + "/config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_folder.path() + "/cache").c_str(), 1);
    }

  private:
    support::TempFolder m_folder;
};
[[maybe_unused]] ::testing::Environment* const g_userFolders =
    ::testing::AddGlobalTestEnvironment(new UserFolders);

// 한: a character GBK cannot hold.
const std::string kNotInGbk = "\xED\x95\x9C";

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Strictly valid UTF-8: well-formed sequences, no overlong forms or surrogates.
bool validUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80                 ? 1
                             : c >= 0xC2 && c <= 0xDF ? 2
                             : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF4 ? 4
                                                      : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        const auto second = length > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) ||
            (c == 0xF0 && second < 0x90) || (c == 0xF4 && second >= 0x90))
            return false;
        i += length;
    }
    return true;
}

class CliDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every path of these tests holds Chinese and a character GBK lacks.
        m_root = m_temp.path() + "/淘宝 " + kNotInGbk;
        fs::create_directories(m_root);
        const sim::Catalog catalog;
        std::vector<model::ItemEntry> rows;
        for (int i = 0; i < 3; ++i)
            rows.push_back({catalog.itemTitle(0, i), "", "x", catalog.itemId(0, i)});
        writeFile(file("列表.txt"), model::ItemList::exportText(rows));
        // Description pictures too: their folders and links are on trial.
        writeFile(file("options.ini"), text::gbk("[DL_PIC]\r\ndownload=真\r\nfall=1\r\n"));
    }

    std::string file(const std::string& name) const { return m_root + "/" + name; }

    // Runs quillon-cli through the shell, after `prefix` (shell commands).
    Outcome run(const std::string& arguments, const std::string& prefix = "") const {
        const std::string errFile = m_temp.file("stderr");
        const std::string command = prefix + quoted(QUILLON_CLI_PATH) + " --options " +
                                    quoted(file("options.ini")) + " " + arguments + " 2>" +
                                    quoted(errFile);
        const support::CommandOutput output = support::runCommand(command);
        return Outcome{output.status, output.out, readFile(errFile)};
    }

    support::TempFolder m_temp;
    std::string m_root;
};

// The file:/// links of a data file's descriptions, decoded as GBK.
std::vector<std::string> linksOf(const std::string& dataFile) {
    const std::string text = text::gbkToUtf8(readFile(dataFile));
    std::vector<std::string> links;
    for (std::size_t at = text.find("file://"); at != std::string::npos;
         at = text.find("file://", at + 1))
        links.push_back(text.substr(at + 7, text.find('"', at) - at - 7));
    return links;
}

TEST_F(CliDesktop, CopyWritesExactlyWhereTheGivenPathSays) {
    const std::string dataFile = file("数据/宝贝.csv");
    const Outcome outcome =
        run("--sandbox copy --list " + quoted(file("列表.txt")) + " --out " + quoted(dataFile));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(validUtf8(outcome.err));
    EXPECT_TRUE(fs::is_regular_file(dataFile));
    int pictures = 0;
    int titleFolders = 0;
    for (const auto& entry : fs::directory_iterator(file("数据/宝贝"))) {
        pictures += entry.path().extension() == ".tbi" ? 1 : 0;
        if (entry.is_directory()) {
            ++titleFolders;
            EXPECT_TRUE(validUtf8(entry.path().filename().string()));
        }
    }
    EXPECT_GT(pictures, 0);
    EXPECT_GT(titleFolders, 0);
    // GBK cannot spell the folder: no link could name the pictures, so the
    // descriptions keep their remote addresses, and the log says why with
    // the path readable but for that one character.
    EXPECT_TRUE(linksOf(dataFile).empty());
    EXPECT_NE(outcome.err.find("描述图片的保存路径含有GBK无法表示的字符"), std::string::npos);
    EXPECT_NE(outcome.err.find("/淘宝 ?/数据/宝贝/"), std::string::npos) << outcome.err;
}

// A folder GBK can spell: every link, decoded as GBK as the data file is,
// names a picture on disk.
TEST_F(CliDesktop, EveryDescriptionLinkNamesAFileOnDisk) {
    const std::string dataFile = m_temp.path() + "/淘宝数据/宝贝.csv";
    const Outcome outcome =
        run("--sandbox copy --list " + quoted(file("列表.txt")) + " --out " + quoted(dataFile));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<std::string> links = linksOf(dataFile);
    ASSERT_FALSE(links.empty());
    for (const std::string& link : links)
        EXPECT_TRUE(fs::is_regular_file(link)) << link;
}

// Every way a command fails says why on stderr in UTF-8, whatever the
// paths and the system's words.
TEST_F(CliDesktop, FailureMessagesAreUtf8) {
    writeFile(file("文件"), "in the way");
    fs::create_directories(file("文件夹/宝贝.csv")); // a folder where the data file goes
    writeFile(file("坏的.ini"), "[CONNECT_TO]\r\n*=" + text::gbk("不是地址") + "\r\n");
    writeFile(file("没有清单.ini"), "[ENDPOINTS]\r\nconfig=file://" + text::utf8ToGbk(m_root) +
                                        "/" + text::gbk("没有") + "\r\n");
    const std::string list = " --list " + quoted(file("列表.txt"));
    std::string longName;
    for (int i = 0; i < 100; ++i)
        longName += "长"; // 300 bytes: more than a file name may hold
    struct Case {
        const char* what;
        std::string arguments;
        std::string prefix;
        int status;
        std::string says;
    } const cases[] = {
        {"a folder that cannot be made",
         "--sandbox copy" + list + " --out " + quoted(file("文件/宝贝.csv")), "", 1,
         file("文件/宝贝.csv")},
        {"a data file that cannot be written",
         "--sandbox copy" + list + " --out " + quoted(file("文件夹/宝贝.csv")), "", 1,
         "was not written: 无法写入文件 " + text::gbkToUtf8(text::utf8ToGbk(file("")))},
        // Writes past 4 KiB fail as on a full disk (EFBIG, the signal ignored).
        {"a full disk", "--sandbox copy" + list + " --out " + quoted(file("满/宝贝.csv")),
         "trap '' XFSZ; ulimit -f 8; ", 1, "cannot create the run journal "},
        {"a name longer than the system allows",
         "--sandbox copy" + list + " --out " + quoted(file(longName + ".csv")), "", 1,
         "File name too long"},
        {"a missing list", "--sandbox copy --list " + quoted(file("没有.txt")), "", 2,
         file("没有.txt")},
        {"a bad endpoints file", "--endpoints " + quoted(file("坏的.ini")) + " copy" + list, "", 2,
         file("坏的.ini")},
        {"a missing endpoints file", "--endpoints " + quoted(file("没有.ini")) + " copy" + list, "",
         2, file("没有.ini")},
        {"a missing credential list",
         "--endpoints " + quoted(file("没有清单.ini")) + " copy" + list + " --out " +
             quoted(file("三/宝贝.csv")),
         "", 3, "预定信息 加载失败，请重新启动--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = run(c.arguments, c.prefix);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_FALSE(outcome.err.empty());
        EXPECT_TRUE(validUtf8(outcome.err)) << outcome.err;
        EXPECT_TRUE(validUtf8(outcome.out)) << outcome.out;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    }
    // Nothing was written anywhere else instead: only the folders the
    // copies made before they failed.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_root))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"options.ini", "列表.txt", "坏的.ini", "没有清单.ini",
                                            "文件", "文件夹", "满", "三"}));
}

} // namespace
