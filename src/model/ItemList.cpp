#include "model/ItemList.h"

#include <algorithm>

#include "os/FileSystem.h"
#include "text/GbkText.h"
#include "text/PathText.h"
#include "text/TextCodec.h"
#include "text/Trim.h"

namespace quillon::model {
namespace {

constexpr std::string_view kFieldSeparator = "||";

// Fills `entry` from one list file line; false unless it gives four pieces,
// the fourth possibly empty, and at most one more, empty, after them.
bool splitListLine(std::string_view line, ItemEntry& entry) {
    std::string_view pieces[5];
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        if (count == 5)
            return false;
        // "|" can be the trail byte of a double-byte character.
        const std::size_t hit = text::findText(line, kFieldSeparator, start);
        if (hit == std::string_view::npos) {
            pieces[count++] = line.substr(start);
            break;
        }
        pieces[count++] = line.substr(start, hit - start);
        start = hit + kFieldSeparator.size();
    }
    // So "name||id||price||" is a row with an empty address, and a row
    // written with a final "||" still counts.
    if (count == 5 && pieces[4].empty())
        count = 4;
    if (count != 4)
        return false;
    entry.name = pieces[0];
    entry.itemId = pieces[1];
    entry.price = pieces[2];
    entry.address = pieces[3];
    return true;
}

// Feeds `take` every line of `text` by the list file's rules, until `take`
// returns false.
template <typename Take> void forEachListLine(std::string_view text, Take&& take) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '\0' || text[pos] == '\x1A')
            break;
        const std::size_t feed = text.find('\n', pos);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!take(line))
            break;
        pos = feed == std::string_view::npos ? text.size() : feed + 1;
    }
}

bool isBlankCharacter(std::string_view character) {
    return character == " " || character == text::kFullWidthSpace;
}

enum class Edges {
    Bars,          // a "|" at either end goes
    BarsAndBlanks, // so do blanks, ASCII and full-width (an id's)
};

bool isLeadByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x81 && byte <= 0xFE;
}

// One text of a row made safe for the list file; see ItemList::cleanEntry.
std::string cleanText(std::string_view raw, Edges edges) {
    // Most texts need nothing: none of the bytes below, no lead-range byte at
    // the end, and for an id no blank at all.
    const bool plain =
        raw.find_first_of(std::string_view("\r\n\0\x1A|", 5)) == std::string_view::npos &&
        (raw.empty() || !isLeadByte(raw.back())) &&
        (edges == Edges::Bars || raw.find_first_of(" \xA1") == std::string_view::npos);
    if (plain)
        return std::string(raw);
    // Byte by byte first: none of these bytes is ever part of a GBK
    // character, but a stray lead byte before one would hide it from a
    // character-wise walk, and the line reader splits at bytes.
    std::string bytes(raw);
    for (char& c : bytes) {
        if (c == '\r' || c == '\n' || c == '\0' || c == '\x1A')
            c = ' ';
    }
    // Character by character, as the reader splits at "||": collapse runs of
    // "|" and note where each character starts.
    std::string text;
    text.reserve(bytes.size());
    std::vector<std::size_t> starts;
    bool afterBar = false;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t length = text::charLengthAt(bytes, pos);
        const bool bar = length == 1 && bytes[pos] == '|';
        if (!(bar && afterBar)) {
            starts.push_back(text.size());
            text.append(bytes, pos, length);
        }
        afterBar = bar;
        pos += length;
    }
    // A lead byte at the very end would take the first "|" of the separator
    // after it as its trail byte.
    std::size_t end = starts.size();
    if (end > 0 && starts[end - 1] + 1 == text.size() && isLeadByte(text.back()))
        --end;
    const auto character = [&](std::size_t i) {
        const std::size_t next = i + 1 < starts.size() ? starts[i + 1] : text.size();
        return std::string_view(text).substr(starts[i], next - starts[i]);
    };
    const auto strips = [&](std::size_t i) {
        const std::string_view c = character(i);
        return c == "|" || (edges == Edges::BarsAndBlanks && isBlankCharacter(c));
    };
    std::size_t begin = 0;
    while (begin < end && strips(begin))
        ++begin;
    while (end > begin && strips(end - 1))
        --end;
    if (begin == end)
        return {};
    const std::size_t stop = end < starts.size() ? starts[end] : text.size();
    return text.substr(starts[begin], stop - starts[begin]);
}

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct ImportWords {
    std::string unreadable = text::gbk("无法读取宝贝列表文件");
    std::string tooLong =
        text::gbk("宝贝列表文件超过 " + std::to_string(ItemList::kMaxImportRows) + " 行，没有导入");
};

const ImportWords& importWords() {
    static const ImportWords words;
    return words;
}

enum class ImportOutcome { Read, Unreadable, TooLong };

