#include "engine/DescriptionPictures.h"

#include "doc/RegexMatcher.h"
#include "engine/ItemPictures.h"
#include "engine/ItemRecord.h"
#include "engine/PictureType.h"
#include "engine/WorkerContext.h"
#include "model/Settings.h"
#include "net/PlainDownload.h"
#include "os/FileSystem.h"
#include "text/GbkText.h"
#include "text/Md5.h"
#include "text/PathText.h"
#include "text/PercentEncode.h"
#include "text/TextCodec.h"

#include <array>
#include <vector>

namespace quillon::engine {
namespace {

// Picture tags, then background attributes (whose quotes the description
// clean-up has doubled).
constexpr std::array<std::string_view, 2> kPassPatterns{
    R"re(<IMG .*?"http://(.*?)".*?>)re",
    R"re(background=""http://(.*?)"")re",
};

// One Chinese character.
constexpr std::string_view kChineseCharacter = R"(([\u4e00-\u9fa5]))";

// " 线程："
constexpr std::string_view kThread = " \xCF\xDF\xB3\xCC\xA3\xBA";
// "  正在下载第:"
constexpr std::string_view kLoadingRow = "  \xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8\xB5\xDA:";
// "  第:"
constexpr std::string_view kRow = "  \xB5\xDA:";
// " 个宝贝 描述图片 "
constexpr std::string_view kDescriptionPicture =
    " \xB8\xF6\xB1\xA6\xB1\xB4 \xC3\xE8\xCA\xF6\xCD\xBC\xC6\xAC ";
// "字节集为0 "
constexpr std::string_view kEmptyDownload = "\xD7\xD6\xBD\xDA\xBC\xAF\xCE\xAA"
                                            "0 ";
// "已经删除 "
constexpr std::string_view kDeleted = "\xD2\xD1\xBE\xAD\xC9\xBE\xB3\xFD ";
// "正在重新下载 "
constexpr std::string_view kRetrying = "\xD5\xFD\xD4\xDA\xD6\xD8\xD0\xC2\xCF\xC2\xD4\xD8 ";
// "重新下载失败===已经删除图片 "
constexpr std::string_view kRetryFailed = "\xD6\xD8\xD0\xC2\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC==="
                                          "\xD2\xD1\xBE\xAD\xC9\xBE\xB3\xFD\xCD\xBC\xC6\xAC ";
// "  非淘宝空间图片 已跳过"
constexpr std::string_view kSkipped = "  \xB7\xC7\xCC\xD4\xB1\xA6\xBF\xD5\xBC\xE4\xCD\xBC\xC6\xAC "
                                      "\xD2\xD1\xCC\xF8\xB9\xFD";

// "无标题": the folder of a title that nothing of is left of.
constexpr std::string_view kUntitled = "\xCE\xDE\xB1\xEA\xCC\xE2";

// "  描述图片的保存路径含有GBK无法表示的字符，描述保留网络地址："
constexpr std::string_view kUnlinkable =
    "  \xC3\xE8\xCA\xF6\xCD\xBC\xC6\xAC\xB5\xC4\xB1\xA3\xB4\xE6\xC2\xB7\xBE\xB6"
    "\xBA\xAC\xD3\xD0GBK\xCE\xDE\xB7\xA8\xB1\xED\xCA\xBE\xB5\xC4\xD7\xD6\xB7\xFB"
    "\xA3\xAC\xC3\xE8\xCA\xF6\xB1\xA3\xC1\xF4\xCD\xF8\xC2\xE7\xB5\xD8\xD6\xB7"
    "\xA3\xBA";

// " 个宝贝 描述图片 搜索超限 已跳过一段描述"
constexpr std::string_view kSearchLimit =
    " \xB8\xF6\xB1\xA6\xB1\xB4 \xC3\xE8\xCA\xF6\xCD\xBC\xC6\xAC \xCB\xD1\xCB\xF7\xB3\xAC\xCF\xDE "
    "\xD2\xD1\xCC\xF8\xB9\xFD\xD2\xBB\xB6\xCE\xC3\xE8\xCA\xF6\r\n";

enum class DescriptionLine { Skipped, Fetching, Deleted, Retrying, RetryFailed };

// Builds one log line: worker number, then row/total, then the status text for `kind`, then
// picture/count. Skipped and Fetching take the loading-row label, and the other kinds take the
// plain one. For example, worker 2 on row 5 of 40, fetching picture 3 of 7, gives the thread
// label, 2, the loading label, "5/40", the picture label and "3/7".
void logDescriptionLine(const WorkerContext& context, DescriptionLine kind, int picture,
                        int count) {
    std::string line(kThread);
    line += std::to_string(context.workerNumber);
    const bool fetching = kind == DescriptionLine::Skipped || kind == DescriptionLine::Fetching;
    line += fetching ? kLoadingRow : kRow;
    line += std::to_string(context.row);
    line += '/';
    line += std::to_string(context.total);
    line += kDescriptionPicture;
    switch (kind) {
    case DescriptionLine::Deleted:
        line += kEmptyDownload;
        line += kDeleted;
        break;
    case DescriptionLine::Retrying:
        line += kEmptyDownload;
        line += kRetrying;
        break;
    case DescriptionLine::RetryFailed:
        line += kEmptyDownload;
        line += kRetryFailed;
        break;
    case DescriptionLine::Skipped:
    case DescriptionLine::Fetching:
        break;
    }
    line += std::to_string(picture);
    line += '/';
    line += std::to_string(count);
    if (kind == DescriptionLine::Skipped) {
        line += kSkipped;
    }
    line += "\r\n";
    logPictureLine(context, line);
}

// A default-constructed SettingsValues stands in when the context has no settings.
model::SettingsValues settingsOf(const WorkerContext& context) {
    return context.settings ? context.settings->values() : model::SettingsValues{};
}

// One pass over the description with one pattern.
class DescriptionPass {
  public:
    // The pass keeps references only, so the record, the matcher and the context must outlive it.
    // One pass object serves both patterns, which means the unlinkable-folder warning is logged at
    // most once per call.
    DescriptionPass(ItemRecord& record, doc::RegexMatcher& characterMatcher,
                    const WorkerContext& context)
        : m_record(record), m_characterMatcher(characterMatcher), m_context(context) {}

