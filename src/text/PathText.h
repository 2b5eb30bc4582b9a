#pragma once

#include <string>
#include <string_view>

namespace quillon::text {

// Paths inside the system are UTF-8, in the file system's encoding
// (os/FileSystem.h), while its texts are GBK. These are the crossings.

// A path as a log line or a message shows it: GBK, "?" for each character
// GBK lacks (and for bytes that are not UTF-8).
std::string pathToGbk(std::string_view path);

// The path in GBK when every character of it converts, so that decoding
// the GBK text gives the path back byte for byte; false otherwise (`gbk`
// then holds the "?" form).
bool pathToGbkExactly(std::string_view path, std::string& gbk);

// A GBK text with every character that does not convert to UTF-8 and back
// unchanged removed: bytes that are not GBK, a lead byte without its trail.
// Its UTF-8 form then names on disk exactly what the GBK text says.
std::string convertibleGbk(std::string_view gbk);

// A file name made from GBK text: convertibleGbk, without "/", "\" and
// control bytes, cut (never inside a character) so that its UTF-8 form fits
// the 255 bytes a file name may hold. Still GBK: the name on disk is
// gbkToUtf8 of it. May be empty.
std::string gbkFileName(std::string_view gbk);

// The system's reason for an errno value (os::systemReason), in GBK.
std::string systemReasonGbk(int error);

// "无法写入文件 " + the path (pathToGbk) + " (" + the system's reason + ")":
// the reason given when a file could not be written.
std::string cannotWriteText(std::string_view path, int error);

} // namespace quillon::text
