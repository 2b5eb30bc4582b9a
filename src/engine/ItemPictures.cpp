/*
 * Downloads an item's main pictures and then its property pictures from a gateway answer into the
 * picture folder, and builds the record's picture entries and column text. Every name is the MD5
 * hex of a process-unique millisecond stamp, the title and the item id, and all names are created
 * and claimed through the journal hook before the first file is written. Files are created
 * exclusively. When a name is already taken on disk, a new name replaces it in the file path, the
 * entry, the column text and the claim. Checkpoints run before and after each download, and write
 * errors are logged and counted without ending the item.
 */
#include "engine/ItemPictures.h"

#include "doc/XmlDocument.h"
#include "engine/ItemRecord.h"
#include "engine/WorkerContext.h"
#include "model/ActivityLog.h"
#include "model/Settings.h"
#include "net/PlainDownload.h"
#include "os/FileSystem.h"
#include "text/LocalTime.h"
#include "text/Md5.h"
#include "text/PathText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>

namespace quillon::engine {
namespace {

// "  开始下载 第：", "  正在下载 第：", "  下载完毕 第："
constexpr std::string_view kStarting = "  \xBF\xAA\xCA\xBC\xCF\xC2\xD4\xD8 \xB5\xDA\xA3\xBA";
constexpr std::string_view kLoading = "  \xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8 \xB5\xDA\xA3\xBA";
constexpr std::string_view kFinished = "  \xCF\xC2\xD4\xD8\xCD\xEA\xB1\xCF \xB5\xDA\xA3\xBA";
// "  个宝贝   宝贝主图数据！"
constexpr std::string_view kItemMain =
    "  \xB8\xF6\xB1\xA6\xB1\xB4   \xB1\xA6\xB1\xB4\xD6\xF7\xCD\xBC"
    "\xCA\xFD\xBE\xDD\xA3\xA1\r\n";
// "  个宝贝   销售属性图片数据！"
constexpr std::string_view kItemProperty = "  \xB8\xF6\xB1\xA6\xB1\xB4   \xCF\xFA\xCA\xDB\xCA\xF4"
                                           "\xD0\xD4\xCD\xBC\xC6\xAC\xCA\xFD\xBE\xDD\xA3\xA1\r\n";
// "  张 宝贝主图数据... "
constexpr std::string_view kPictureMain =
    "  \xD5\xC5 \xB1\xA6\xB1\xB4\xD6\xF7\xCD\xBC\xCA\xFD\xBE\xDD"
    "... \r\n";
// "  张 销售属性图片数据... "
constexpr std::string_view kPictureProperty = "  \xD5\xC5 \xCF\xFA\xCA\xDB\xCA\xF4\xD0\xD4\xCD\xBC"
                                              "\xC6\xAC\xCA\xFD\xBE\xDD... \r\n";

constexpr std::string_view kMainPictures = "item_get_response/item/item_imgs";
constexpr std::string_view kPropertyPictures = "item_get_response/item/prop_imgs";

// The last stamp given out by pictureStampText, in milliseconds.
std::atomic<long long> g_lastPictureStamp{0};

// For example, head + "3/10" + tail; `done` and `count` are written in that order.
std::string progressLine(std::string_view head, int done, int count, std::string_view tail) {
    std::string line(head);
    line += std::to_string(done);
    line += '/';
    line += std::to_string(count);
    line += tail;
    return line;
}

// Without settings the folder is empty, so pictures are joined onto an empty folder path.
std::string pictureFolderOf(const WorkerContext& context) {
    return context.settings ? context.settings->pictureFolder() : std::string();
}

// Without settings the column format of version 5 is used.
int assistantVersionOf(const WorkerContext& context) {
    return context.settings ? context.settings->values().assistantVersion : 5;
}

// For example, ("a/b", 2, "url") gives "a/b/@2/url"; callers pass 1-based indices.
std::string childPath(std::string_view list, int index, std::string_view field) {
    std::string path(list);
    path += "/@";
    path += std::to_string(index);
    path += '/';
    path += field;
    return path;
}

// "图片保存失败："
constexpr std::string_view kNotSaved = "\xCD\xBC\xC6\xAC\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC\xA3\xBA";

// MD5 hex is always 32 characters, so replacing a name in place never shifts the entries after it.
constexpr std::size_t kPictureNameLength = 32;

// When `setFileWriteFault` has set this hook and it returns a nonzero code for a path,
// `writePictureFile` returns that code without writing.
std::function<int(const std::string&)>& fileWriteFault() {
    static std::function<int(const std::string&)> fault;
    return fault;
}

// The pictures of one item: their names, claimed before the first file is
// made, and the files written under them.
class ItemPictureFiles {
  public:
    // Each `pictureName` call draws a new stamp, so the names made here differ from one another.
    ItemPictureFiles(const WorkerContext& context, ItemRecord& record, int count)
        : m_context(context), m_record(record) {
        m_names.reserve(count);
        for (int i = 0; i < count; ++i)
            m_names.push_back(pictureName(record.title, record.itemId));
    }