// Reads the list file at `path` a block at a time, holding no more than the
// line at hand besides the rows kept, and appends its clean rows to `rows`.
ImportOutcome readListFile(const std::string& path, std::vector<ItemEntry>& rows) {
    // A folder, a device or a pipe is no list file: the open refuses them,
    // since reading one could block.
    os::File file;
    if (file.open(path, os::File::Mode::Read) != 0)
        return ImportOutcome::Unreadable;
    ImportOutcome outcome = ImportOutcome::Read;
    // False to stop: at a NUL or 0x1A where a line starts, or past the limit.
    const auto takeLine = [&](std::string_view line) {
        if (line.empty())
            return true;
        if (line.front() == '\0' || line.front() == '\x1A')
            return false;
        ItemEntry raw;
        if (!splitListLine(line, raw))
            return true;
        std::optional<ItemEntry> clean = ItemList::cleanEntry(raw);
        if (!clean)
            return true;
        if (rows.size() >= static_cast<std::size_t>(ItemList::kMaxImportRows)) {
            outcome = ImportOutcome::TooLong;
            return false;
        }
        rows.push_back(std::move(*clean));
        return true;
    };

    const auto withoutReturn = [](std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    };
    std::string line;
    char buffer[65536];
    bool going = true;
    while (going) {
        std::size_t got = 0;
        if (file.read(buffer, sizeof buffer, got) != 0) {
            outcome = ImportOutcome::Unreadable;
            break;
        }
        if (got == 0) {
            if (!line.empty())
                takeLine(withoutReturn(line));
            break;
        }
        std::string_view block(buffer, got);
        for (std::size_t feed; going && (feed = block.find('\n')) != std::string_view::npos;) {
            line.append(block.substr(0, feed));
            block.remove_prefix(feed + 1);
            going = takeLine(withoutReturn(line));
            line.clear();
        }
        if (going)
            line.append(block);
    }
    if (outcome != ImportOutcome::Read)
        rows.clear();
    return outcome;
}

} // namespace

void ItemList::setObserver(ItemListObserver* observer) {
    std::lock_guard lock(m_mutex);
    m_observer = observer;
}

int ItemList::rowCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_rows.size());
}

ItemEntry ItemList::row(int position) const {
    std::lock_guard lock(m_mutex);
    if (position < 0 || static_cast<std::size_t>(position) >= m_rows.size())
        return {};
    return m_rows[static_cast<std::size_t>(position)];
}

std::vector<ItemEntry> ItemList::rows() const {
    std::lock_guard lock(m_mutex);
    return m_rows;
}

bool ItemList::append(const ItemEntry& entry) {
    std::optional<ItemEntry> clean = cleanEntry(entry);
    if (!clean)
        return false;
    ItemListObserver* observer = nullptr;
    int position = 0;
    {
        std::lock_guard lock(m_mutex);
        position = static_cast<int>(m_rows.size());
        m_rows.push_back(*clean);
        observer = m_observer;
    }
    if (observer)
        observer->rowAppended(position, *clean);
    return true;
}

std::optional<ItemEntry> ItemList::cleanEntry(const ItemEntry& entry) {
    ItemEntry clean{cleanText(entry.name, Edges::Bars), cleanText(entry.price, Edges::Bars),
                    cleanText(entry.address, Edges::Bars),
                    cleanText(entry.itemId, Edges::BarsAndBlanks)};
    if (!isDigits(clean.itemId))
        return std::nullopt;
    return clean;
}

void ItemList::clear() {
    ItemListObserver* observer = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_rows.clear();
        observer = m_observer;
    }
    if (observer)
        observer->rowsReset();
}

void ItemList::deleteByNames(const std::vector<std::string>& names) {
    ItemListObserver* observer = nullptr;
    bool deleted = false;
    {
        std::lock_guard lock(m_mutex);
        for (const std::string& name : names) {
            const std::string wanted = text::lowerAscii(name);
            const auto found =
                std::find_if(m_rows.begin(), m_rows.end(), [&](const ItemEntry& row) {
                    return row.name.size() == wanted.size() && text::lowerAscii(row.name) == wanted;
                });
            if (found == m_rows.end())
                continue;
            m_rows.erase(found);
            deleted = true;
        }
        observer = m_observer;
    }
    if (deleted && observer)
        observer->rowsReset();
}

std::string ItemList::exportText(const std::vector<ItemEntry>& rows) {
    std::string out;
    for (const ItemEntry& row : rows) {
        out += row.name;
        out += kFieldSeparator;
        out += row.itemId;
        out += kFieldSeparator;
        out += row.price;
        out += kFieldSeparator;
        out += row.address;
        out += "\r\n";
    }
    // No blanks are trimmed off the whole text: the first name would lose
    // its leading ones and not read back as it was.
    return out;
}

std::vector<ItemEntry> ItemList::parseListText(std::string_view text) {
    std::vector<ItemEntry> rows;
    forEachListLine(text, [&rows](std::string_view line) {
        ItemEntry entry;
        if (!splitListLine(line, entry))
            return true;
        if (std::optional<ItemEntry> clean = cleanEntry(entry))
            rows.push_back(std::move(*clean));
        return true;
    });
    return rows;
}

bool ItemList::exportToFile(const std::string& path, std::string* error) const {
    if (const int code = os::writeFileAtomically(path, exportText(rows())); code != 0) {
        if (error)
            *error = text::cannotWriteText(path, code);
        return false;
    }
    return true;
}

bool ItemList::importFromFile(const std::string& path, std::string* error) {
    std::vector<ItemEntry> imported;
    const ImportOutcome outcome = readListFile(path, imported);
    if (outcome == ImportOutcome::TooLong) {
        if (error)
            *error = importWords().tooLong;
        return false;
    }
    ItemListObserver* observer = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_rows = std::move(imported);
        observer = m_observer;
    }
    if (observer)
        observer->rowsReset();
    if (outcome == ImportOutcome::Unreadable) {
        if (error)
            *error = importWords().unreadable;
        return false;
    }
    return true;
}

} // namespace quillon::model
