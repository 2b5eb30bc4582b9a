/*
 * Converts between the UTF-8 paths the file system uses and the GBK texts shown to users.
 * convertibleGbk drops every GBK character that does not survive a round trip through UTF-8, and
 * gbkFileName builds on it to make a name that is also free of separators and control bytes and
 * fits the byte limit in its UTF-8 form. cannotWriteText joins a fixed GBK prefix, the path and
 * the system's reason into one message.
 */
#include "text/PathText.h"

#include "os/FileSystem.h"
#include "text/GbkText.h"
#include "text/TextCodec.h"

namespace quillon::text {
namespace {

// The longest file name most file systems take, in bytes.
constexpr std::size_t kMaxNameBytes = 255;

// Bytes that conversion drops or turns into "?" come back different, so they fail this test.
bool convertsBack(std::string_view gbk) {
    return utf8ToGbk(gbkToUtf8(gbk)) == gbk;
}

} // namespace

std::string pathToGbk(std::string_view path) {
    return utf8ToGbk(path);
}

bool pathToGbkExactly(std::string_view path, std::string& gbk) {
    gbk = utf8ToGbk(path);
    return gbkToUtf8(gbk) == path;
}

std::string convertibleGbk(std::string_view gbk) {
    // When the whole text survives the round trip it is returned as is, with no per-character
    // work.
    if (convertsBack(gbk))
        return std::string(gbk);
    std::string kept;
    for (std::size_t pos = 0; pos < gbk.size();) {
        const std::size_t length = charLengthAt(gbk, pos);
        const std::string_view character = gbk.substr(pos, length);
        if (convertsBack(character))
            kept += character;
        pos += length;
    }
    return kept;
}

std::string gbkFileName(std::string_view gbk) {
    const std::string convertible = convertibleGbk(gbk);
    std::string name;
    std::size_t utf8Bytes = 0;
    for (std::size_t pos = 0; pos < convertible.size();) {
        const std::size_t length = charLengthAt(convertible, pos);
        const std::string_view character = std::string_view(convertible).substr(pos, length);
        pos += length;
        if (length == 1) {
            const auto byte = static_cast<unsigned char>(character.front());
            // Only single-byte characters are checked, since a GBK trail byte may equal "\" (0x5C)
            // inside a valid double-byte character.
            if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\')
                continue;
        }
        const std::size_t size = gbkToUtf8(character).size();
        // The limit is counted in UTF-8 bytes because that is the form on disk. With 85 three-byte
        // characters (255 bytes), the 86th stops the loop rather than being cut.
        if (utf8Bytes + size > kMaxNameBytes)
            break;
        utf8Bytes += size;
        name += character;
    }
    return name;
}

std::string systemReasonGbk(int error) {
    return utf8ToGbk(os::systemReason(error));
}

std::string cannotWriteText(std::string_view path, int error) {
    // 无法写入文件
    std::string text = "\xCE\xDE\xB7\xA8\xD0\xB4\xC8\xEB\xCE\xC4\xBC\xFE ";
    text += pathToGbk(path);
    text += " (";
    text += systemReasonGbk(error);
    text += ')';
    return text;
}

} // namespace quillon::text
