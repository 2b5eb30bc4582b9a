/*
 * Implements the export command. It reads the run journal of an earlier data file and rebuilds
 * every recorded item as a row in the chosen assistant version's layout. It writes the new data
 * file while holding its run lock, then gives the new file's picture folder the pictures those
 * rows name. Rows come from the journal's records alone; nothing is fetched again.
 */
#include "ExportCommand.h"

#include <cerrno>
#include <cstdio>

#include "CliSession.h"
#include "engine/AssistantCsv.h"
#include "engine/ItemPictures.h"
#include "engine/RunJournal.h"
#include "model/RunLock.h"
#include "model/Settings.h"
#include "os/FileSystem.h"
#include "text/TextCodec.h"

namespace quillon::cli {
namespace {

std::string pictureFolderOf(const std::string& dataFile) {
    // The picture folder is the data file's folder joined with its output name, as splitSavePath
    // splits them.
    const model::SavePathParts parts = model::splitSavePath(dataFile);
    return parts.outputDir + parts.outputName;
}

// Gives `to` the main and property pictures of `records` found in `from`:
// a hard link where the file system allows, a copy otherwise. Returns how
// many could not be given.
int sharePictures(const std::vector<engine::ItemRecord>& records, const std::string& from,
                  const std::string& to) {
    os::createFolders(to);
    int missing = 0;
    for (const engine::ItemRecord& record : records) {
        for (const engine::PictureEntry& picture : record.pictures) {
            // Every picture is stored under its name with a .tbi suffix, in the source folder and
            // the target alike.
            const std::string file = picture.name + ".tbi";
            const int error = os::linkOrCopyFile(os::joinPath(from, file), os::joinPath(to, file));
            // EEXIST counts as given: a picture already at the target, as after an earlier export,
            // is not a failure.
            if (error != 0 && error != EEXIST)
                ++missing;
        }
    }
    return missing;
}

} // namespace

int runExport(const std::string& fromCsv, int assistantVersion, const std::string& outCsv) {
    engine::RunShape shape;
    std::vector<engine::ItemRecord> records;
    std::string reason;
    if (!engine::RunJournal::readJournal(fromCsv, shape, records, reason)) {
        printError("quillon-cli: cannot read the run journal: " + text::gbkToUtf8(reason));
        return kExitUsage;
    }
    if (model::splitSavePath(outCsv).outputName.empty()) {
        printError("quillon-cli: " + outCsv + ": 请检查文件名是否正确！");
        return kExitUsage;
    }
    const std::string parent = os::parentOf(outCsv);
    // A bare file name has no parent folder to create.
    if (const int error = parent.empty() ? 0 : os::createFolders(parent); error != 0) {
        printError("quillon-cli: cannot create the folder " + parent + ": " +
                   os::systemReason(error));
        return kExitDataFileFailed;
    }

    // The target may be the data file of a live run.
    model::RunLock lock;
    // Held until the function returns, so a live run and this export never write the same file at
    // once.
    if (!lock.acquire(outCsv, reason)) {
        printError("quillon-cli: " + outCsv + ": " +
                   (lock.heldElsewhere() ? "another run is writing this data file"
                                         : text::gbkToUtf8(reason)));
        return lock.heldElsewhere() ? kExitDataFileBusy : kExitDataFileFailed;
    }

    std::string rows;
    for (engine::ItemRecord& record : records) {
        // Each record's picture column is set for the target version before its row is built.
        record.pictureText = engine::pictureColumn(record.pictures, assistantVersion);
        rows += engine::AssistantCsv::buildRow(record, assistantVersion);
    }
    if (!engine::AssistantCsv::writeFile(outCsv, assistantVersion, rows, reason)) {
        printError("quillon-cli: the data file " + outCsv +
                   " was not written: " + text::gbkToUtf8(reason));
        return kExitDataFileFailed;
    }
    const std::string from = pictureFolderOf(fromCsv);
    const std::string to = pictureFolderOf(outCsv);
    int missing = 0;
    // Comparing absolute paths skips the sharing when both data files name the same picture
    // folder.
    if (os::absolutePath(from) != os::absolutePath(to))
        missing = sharePictures(records, from, to);
    printOut(std::to_string(records.size()) + " rows of " + std::to_string(shape.itemIds.size()) +
             " items written to " + outCsv + " in the " + std::to_string(assistantVersion) +
             ".x layout");
    // The rows stay written even when pictures are missing; only the exit status reports the
    // missing pictures.
    if (missing > 0) {
        printError("quillon-cli: " + std::to_string(missing) + " pictures could not be put into " +
                   to);
        return kExitDataFileFailed;
    }
    return kExitOk;
}

} // namespace quillon::cli
