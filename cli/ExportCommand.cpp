#include "ExportCommand.h"

#include <cstdio>
#include <filesystem>

#include "CliSession.h"
#include "engine/AssistantCsv.h"
#include "engine/ItemPictures.h"
#include "engine/RunJournal.h"
#include "model/RunLock.h"
#include "model/Settings.h"
#include "text/TextCodec.h"

namespace quillon::cli {
namespace {

std::string pictureFolderOf(const std::string& dataFile) {
    const model::SavePathParts parts = model::splitSavePath(dataFile);
    return parts.outputDir + parts.outputName;
}

// Gives `to` the main and property pictures of `records` found in `from`:
// a hard link where the file system allows, a copy otherwise. Returns how
// many could not be given.
int sharePictures(const std::vector<engine::ItemRecord>& records, const std::string& from,
                  const std::string& to) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(to, error);
    int missing = 0;
    for (const engine::ItemRecord& record : records) {
        for (const engine::PictureEntry& picture : record.pictures) {
            const fs::path source = fs::path(from) / (picture.name + ".tbi");
            const fs::path target = fs::path(to) / (picture.name + ".tbi");
            if (fs::exists(target, error))
                continue;
            fs::create_hard_link(source, target, error);
            if (error) {
                error.clear();
                fs::copy_file(source, target, error);
            }
            if (error) {
                ++missing;
                error.clear();
            }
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
    std::error_code ignored;
    const auto parent = std::filesystem::path(outCsv).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);

    // The target may be the data file of a live run.
    model::RunLock lock;
    if (!lock.acquire(outCsv, reason)) {
        printError("quillon-cli: " + outCsv + ": " +
                   (lock.heldElsewhere() ? "another run is writing this data file" : reason));
        return lock.heldElsewhere() ? kExitDataFileBusy : kExitDataFileFailed;
    }

    std::string rows;
    for (engine::ItemRecord& record : records) {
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
    if (std::filesystem::absolute(from, ignored) != std::filesystem::absolute(to, ignored))
        missing = sharePictures(records, from, to);
    std::printf("%zu rows of %zu items written to %s in the %d.x layout\n", records.size(),
                shape.itemIds.size(), outCsv.c_str(), assistantVersion);
    std::fflush(stdout);
    if (missing > 0) {
        printError("quillon-cli: " + std::to_string(missing) + " pictures could not be put into " +
                   to);
        return kExitDataFileFailed;
    }
    return kExitOk;
}

} // namespace quillon::cli