    // False when stopped at a checkpoint.
    bool run(doc::RegexMatcher& pictureMatcher, std::string_view pattern) {
        pictureMatcher.create(pattern);
        // Runs over the description as it stands now, including the first pass's rewrites.
        const int count = pictureMatcher.execute(m_record.desc);
        if (pictureMatcher.limitReached()) {
            // A runaway stretch was skipped; the pictures around it still count.
            logPictureLine(m_context,
                           std::string(kThread) + std::to_string(m_context.workerNumber) +
                               std::string(kRow) + std::to_string(m_context.row) + "/" +
                               std::to_string(m_context.total) + std::string(kSearchLimit));
        }
        // With no match, no folder is made and nothing is logged beyond a limit warning.
        if (count < 1) {
            return true;
        }
        m_titleFolder = descriptionTitleFolder(m_record.title);
        const std::string pictureFolder =
            m_context.settings ? m_context.settings->pictureFolder() : std::string();
        m_folderOnDisk = os::joinPath(pictureFolder, text::gbkToUtf8(m_titleFolder));
        os::createFolder(m_folderOnDisk);
        // An empty file name tests only whether the picture folder converts to GBK exactly. If
        // that conversion fails, no picture of this pass can get a local address.
        const bool linkable = localPictureAddress(pictureFolder, m_titleFolder, "").has_value();
        if (!linkable && !m_unlinkableLogged) {
            m_unlinkableLogged = true;
            logPictureLine(m_context,
                           std::string(kUnlinkable) + text::pathToGbk(m_folderOnDisk) + "\r\n");
        }
        for (int i = 1; i <= count; ++i) {
            if (!picture(pictureMatcher.subMatch(i, 1), i, count)) {
                return false;
            }
        }
        return true;
    }

  private:
    // One picture whose address, without "http://", is `captured`.
    bool picture(const std::string& captured, int index, int count) {
        // `remote` is the address as written in the description and is what gets replaced.
        // `address` drops "amp;" for downloading, so "x.jpg?a=1&amp;b=2" is fetched as
        // "x.jpg?a=1&b=2".
        const std::string remote = "http://" + captured;
        const std::string address = "http://" + text::replaceAll(captured, "amp;", "");
        const bool taobaoOnly = settingsOf(m_context).descTaobaoOnly;
        // A skipped picture stays in the description unchanged.
        if (taobaoOnly && !text::containsText(captured, "taobao")) {
            logDescriptionLine(m_context, DescriptionLine::Skipped, index, count);
            return true;
        }
        logDescriptionLine(m_context, DescriptionLine::Fetching, index, count);
        if (!pictureCheckpoint(m_context)) {
            return false;
        }
        // The type comes from this first download even when a later one is kept.
        const std::string file = text::md5Mid16(captured) + "." +
                                 detectPictureType(net::plainDownload(address, m_context.cancel, {},
                                                                      m_context.endpoints));
        const std::string folder =
            m_context.settings ? m_context.settings->pictureFolder() : std::string();
        const std::string path = os::joinPath(m_folderOnDisk, text::gbkToUtf8(file));
        // Without an address that names the file, the remote one stays.
        const std::string local = localPictureAddress(folder, m_titleFolder, file).value_or(remote);

        // In this mode the description is rewritten before downloading, the data is saved whatever
        // it holds, and the fail modes below are not consulted.
        if (taobaoOnly) {
            m_record.desc = text::replaceAllNoCase(m_record.desc, remote, local);
            if (!pictureCheckpoint(m_context)) {
                return false;
            }
            const std::string data =
                net::plainDownload(address, m_context.cancel, {}, m_context.endpoints);
            if (!pictureCheckpoint(m_context)) {
                return false;
            }
            save(path, data);
            return true;
        }

        // `stopped` tells a stop at a checkpoint apart from an empty download.
        bool stopped = false;
        std::string data = fetchToKeep(captured, address, stopped);
        if (stopped) {
            return false;
        }
        if (!data.empty()) {
            return keep(remote, local, path, data);
        }
        switch (settingsOf(m_context).descFailMode) {
        case 2:
            m_record.desc = text::replaceAllNoCase(m_record.desc, remote, "");
            logDescriptionLine(m_context, DescriptionLine::Deleted, index, count);
            return true;
        case 3:
            logDescriptionLine(m_context, DescriptionLine::Retrying, index, count);
            data = fetchToKeep(captured, address, stopped);
            if (stopped) {
                return false;
            }
            if (!data.empty()) {
                return keep(remote, local, path, data);
            }
            m_record.desc = text::replaceAllNoCase(m_record.desc, remote, "");
            // Logged in both passes, so that every removed picture shows in the log.
            logDescriptionLine(m_context, DescriptionLine::RetryFailed, index, count);
            return true;
        default:
            // Kept as it is: the description still names the remote picture.
            return true;
        }
    }

