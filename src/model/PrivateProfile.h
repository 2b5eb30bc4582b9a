#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon::model {

// The buffer a profile value is read into: a longer value keeps one byte less.
inline constexpr std::size_t kProfileBufferSize = 10240;

// An ini file ("[section]" lines, "key=value" lines, GBK text) read and
// written one value at a time, the way the classic private-profile functions
// do it: nothing is cached, every read opens the file again and every write
// rewrites it. Sections and keys match without regard to ASCII case; a write
// leaves every other line, and the order of all lines, as it was. The path
// is in the file system's encoding (os/FileSystem.h). Holds no state besides
// the path; use from one thread at a time per file.
class PrivateProfile {
  public:
    explicit PrivateProfile(std::string path);

    const std::string& path() const { return m_path; }

    // The value of `key` in the first `section` of that name: blanks around it
    // removed, one pair of enclosing quotes dropped, cut at a NUL and to
    // kProfileBufferSize - 1 bytes (never inside a double-byte character).
    // Empty when the file, the section or the key is missing.
    std::string read(std::string_view section, std::string_view key) const;

    // Sets `key` in `section` to `value`, creating the file, the section or the
    // key when missing (never the folder). The value is cut at its first line
    // break or NUL, so one value stays one line; one with blanks at an end or
    // enclosing quotes is stored in double quotes, so read gives it back as
    // it was. New lines end in CRLF; lines end at LF, CRLF or a lone CR. False
    // when the file could not be written.
    bool write(std::string_view section, std::string_view key, std::string_view value) const;

  private:
    std::string m_path;
};

} // namespace quillon::model
