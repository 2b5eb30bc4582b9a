/*
 * Tests for `downloadItemPictures` and `pictureName`. The fixture loads each canned item answer
 * into an `XmlDocument` and runs the download against the record, settings and context that
 * `PictureWorkerTest` provides. Loopback servers serve the pictures, or hold a request open. Each
 * test then checks the entries written to `pictureText`, the `.tbi` files in the picture folder,
 * the logged lines, and how checkpoint refusals or cancellation cut the work short. The last two
 * tests build names directly and check that they are unique across threads and equal an MD5 digest
 * of stamp, title and item id.
 */
#include "engine/ItemPictures.h"
#include "LogLines.h"
#include "PictureBytes.h"
#include "PictureWorkerTest.h"
#include "TestFiles.h"

#include "HoldingServer.h"
#include "LoopbackServer.h"
#include "doc/XmlDocument.h"
#include "engine/ItemRecord.h"
#include "engine/WorkerContext.h"
#include "model/ActivityLog.h"
#include "model/Settings.h"
#include "text/LocalTime.h"
#include "text/Md5.h"
#include "text/TextCodec.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillon::engine {
namespace {

using quillon::support::HoldingServer;
using quillon::support::LoopbackServer;

using quillon::support::kGif;
using quillon::support::kJpeg;
using quillon::support::kPng;
using text::gbk;

using quillon::support::messageOf;
using quillon::support::readFile;

// Accepts exactly 32 lowercase hex digits, the form `md5Hex` gives in the last test; uppercase
// digits or any other length fail.
bool isPictureName(std::string_view name) {
    return name.size() == 32 &&
           name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// One `prop_img` of the answer; an empty url leaves out its url element, just as an empty main
// address does.
struct PropertyPicture {
    std::string properties;
    std::string url;
};

// An item answer; an empty address leaves the picture without its url element.
std::string itemAnswer(const std::vector<std::string>& mainUrls,
                       const std::vector<PropertyPicture>& propertyPictures) {
    // Main pictures get ids counted from 1 in list order, so the first address becomes id 1.
    std::string answer = "<item_get_response><item><title>t</title><item_imgs>";
    for (std::size_t i = 0; i < mainUrls.size(); ++i) {
        answer += "<item_img><id>" + std::to_string(i + 1) + "</id>";
        if (!mainUrls[i].empty()) {
            answer += "<url>" + mainUrls[i] + "</url>";
        }
        answer += "</item_img>";
    }
    answer += "</item_imgs><prop_imgs>";
    for (const PropertyPicture& picture : propertyPictures) {
        answer += "<prop_img><properties>" + picture.properties + "</properties>";
        if (!picture.url.empty()) {
            answer += "<url>" + picture.url + "</url>";
        }
        answer += "</prop_img>";
    }
    return answer + "</prop_imgs></item></item_get_response>";
}

// The entries of a picture text, each without its closing "|;".
std::vector<std::string> entriesOf(const std::string& pictureText) {
    // Splits on each "|;"; for example "a|;b|;" gives {"a", "b"} and leaves start at 6, the text's
    // size. Empty text gives no entries, and a tail without "|;" fails the check below.
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t end = pictureText.find("|;"); end != std::string::npos;
         end = pictureText.find("|;", start)) {
        entries.push_back(pictureText.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, pictureText.size()) << "text after the last entry";
    return entries;
}

class ItemPicturesTest : public PictureWorkerTest {
  protected:
    // The title is gbk-encoded; the digest test uses the same text.
    void SetUp() override { prepareWorker(gbk("女包 单肩")); }

    // Settings are read, changed and written back as one whole set, so only the assistant version
    // differs between layouts.
    void setVersion(int version) {
        model::SettingsValues values = m_settings.values();
        values.assistantVersion = version;
        m_settings.setValues(values);
    }

    // The document is reloaded on each call, so one test can run several answers. The result is
    // false when a checkpoint or cancel stops the work.
    bool run(const std::string& answer) {
        m_document.load(answer);
        return downloadItemPictures(m_document, m_record, m_context);
    }

    std::string picturePath(std::string_view name) const {
        return m_settings.pictureFolder() + "/" + std::string(name) + ".tbi";
    }

    // Counts the top-level entries of the picture folder, not recursing into subfolders.
    std::size_t filesInFolder() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(m_settings.pictureFolder())) {
            ++count;
        }
        return count;
    }