    // Without a claim hook, or with no pictures, there is nothing to claim; otherwise the whole
    // current list of names is claimed again each time, with ".tbi" added.
    bool claim() {
        if (!m_context.claimPictures || m_names.empty())
            return true;
        std::vector<std::string> files;
        files.reserve(m_names.size());
        for (const std::string& name : m_names)
            files.push_back(name + ".tbi");
        return m_context.claimPictures(files);
    }

    const std::string& name(int index) const { return m_names[index]; }

    // Downloads `address` and saves what comes (even nothing) as picture
    // `index`; its entry starts at `entryOffset` of the picture text. False
    // when stopped at a checkpoint or a changed name could not be claimed.
    bool fetch(const std::string& address, int index, std::size_t entryOffset) {
        if (!pictureCheckpoint(m_context))
            return false;
        const std::string bytes =
            net::plainDownload(address, m_context.cancel, {}, m_context.endpoints);
        if (!pictureCheckpoint(m_context))
            return false;
        return save(bytes, index, entryOffset);
    }

  private:
    // Only `EEXIST` leads to a retry; any other error is reported and still returns true, so the
    // item goes on with that picture counted as not saved.
    bool save(std::string_view bytes, int index, std::size_t entryOffset) {
        const std::string folder = pictureFolderOf(m_context);
        for (;;) {
            const std::string path = os::joinPath(folder, m_names[index] + ".tbi");
            const int error = writePictureFile(path, bytes, true);
            if (error == EEXIST) {
                // Another process sharing the folder took this name: the next
                // stamp gives another, which the entry and the claim follow.
                m_names[index] = pictureName(m_record.title, m_record.itemId);
                // Each entry made by `pictureColumn` starts with the name, so the 32 bytes at
                // `entryOffset` are exactly the old name.
                m_record.pictureText.replace(entryOffset, kPictureNameLength, m_names[index]);
                m_record.pictures[index].name = m_names[index];
                if (!claim())
                    return false;
                continue;
            }
            if (error != 0)
                reportUnsavedPicture(m_context, path, error);
            return true;
        }
    }

