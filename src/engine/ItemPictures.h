#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::doc {
class XmlDocument;
} // namespace quillon::doc

namespace quillon::engine {

struct ItemRecord;
struct PictureEntry;
struct WorkerContext;

// Writes `bytes` to the picture file `path` (os::writeFile, or
// os::createFileExclusively when `exclusive`), after the write fault below.
// 0 or the errno of the failure.
int writePictureFile(const std::string& path, std::string_view bytes, bool exclusive);

// For tests: a fault that every file write of the picture steps consults
// first; a non-zero errno value fails the write as the disk would (ENOSPC
// for a full disk). An empty function removes it. Not thread-safe to set
// while a run is under way.
void setFileWriteFault(std::function<int(const std::string& path)> fault);

// Logs "图片保存失败：" with the file (in GBK, "?" for what GBK lacks) and
// the system's reason for `error`, and counts the picture through the
// context.
void reportUnsavedPicture(const WorkerContext& context, const std::string& path, int error);

// The picture column of `pictures` in the layout of `assistantVersion`.
std::string pictureColumn(const std::vector<PictureEntry>& pictures, int assistantVersion);

// The Unix time stamp in milliseconds as text, made strictly increasing
// across the process: a reading that is not later than the last one given
// out becomes the last one plus 1. Any thread.
std::string pictureStampText();

// Name of a main or property picture file without its ".tbi": md5Hex of
// pictureStampText() + `title` + `itemId`, 32 lower-case hexadecimal digits.
// Two calls never give the same stamp, so names computed within the same
// millisecond still differ. Any thread. Another process sharing the folder
// may still hit the same name: the file is then created exclusively, and a
// clash moves on to the next stamp.
std::string pictureName(std::string_view title, std::string_view itemId);

// Called before every picture download and every file write: true to go on;
// false when the context's cancel flag is set or its checkpoint says the run
// is being stopped (the step then returns at once). Blocks while paused.
bool pictureCheckpoint(const WorkerContext& context);

// Appends ActivityLog::stamp() + `message` (which ends in "\r\n") to the
// context's log; nothing without a log.
void logPictureLine(const WorkerContext& context, std::string_view message);

// The main pictures, then the property pictures of the item answer in
// `document`: claims their file names through the context, logs each step,
// writes every picture as name + ".tbi" into the picture folder (a zero-byte
// file when its download is empty; a picture that cannot be saved is
// reported) and sets `record.pictureText` (an entry per picture in the layout
// of assistantVersion, read at each entry) and `record.pictures`. Uses
// `record.title` and `record.itemId` for the names. False when stopped at a
// checkpoint or the claim failed, with the entries made so far. Runs on the
// worker's thread.
bool downloadItemPictures(const doc::XmlDocument& document, ItemRecord& record,
                          const WorkerContext& context);

} // namespace quillon::engine