    doc::XmlDocument m_document;
};

// Only these four paths are served; any other path on this server answers 404 with no body.
LoopbackServer pictureServer() {
    return LoopbackServer([](httplib::Server& s) {
        s.Get("/m1.png", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(kPng, "image/png");
        });
        s.Get("/m2.gif", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(kGif, "image/gif");
        });
        s.Get("/m3.jpg", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(kJpeg, "image/jpeg");
        });
        s.Get("/p1.jpg", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(kJpeg, "image/jpeg");
        });
    });
}

// Version 4 and version 5 number the kinds differently. For example, with version 5 the third main
// picture's entry is "<name>:1:2:", while the property entry is "<name>:2:0:" followed by its
// properties text.
TEST_F(ItemPicturesTest, PictureTextAndFilesInBothLayouts) {
    struct LayoutCase {
        int version;
        std::string mainKind;
        std::string propertyKind;
    };
    const LayoutCase layouts[] = {{4, ":0:", ":1:0:"}, {5, ":1:", ":2:0:"}};
    LoopbackServer server = pictureServer();
    const std::string answer =
        itemAnswer({server.url("/m1.png"), server.url("/m2.gif"), server.url("/m3.jpg")},
                   {{"1627207:28320;20509:28315", server.url("/p1.jpg")}});
    // In entry order: the three main pictures, then the property picture.
    const std::string served[] = {kPng, kGif, kJpeg, kJpeg};

    for (const LayoutCase& layout : layouts) {
        SCOPED_TRACE(layout.version);
        setVersion(layout.version);
        ASSERT_TRUE(run(answer));
        const std::vector<std::string> entries = entriesOf(m_record.pictureText);
        ASSERT_EQ(entries.size(), 4u);
        std::set<std::string> names;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string name = entries[i].substr(0, 32);
            EXPECT_TRUE(isPictureName(name)) << entries[i];
            const std::string expected =
                i < 3 ? name + layout.mainKind + std::to_string(i) + ":"
                      : name + layout.propertyKind + "1627207:28320;20509:28315";
            EXPECT_EQ(entries[i], expected);
            EXPECT_EQ(readFile(picturePath(name)), served[i]) << name;
            names.insert(name);
        }
        // Four distinct names show that every picture got its own file rather than sharing one.
        EXPECT_EQ(names.size(), 4u);
    }
    // Each layout run downloads all four pictures again, so two runs make 8 requests.
    EXPECT_EQ(server.requests().size(), 8u);
}

// Each stage logs a start line, one line per picture with its index over the stage total, and a
// finish line. The row numbers come from the fixture's worker.
TEST_F(ItemPicturesTest, LogsEachStepWithRowAndPictureNumbers) {
    LoopbackServer server = pictureServer();
    ASSERT_TRUE(
        run(itemAnswer({server.url("/m1.png"), server.url("/m2.gif"), server.url("/m3.jpg")},
                       {{"1:2", server.url("/p1.jpg")}})));
    const std::vector<std::string> expected = {
        gbk("  开始下载 第：3/7  个宝贝   宝贝主图数据！\r\n"),
        gbk("  正在下载 第：1/3  张 宝贝主图数据... \r\n"),
        gbk("  正在下载 第：2/3  张 宝贝主图数据... \r\n"),
        gbk("  正在下载 第：3/3  张 宝贝主图数据... \r\n"),
        gbk("  下载完毕 第：3/7  个宝贝   宝贝主图数据！\r\n"),
        gbk("  开始下载 第：3/7  个宝贝   销售属性图片数据！\r\n"),
        gbk("  正在下载 第：1/1  张 销售属性图片数据... \r\n"),
        gbk("  下载完毕 第：3/7  个宝贝   销售属性图片数据！\r\n"),
    };
    EXPECT_EQ(messages(), expected);
    for (const std::string& line : m_sink.lines()) {
        // The stamp is what is left of the sink line once its message suffix is cut off; each
        // stamp must contain the character checked below.
        const std::string stamp = line.substr(0, line.size() - messageOf(line).size());
        EXPECT_NE(stamp.find(gbk("日")), std::string::npos) << "no stamp: " << line;
    }
}