    const WorkerContext& m_context;
    ItemRecord& m_record;
    std::vector<std::string> m_names;
};

} // namespace

// With `exclusive` set, `save` relies on the exclusive create to return `EEXIST` when the name is
// taken.
int writePictureFile(const std::string& path, std::string_view bytes, bool exclusive) {
    if (const auto& fault = fileWriteFault(); fault) {
        if (const int code = fault(path); code != 0)
            return code;
    }
    return exclusive ? os::createFileExclusively(path, bytes) : os::writeFile(path, bytes);
}

void setFileWriteFault(std::function<int(const std::string& path)> fault) {
    fileWriteFault() = std::move(fault);
}

// The failure is logged with the path and the system reason, then the run's count of unsaved
// pictures is told.
void reportUnsavedPicture(const WorkerContext& context, const std::string& path, int error) {
    std::string line(kNotSaved);
    line += text::pathToGbk(path);
    line += "  ";
    line += text::systemReasonGbk(error);
    line += "\r\n";
    logPictureLine(context, line);
    if (context.pictureNotSaved)
        context.pictureNotSaved();
}

// With version 5, a main picture N at place "2" gives "N:1:2:|;", and a property picture at place
// "P" gives "N:2:0:P|;"; version 4 writes 0 and 1 in place of 1 and 2.
std::string pictureColumn(const std::vector<PictureEntry>& pictures, int assistantVersion) {
    std::string column;
    for (const PictureEntry& picture : pictures) {
        column += picture.name;
        if (picture.property) {
            column += assistantVersion == 4 ? ":1:0:" : ":2:0:";
            column += picture.place;
            column += "|;";
        } else {
            column += assistantVersion == 4 ? ":0:" : ":1:";
            column += picture.place;
            column += ":|;";
        }
    }
    return column;
}

// The stamp always rises across threads: with a last stamp of 1000, a clock reading 1000 gives
// 1001, while a reading of 1005 gives 1005. A failed compare-exchange reloads `last`, and `next`
// is computed again.
std::string pictureStampText() {
    const std::string clock = text::unixStampText(text::StampUnit::Milliseconds);
    long long now = 0;
    // When the clock text does not parse, `now` stays 0 and the stamp becomes last + 1.
    std::from_chars(clock.data(), clock.data() + clock.size(), now);
    long long last = g_lastPictureStamp.load();
    long long next = 0;
    do {
        next = std::max(now, last + 1);
    } while (!g_lastPictureStamp.compare_exchange_weak(last, next));
    return std::to_string(next);
}

// The stamp makes names unique within this process only; a clash with another process shows up as
// `EEXIST` in `save`.
std::string pictureName(std::string_view title, std::string_view itemId) {
    std::string source = pictureStampText();
    source += title;
    source += itemId;
    return text::md5Hex(source);
}

// The cancel flag is checked first, so the checkpoint callback is not called once cancellation is
// set.
bool pictureCheckpoint(const WorkerContext& context) {
    if (context.cancel != nullptr && context.cancel->load()) {
        return false;
    }
    return !context.checkpoint || context.checkpoint();
}

// Without a log, the line is dropped.
void logPictureLine(const WorkerContext& context, std::string_view message) {
    if (context.log == nullptr) {
        return;
    }
    std::string line = model::ActivityLog::stamp();
    line += message;
    context.log->append(line);
}

namespace {

// Where one list of an item's pictures comes from, and its words in the log.
struct PictureSource {
    std::string_view list;         // the node path of the list in the answer
    bool property = false;         // property pictures name their properties
    std::string_view itemWords;    // "... 主图" of the starting and finished lines
    std::string_view pictureWords; // "... 张 主图" of each picture's line
};

constexpr PictureSource kMainSource{kMainPictures, false, kItemMain, kPictureMain};
constexpr PictureSource kPropertySource{kPropertyPictures, true, kItemProperty, kPictureProperty};

// Downloads the `count` pictures of `source` as pictures firstIndex onwards,
// adding each one's entry to the record before its download. False when
// stopped.
bool downloadPictureList(const doc::XmlDocument& document, const PictureSource& source, int count,
                         int firstIndex, ItemPictureFiles& files, ItemRecord& record,
                         const WorkerContext& context) {
    logPictureLine(context, progressLine(kStarting, context.row, context.total, source.itemWords));
    // `i` is 1-based for the node paths, while `index` counts from `firstIndex` into the names.
    for (int i = 1; i <= count; ++i) {
        logPictureLine(context, progressLine(kLoading, i, count, source.pictureWords));
        const int index = firstIndex + i - 1;
        // The offset is taken before the entry is appended, so `save` can find this entry's name
        // later.
        const std::size_t entryOffset = record.pictureText.size();
        const std::string place = source.property
                                      ? document.getText(childPath(source.list, i, "properties"))
                                      : std::to_string(i - 1);
        record.pictures.push_back({files.name(index), source.property, place});
        record.pictureText += pictureColumn({record.pictures.back()}, assistantVersionOf(context));
        const std::string address = document.getText(childPath(source.list, i, "url"));
        if (!files.fetch(address, index, entryOffset))
            return false;
    }
    logPictureLine(context, progressLine(kFinished, context.row, context.total, source.itemWords));
    return true;
}

} // namespace

// Both lists are cleared first, so a call rebuilds the record's pictures from the answer alone.
bool downloadItemPictures(const doc::XmlDocument& document, ItemRecord& record,
                          const WorkerContext& context) {
    record.pictureText.clear();
    record.pictures.clear();

    const int mainCount = document.childCount(kMainPictures);
    const int propertyCount = document.childCount(kPropertyPictures);
    // With 5 main and 3 property pictures, names 0 to 4 are the main pictures and 5 to 7 the
    // property pictures.
    ItemPictureFiles files(context, record, mainCount + propertyCount);
    if (!files.claim())
        return false;

    // The property list is not started when the main list was stopped.
    return downloadPictureList(document, kMainSource, mainCount, 0, files, record, context) &&
           downloadPictureList(document, kPropertySource, propertyCount, mainCount, files, record,
                               context);
}

} // namespace quillon::engine
