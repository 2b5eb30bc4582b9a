// Continuing a long run: a journal of N finished items (default 10 000, each
// with a description of about 8 KB and four pictures) is opened, checked
// against the list and the settings, and every item is skipped, as a
// continued run does before it fetches anything. The last line gives the
// time against the target of 0.5 s, and the peak memory of the process.
//   resume_bench [ITEMS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/RunJournal.h"
#include "engine/RunShape.h"
#include "model/ItemList.h"
#include "model/Settings.h"

using namespace quillon;

namespace {

// ru_maxrss is counted in kilobytes on Linux, so dividing by 1024 gives megabytes.
double peakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Every record has the same size whatever its id, so the journal grows by the same amount per
// item; the description alone is 80 copies of a 68-byte paragraph, 5440 bytes.
engine::ItemRecord recordFor(const std::string& id) {
    engine::ItemRecord record;
    record.itemId = id;
    record.title = "Sandbox item " + id + " with a title of sixty bytes or so....";
    record.price = "128.00";
    record.num = "100";
    record.props = "20000:3275069;1627207:28326;20509:28314;";
    record.skuText = "128.00:10::1627207:28326;20509:28314;128.00:10::1627207:28327;";
    for (int i = 0; i < 80; ++i)
        record.desc += "<p><img src=\"file:///tmp/items/title/0123456789abcdef.jpg\"> text</p>";
    for (int i = 0; i < 4; ++i) {
        // Four 32-byte names made of 'a', 'b', 'c' and 'd'; the second field is true only for the
        // fourth picture, and the third is its index as text.
        record.pictures.push_back({std::string(32, 'a' + i), i == 3, std::to_string(i)});
        record.pictureText += record.pictures.back().name + ":1:" + std::to_string(i) + ":|;";
    }
    return record;
}

} // namespace

int main(int argc, char** argv) {
    // std::atoi gives 0 for an argument that is not a number.
    const int items = argc > 1 ? std::atoi(argv[1]) : 10000;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quillon-resume-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string dataFile = (folder / "items.csv").string();

    model::ItemList list;
    for (int i = 0; i < items; ++i) {
        // Ids start at 20000000000, past the range of a 32-bit int, hence the long long literal;
        // item 7 gets "20000000007".
        const std::string id = std::to_string(20000000000LL + i);
        list.append({"item " + id, "128.00", "http://item.taobao.com/item.htm?id=" + id, id});
    }
    model::Settings settings;
    settings.setSavePath(dataFile);
    // The shape the journal is begun with; it is built again after reopening and the two must show
    // no difference.
    const engine::RunShape shape = engine::RunShape::of(dataFile, list, settings.values());

    std::string reason;
    bool busy = false;
    {
        engine::RunJournal journal;
        if (!journal.lock(dataFile, reason, busy) || !journal.begin(shape, reason)) {
            std::fprintf(stderr, "resume_bench: %s\n", reason.c_str());
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < items; ++i) {
            // Ids are taken from the shape, so each record matches the list item at that position;
            // journal positions are 1-based, hence i + 1.
            const engine::ItemRecord record = recordFor(shape.itemIds[i]);
            std::vector<std::string> files;
            for (const auto& picture : record.pictures)
                files.push_back(picture.name + ".tbi");
            // Each position claims its picture files first and is recorded only after the claim
            // succeeds; either failure leaves its reason in `reason`.
            if (!journal.claimPictures(i + 1, record.itemId, files, reason) ||
                !journal.recordItem(i + 1, record.itemId, &record, {}, reason)) {
                std::fprintf(stderr, "resume_bench: %s\n", reason.c_str());
                return 1;
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("journal of %d items written: %.2f s, %.3f ms per item (claim + record)\n",
                    items, seconds, seconds * 1000 / items);
    }
    std::printf("journal size: %.1f MB\n", static_cast<double>(std::filesystem::file_size(
                                               engine::RunJournal::pathFor(dataFile))) /
                                               1e6);

    // The clock starts before the lock, so the measured time covers locking, inspecting,
    // rebuilding and comparing the shape, resuming and the skip checks.
    const auto start = std::chrono::steady_clock::now();
    engine::RunJournal journal;
    if (!journal.lock(dataFile, reason, busy)) {
        std::fprintf(stderr, "resume_bench: %s\n", reason.c_str());
        return 1;
    }
    const engine::JournalReport report = journal.inspect();
    const engine::RunShape now = engine::RunShape::of(dataFile, list, settings.values());
    // A run continues only from an unfinished journal whose shape equals the current one.
    if (report.state != engine::JournalReport::State::Unfinished ||
        !engine::shapeDifference(report.shape, now).empty() ||
        !journal.resume((folder / "items").string(), reason)) {
        std::fprintf(stderr, "resume_bench: cannot continue: %s\n", reason.c_str());
        return 1;
    }
    int skipped = 0;
    // Positions 1 to items, the same ones recordItem was given.
    for (int position = 1; position <= items; ++position)
        skipped += journal.hasSucceeded(position) ? 1 : 0;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    journal.close();
    std::filesystem::remove_all(folder);

    constexpr double kTarget = 0.5;
    // A ratio below 1 meets the target: 0.2 s gives 0.400.
    std::printf("resume from %d finished items (%d skipped): %.3f s = %.3f x target %.1f s, "
                "peak %.1f MB\n",
                items, skipped, seconds, seconds / kTarget, kTarget, peakMegabytes());
    // Exit 0 only when every position reported success.
    return skipped == items ? 0 : 1;
}