TEST_F(ItemPicturesTest, AnswerWithoutPicturesStillLogsBothStages) {
    // An empty answer, text that is not XML and an item with no pictures are all handled alike.
    for (const std::string& answer :
         {std::string(), std::string("not xml at all"), itemAnswer({}, {})}) {
        SCOPED_TRACE(answer);
        // The sink keeps lines from earlier passes of the loop, so only the lines added by this
        // pass are compared.
        const std::size_t before = m_sink.lines().size();
        // A stale value must be cleared even when nothing is downloaded.
        m_record.pictureText = "stale|;";
        ASSERT_TRUE(run(answer));
        EXPECT_EQ(m_record.pictureText, "");
        const std::vector<std::string> all = messages();
        const std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(before),
                                             all.end());
        const std::vector<std::string> expected = {
            gbk("  开始下载 第：3/7  个宝贝   宝贝主图数据！\r\n"),
            gbk("  下载完毕 第：3/7  个宝贝   宝贝主图数据！\r\n"),
            gbk("  开始下载 第：3/7  个宝贝   销售属性图片数据！\r\n"),
            gbk("  下载完毕 第：3/7  个宝贝   销售属性图片数据！\r\n"),
        };
        EXPECT_EQ(added, expected);
    }
    // No pass created any file, not even an empty one.
    EXPECT_EQ(filesInFolder(), 0u);
}

TEST_F(ItemPicturesTest, FailedDownloadsLeaveZeroByteFiles) {
    LoopbackServer server = pictureServer();
    // Not served (404 with no body), no url element, and a picture that works.
    ASSERT_TRUE(run(itemAnswer({server.url("/gone.jpg"), "", server.url("/m1.png")},
                               {{"1:2", "http://127.0.0.1:1/closed.jpg"}})));
    const std::vector<std::string> entries = entriesOf(m_record.pictureText);
    ASSERT_EQ(entries.size(), 4u);
    // Each failed picture still gets an entry and an empty file; only the served PNG has content.
    const std::size_t sizes[] = {0, 0, kPng.size(), 0};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string path = picturePath(entries[i].substr(0, 32));
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        EXPECT_EQ(std::filesystem::file_size(path), sizes[i]) << path;
    }
}

TEST_F(ItemPicturesTest, MissingPictureFolderIsReportedAndTheItemGoesOn) {
    LoopbackServer server = pictureServer();
    // The picture folder follows the save path: "absent/items.csv" gives the folder
    // "absent/items". That folder does not exist, and the download must not create it.
    m_settings.setSavePath(m_folder.path() + "/absent/items.csv");
    ASSERT_TRUE(run(itemAnswer({server.url("/m1.png")}, {})));
    EXPECT_EQ(entriesOf(m_record.pictureText).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() + "/absent"));
    const auto lines = messages();
    // Lines: main start, picture 1/1, the save failure, main finish, then the property stage's
    // start and finish lines.
    ASSERT_EQ(lines.size(), 6u);
    // 图片保存失败：<file>  <reason>, right after the picture's own line.
    EXPECT_EQ(lines[2].rfind("\xCD\xBC\xC6\xAC\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC\xA3\xBA" +
                                 m_folder.path() + "/absent/items/",
                             0),
              0u)
        << lines[2];
}

