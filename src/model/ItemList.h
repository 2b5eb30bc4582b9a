#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::model {

// One row of the item list, columns in display order. GBK texts.
struct ItemEntry {
    std::string name;
    std::string price;
    std::string address;
    std::string itemId;

    bool operator==(const ItemEntry&) const = default;
};

// Told about every change of an ItemList, after it happened. Called on the
// thread that made the change (a worker or a reader for appends), with no lock
// of the list held, so it may read the list; a GUI hands the call to its own
// thread and waits, so the change is shown on return. Calls of different
// threads may cross: when `position` is not the observer's next row, it
// re-reads rows().
class ItemListObserver {
  public:
    virtual ~ItemListObserver() = default;
    virtual void rowAppended(int position, const ItemEntry& entry) = 0;
    virtual void rowsReset() = 0; // clear, delete, import
};

// The rows a run copies. Every operation is safe from any thread; readers
// see the list as it is at that moment.
class ItemList {
  public:
    // One observer (or none); it must outlive the list's last change.
    void setObserver(ItemListObserver* observer);

    int rowCount() const;

    // The row at 0-based `position`; four empty texts past the end.
    ItemEntry row(int position) const;
    std::vector<ItemEntry> rows() const;

    // Appends the row as cleanEntry makes it; false, and nothing appended,
    // when cleanEntry refuses it.
    bool append(const ItemEntry& entry);
    void clear();

    // The row as the list keeps it, so that a list file reads back exactly the
    // rows it was written from; nullopt when the row is refused. In every text
    // CR, LF, NUL and 0x1A become blanks, a run of "|" becomes one "|", a lone
    // GBK lead byte at the end goes, and then a "|" at either end goes; the
    // id also loses blanks (ASCII and full-width) at both ends and must then
    // be ASCII digits, at least one, or the row is refused.
    static std::optional<ItemEntry> cleanEntry(const ItemEntry& entry);

    // For each name, in order, deletes the first row (from the top) whose name
    // equals it, ASCII letters without regard to case: with two equal names,
    // the upper row goes even when the lower one was selected.
    void deleteByNames(const std::vector<std::string>& names);

    // The list file text: name||itemId||price||address\r\n per row, nothing
    // trimmed. Rows as cleanEntry makes them (every row of a list) read back
    // unchanged.
    static std::string exportText(const std::vector<ItemEntry>& rows);

    // The rows of a list file text, as an import takes them: lines end at LF
    // (a CR before it is dropped); each line is split at every "||" (a trail
    // byte never counts) and kept when it gives four pieces,
    // name||itemId||price||address, the last one possibly empty (one more
    // empty piece after a final "||" is let pass), and cleanEntry keeps the
    // row; a NUL or 0x1A where a line would start ends the reading.
    static std::vector<ItemEntry> parseListText(std::string_view text);

    // The most rows an import takes; a longer list file is refused whole.
    static constexpr int kMaxImportRows = 1000000;

    // Writes exportText to `path`, replacing the file whole (temporary file and
    // rename); false with a reason naming the path when it cannot.
    bool exportToFile(const std::string& path, std::string* error = nullptr) const;

    // Replaces the rows by those of the list file at `path`, read a line at
    // a time by parseListText's rules. A file that cannot be read empties
    // the list; a file of more than kMaxImportRows rows leaves the list as it
    // was. False in both cases, with the reason (GBK) in `error`.
    bool importFromFile(const std::string& path, std::string* error = nullptr);

  private:
    mutable std::mutex m_mutex;
    std::vector<ItemEntry> m_rows;
    ItemListObserver* m_observer = nullptr;
};

} // namespace quillon::model
