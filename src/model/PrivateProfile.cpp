#include "model/PrivateProfile.h"

#include <cerrno>

#include "os/FileSystem.h"
#include "text/GbkText.h"

namespace quillon::model {
namespace {

enum class ReadResult { Ok, Missing, Failed };

ReadResult readFile(const std::string& path, std::string& bytes) {
    const int error = os::readFile(path, bytes);
    if (error == 0)
        return ReadResult::Ok;
    return error == ENOENT ? ReadResult::Missing : ReadResult::Failed;
}

bool isBlankByte(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlankByte(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlankByte(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && text::lowerAscii(a) == text::lowerAscii(b);
}

// One line of the file: its content runs from `begin` to `end` (without the
// line break), the next line starts at `next`; `next == end` only for a last
// line without a break.
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

class LineScanner {
  public:
    explicit LineScanner(std::string_view text) : m_text(text) {}

    // A line ends at LF, CRLF or a lone CR: a file whose lines end in CR
    // alone, or whose last line does, still parts every key from the next.
    bool next(Line& line) {
        if (m_pos >= m_text.size())
            return false;
        line.begin = m_pos;
        const std::size_t stop = m_text.find_first_of("\r\n", m_pos);
        if (stop == std::string_view::npos) {
            line.end = line.next = m_text.size();
        } else {
            line.end = stop;
            line.next = stop + 1;
            if (m_text[stop] == '\r' && line.next < m_text.size() && m_text[line.next] == '\n')
                ++line.next;
        }
        m_pos = line.next;
        return true;
    }

  private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

enum class LineKind { Blank, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Blank;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // after "=", trimmed; empty for a key line without "="
};

ParsedLine parseLine(std::string_view content) {
    const std::string_view line = trimBlanks(content);
    if (line.empty())
        return {};
    if (line.front() == '[') {
        // "]" can be the trail byte of a double-byte character in the name.
        const std::size_t close = text::findText(line, "]", 1);
        const std::string_view name =
            close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
        return {LineKind::Section, trimBlanks(name), {}};
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return {LineKind::Key, line, {}};
    return {LineKind::Key, trimBlanks(line.substr(0, equals)), trimBlanks(line.substr(equals + 1))};
}

// What the caller's buffer receives of a stored value.
std::string finishValue(std::string_view value) {
    const std::size_t nul = value.find('\0');
    if (nul != std::string_view::npos)
        value = value.substr(0, nul);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    const std::size_t limit = kProfileBufferSize - 1;
    if (value.size() > limit) {
        std::size_t cut = 0;
        while (cut < value.size()) {
            const std::size_t length = text::charLengthAt(value, cut);
            if (cut + length > limit)
                break;
            cut += length;
        }
        value = value.substr(0, cut);
    }
    return std::string(value);
}

std::string_view firstLineOf(std::string_view value) {
    const std::size_t stop = value.find_first_of(std::string_view("\r\n\0", 3));
    return stop == std::string_view::npos ? value : value.substr(0, stop);
}

// The value as its line holds it. Reading trims blanks at both ends and drops
// one pair of enclosing quotes, so a value that has either is wrapped in
// double quotes, which reading then takes off again.
std::string storedForm(std::string_view value) {
    value = firstLineOf(value);
    const bool blankEnd =
        !value.empty() && (isBlankByte(value.front()) || isBlankByte(value.back()));
    const bool enclosed = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                          value.back() == value.front();
    if (!blankEnd && !enclosed)
        return std::string(value);
    std::string quoted = "\"";
    quoted += value;
    quoted += '"';
    return quoted;
}

} // namespace

PrivateProfile::PrivateProfile(std::string path) : m_path(std::move(path)) {}

std::string PrivateProfile::read(std::string_view section, std::string_view key) const {
    std::string content;
    if (readFile(m_path, content) != ReadResult::Ok)
        return {};
    LineScanner scanner(content);
    Line line;
    bool inSection = false;
    while (scanner.next(line)) {
        const ParsedLine parsed =
            parseLine(std::string_view(content).substr(line.begin, line.end - line.begin));
        if (parsed.kind == LineKind::Section) {
            // Only the first section of the name counts.
            if (inSection)
                break;
            inSection = equalsNoCase(parsed.name, section);
        } else if (inSection && parsed.kind == LineKind::Key && equalsNoCase(parsed.name, key)) {
            return finishValue(parsed.value);
        }
    }
    return {};
}

bool PrivateProfile::write(std::string_view section, std::string_view key,
                           std::string_view value) const {
    std::string content;
    if (readFile(m_path, content) == ReadResult::Failed)
        return false;

    std::string newLine(key);
    newLine += '=';
    newLine += storedForm(value);

    LineScanner scanner(content);
    Line line;
    bool sectionFound = false;
    std::size_t insertAt = 0;
    bool insertNeedsBreak = false;
    while (scanner.next(line)) {
        const ParsedLine parsed =
            parseLine(std::string_view(content).substr(line.begin, line.end - line.begin));
        if (parsed.kind == LineKind::Section) {
            if (sectionFound)
                break;
            if (!equalsNoCase(parsed.name, section))
                continue;
            sectionFound = true;
        } else if (!sectionFound) {
            continue;
        } else if (parsed.kind == LineKind::Key && equalsNoCase(parsed.name, key)) {
            content.replace(line.begin, line.end - line.begin, newLine);
            return os::writeFileAtomically(m_path, content) == 0;
        } else if (parsed.kind == LineKind::Blank) {
            // New keys go after the section's last line, before the blank lines
            // that part it from the next section.
            continue;
        }
        insertAt = line.next;
        insertNeedsBreak = line.next == line.end;
    }

    if (sectionFound) {
        std::string inserted = insertNeedsBreak ? "\r\n" : "";
        inserted += newLine;
        inserted += "\r\n";
        content.insert(insertAt, inserted);
    } else {
        if (!content.empty() && content.back() != '\n' && content.back() != '\r')
            content += "\r\n";
        content += '[';
        content += section;
        content += "]\r\n";
        content += newLine;
        content += "\r\n";
    }
    return os::writeFileAtomically(m_path, content) == 0;
}

} // namespace quillon::model