TEST_F(ItemPicturesTest, CheckpointRefusalStopsAtOnce) {
    // Checkpoints come before each download and each write: 3 main pictures,
    // then the property picture.
    struct StopCase {
        int allowed; // checkpoints that return true before the first false
        std::size_t requests;
        std::size_t files;
        bool finished;
    };
    // Checkpoint calls alternate download and write: calls 0 to 5 are for the three main pictures,
    // and 6 and 7 are for the property picture. With 2 allowed, the first picture is fetched and
    // written, and the refusal comes before the second download. With 8 allowed, everything
    // passes.
    const StopCase cases[] = {
        {0, 0, 0, false}, {1, 1, 0, false}, {2, 1, 1, false}, {7, 4, 3, false}, {8, 4, 4, true},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.allowed);
        LoopbackServer server = pictureServer();
        // The folder is emptied for each case so the file count belongs to that case alone.
        std::filesystem::remove_all(m_settings.pictureFolder());
        std::filesystem::create_directory(m_settings.pictureFolder());
        int calls = 0;
        m_context.checkpoint = [&calls, &c] { return calls++ < c.allowed; };
        const bool finished =
            run(itemAnswer({server.url("/m1.png"), server.url("/m2.gif"), server.url("/m3.jpg")},
                           {{"1:2", server.url("/p1.jpg")}}));
        EXPECT_EQ(finished, c.finished);
        // A refused checkpoint is the last call; nothing asks again after it.
        EXPECT_EQ(calls, c.finished ? c.allowed : c.allowed + 1) << "calls after a refusal";
        EXPECT_EQ(server.requests().size(), c.requests);
        EXPECT_EQ(filesInFolder(), c.files);
    }
}

// The held request never answers. The stopper thread sets cancel once the request arrives, and the
// download must end through `m_context.cancel` instead of waiting.
TEST_F(ItemPicturesTest, StopEndsADownloadFromAHostThatNeverAnswers) {
    HoldingServer server;
    std::atomic<bool> cancel{false};
    m_context.cancel = &cancel;
    m_context.checkpoint = [&cancel] { return !cancel.load(); };
    std::thread stopper([&] {
        if (server.waitForRequest()) {
            cancel = true;
        }
    });
    const bool finished = run(itemAnswer({server.url("/big.jpg"), server.url("/next.jpg")}, {}));
    stopper.join();
    EXPECT_FALSE(finished);
    // Only the first picture was requested, and no file was left for it.
    EXPECT_EQ(server.server().requests().size(), 1u);
    EXPECT_EQ(filesInFolder(), 0u);
    const std::vector<std::string> logged = messages();
    // Only the stage start line and the first picture line are logged, with no finish line.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1], gbk("  正在下载 第：1/2  张 宝贝主图数据... \r\n"));
}

// 8000 names for the same title and item id are made at once across four threads; every one must
// be valid and distinct.
TEST(PictureNameTest, NamesStayDistinctWithinOneMillisecond) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kPerThread; ++i) {
                made[t].push_back(pictureName("same title", "3301"));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<std::string> names;
    for (const std::vector<std::string>& some : made) {
        for (const std::string& name : some) {
            EXPECT_TRUE(isPictureName(name)) << name;
            names.insert(name);
        }
    }
    EXPECT_EQ(names.size(), std::size_t{kThreads * kPerThread});
}

TEST(PictureNameTest, NameIsTheDigestOfStampTitleAndItemId) {
    const std::string title = gbk("女包 单肩");
    const long long before = std::stoll(text::unixStampText(text::StampUnit::Milliseconds));
    const std::string name = pictureName(title, "3301");
    const long long after = std::stoll(pictureStampText());
    // Stamps are searched in [before, after), so that range must not be empty.
    ASSERT_LT(before, after);
    bool found = false;
    for (long long stamp = before; stamp < after && !found; ++stamp) {
        // The name must equal the hex MD5 of a stamp from that range followed by the title and
        // then the item id.
        found = text::md5Hex(std::to_string(stamp) + title + "3301") == name;
    }
    EXPECT_TRUE(found) << name;
}

} // namespace
} // namespace quillon::engine
