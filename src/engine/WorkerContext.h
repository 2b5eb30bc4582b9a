#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace quillon::net {
struct Endpoints;
}
namespace quillon::model {
class ActivityLog;
class Settings;
} // namespace quillon::model

namespace quillon::engine {

// What the steps of one item need from the worker that runs them: where to
// log, which settings to read at the moment of use, the numbers that the log
// lines carry, and the flag that ends downloads at once when a run stops.
struct WorkerContext {
    model::ActivityLog* log = nullptr;
    const model::Settings* settings = nullptr;
    int workerNumber = 0; // W, 1..5
    int row = 0;          // R, 1-based position of the item in hand
    int total = 0;        // N, items of the run
    const std::atomic<bool>* cancel = nullptr;
    // Where the picture hosts are reached.
    const net::Endpoints* endpoints = nullptr;

    // The run's checkpoint: blocks while paused, false when the run is being
    // stopped (the step then ends without further work). Empty: always true.
    std::function<bool()> checkpoint;

    // Records the picture files (names inside the picture folder) that the
    // item is about to create, before the first one is made, so that a run
    // cut off in mid-item can remove them. False when they could not be
    // recorded: the picture step then ends as if stopped. Empty: not recorded.
    std::function<bool(const std::vector<std::string>& files)> claimPictures;

    // Counts one picture that could not be saved (already logged). May be empty.
    std::function<void()> pictureNotSaved;
};

} // namespace quillon::engine