    // The download that is kept. An address holding Chinese characters is
    // fetched with them percent-encoded (and "amp;" left alone); any other
    // address as `address`.
    std::string fetchToKeep(const std::string& captured, const std::string& address,
                            bool& stopped) {
        // The character matcher is shared, so it is rebuilt only when it holds another pattern.
        if (m_characterMatcher.pattern() != kChineseCharacter) {
            m_characterMatcher.create(kChineseCharacter);
        }
        const int count = m_characterMatcher.execute(captured);
        std::string target = address;
        // Encodes the Chinese characters found in `captured` rather than in `address`, so any
        // "amp;" stays in the fetched address.
        if (count > 0) {
            std::vector<std::string> characters;
            for (int j = 1; j <= count; ++j) {
                characters.push_back(m_characterMatcher.subMatch(j, 1));
            }
            target = "http://" + text::percentEncodeCharacters(captured, characters);
        }
        if (!pictureCheckpoint(m_context)) {
            stopped = true;
            return {};
        }
        return net::plainDownload(target, m_context.cancel, {}, m_context.endpoints);
    }

    bool keep(const std::string& remote, const std::string& local, const std::string& path,
              const std::string& data) {
        // Every case-insensitive occurrence of the remote address is rewritten. This happens
        // before the checkpoint, so a stop there leaves the description rewritten but the file
        // unwritten.
        m_record.desc = text::replaceAllNoCase(m_record.desc, remote, local);
        if (!pictureCheckpoint(m_context)) {
            return false;
        }
        save(path, data);
        return true;
    }

    void save(const std::string& path, const std::string& data) {
        // A failed write is reported, but the pass still goes on.
        if (const int error = writePictureFile(path, data, false); error != 0)
            reportUnsavedPicture(m_context, path, error);
    }

    ItemRecord& m_record;
    doc::RegexMatcher& m_characterMatcher;
    const WorkerContext& m_context;
    std::string m_titleFolder;  // GBK
    std::string m_folderOnDisk; // the picture folder + the title folder's UTF-8 name
    // Set on the first unlinkable-folder warning and never cleared.
    bool m_unlinkableLogged = false;
};

} // namespace

// Dots and double quotes are dropped before gbkFileName. For example, `A."B"` becomes `AB`. A
// title that ends up empty uses kUntitled.
std::string descriptionTitleFolder(std::string_view title) {
    // A quote would end the link's attribute in the description.
    std::string folder =
        text::gbkFileName(text::replaceAll(text::replaceAll(title, ".", ""), "\"", ""));
    if (folder.empty())
        folder = kUntitled;
    return folder;
}

std::optional<std::string> localPictureAddress(std::string_view pictureFolder,
                                               std::string_view titleFolder,
                                               std::string_view file) {
    std::string folder;
    if (!text::pathToGbkExactly(os::absolutePath(std::string(pictureFolder)), folder))
        return std::nullopt;
    // Absolute, so "file:///" already stands for its leading separator.
    std::string address = "file:///";
    address += os::joinPath(os::joinPath(std::string_view(folder).substr(1), titleFolder), file);
    return address;
}

// Returns false as soon as a pass is stopped, and the passes after it do not run.
bool downloadDescriptionPictures(ItemRecord& record, doc::RegexMatcher& pictureMatcher,
                                 doc::RegexMatcher& characterMatcher,
                                 const WorkerContext& context) {
    DescriptionPass pass(record, characterMatcher, context);
    for (std::string_view pattern : kPassPatterns) {
        if (!pass.run(pictureMatcher, pattern)) {
            return false;
        }
    }
    return true;
}

} // namespace quillon::engine
