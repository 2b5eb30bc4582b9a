/*
 * Drives CollectionRun through whole runs of its worker threads. start() calls the given function
 * once per worker number, from 1 to kWorkerCount. The workers take positions with takeNextItem()
 * between checkpoint() calls and record rows with addRow(), and the worker whose workerFinished()
 * returns true closes the run. Around that, the tests pause, resume and stop runs from outside and
 * from a worker, cut sleeps short, and refuse a second start while workers live. They also show
 * that a stopped run keeps its counters and rows until the next start. Each test holds a Watchdog
 * so that a hang is caught.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Watchdog.h"
#include "model/CollectionRun.h"

using namespace quillon::model;
using namespace std::chrono_literals;

namespace {

using quillon::support::Watchdog;

// Yields until the workers have counted up to value. The tests use it to know that every worker
// reached a point before pausing, stopping or checking.
void waitFor(const std::atomic<int>& counter, int value) {
    while (counter.load() < value)
        std::this_thread::yield();
}

// One result per worker number, written by the workers and read after they end.
using PerWorker = std::array<std::atomic<int>, CollectionRun::kWorkerCount + 1>;

TEST(CollectionRun, EveryItemIsTakenOnceAndOneWorkerClosesTheRun) {
    Watchdog watchdog;
    // Twelve items, two items (fewer than the workers), and none at all must all end with exactly
    // one closer and every worker run once.
    for (const int total : {12, 2, 0}) {
        CollectionRun run;
        std::mutex mutex;
        std::vector<std::vector<int>> taken(CollectionRun::kWorkerCount + 1);
        std::vector<int> workerNumbers;
        std::atomic<int> closers{0};
        RunCounters closed;
        ASSERT_TRUE(run.start(total, [&](int worker) {
            std::vector<int> mine;
            // A position is taken only after checkpoint() allows it, and an empty optional means
            // the items are used up.
            while (run.checkpoint()) {
                const std::optional<int> position = run.takeNextItem();
                if (!position)
                    break;
                mine.push_back(*position);
                // Positions start at 1, so odd positions add rows: 12 items give rows for 1, 3, …,
                // 11.
                if (*position % 2 == 1)
                    run.addRow("row" + std::to_string(*position) + "\n");
            }
            {
                std::lock_guard lock(mutex);
                taken[static_cast<std::size_t>(worker)] = mine;
                workerNumbers.push_back(worker);
            }
            // Only the worker for which workerFinished() returns true calls closeRun(). closers
            // proves there is exactly one, and closed keeps its counters for the checks below.
            if (run.workerFinished()) {
                ++closers;
                closed = run.closeRun();
            }
        }));
        run.waitUntilEnded();
        EXPECT_FALSE(run.isRunning());

        std::sort(workerNumbers.begin(), workerNumbers.end());
        // Every worker number from 1 to 5 ran once, even when there were no items to take.
        EXPECT_EQ(workerNumbers, (std::vector<int>{1, 2, 3, 4, 5})) << total;
        std::vector<int> all;
        for (const std::vector<int>& mine : taken) {
            // A worker's own positions come out ascending, and together the workers cover 1..total
            // with no repeat or gap.
            EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end())) << total;
            all.insert(all.end(), mine.begin(), mine.end());
        }
        std::sort(all.begin(), all.end());
        std::vector<int> expected(static_cast<std::size_t>(total));
        for (int i = 0; i < total; ++i)
            expected[static_cast<std::size_t>(i)] = i + 1;
        EXPECT_EQ(all, expected) << total;

        // Only odd positions added a row, so the successes are (total + 1) / 2: 12 gives 6, 2
        // gives 1 and 0 gives 0. Every other position counts as a failure.
        const int successes = (total + 1) / 2;
        EXPECT_EQ(closers, 1) << total;
        EXPECT_EQ(closed.total, total);
        EXPECT_EQ(closed.cursor, total);
        EXPECT_EQ(closed.finishedWorkers, CollectionRun::kWorkerCount);
        EXPECT_EQ(closed.successCount, successes);
        EXPECT_EQ(closed.failureCount, total - successes);

        // The workers' rows interleave in no fixed order, so both lists are sorted before
        // comparing.
        std::vector<std::string> rows;
        std::istringstream csv(run.csvRows());
        for (std::string line; std::getline(csv, line);)
            rows.push_back(line);
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> expectedRows;
        for (int i = 1; i <= total; i += 2)
            expectedRows.push_back("row" + std::to_string(i));
        std::sort(expectedRows.begin(), expectedRows.end());
        EXPECT_EQ(rows, expectedRows) << total;
    }
}

// With no items, each worker makes a single checkpoint call.
TEST(CollectionRun, PauseHoldsEveryWorkerAtItsCheckpointUntilResume) {
    Watchdog watchdog;
    CollectionRun run;
    std::atomic<bool> go{false};
    std::atomic<int> arrived{0};
    std::atomic<int> passed{0};
    // Workers spin on go so that the pause is surely in place before any of them reaches its
    // checkpoint.
    ASSERT_TRUE(run.start(0, [&](int) {
        while (!go)
            std::this_thread::yield();
        ++arrived;
        if (run.checkpoint())
            ++passed;
        run.workerFinished();
    }));
    run.pause();
    EXPECT_TRUE(run.isPaused());
    go = true;
    waitFor(arrived, CollectionRun::kWorkerCount);
    // Gives a worker that wrongly passed the checkpoint time to show it before passed is read.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(passed, 0);
    EXPECT_TRUE(run.isRunning());

    // After resume() every held checkpoint returns true, so passed reaches kWorkerCount.
    run.resume();
    EXPECT_FALSE(run.isPaused());
    run.waitUntilEnded();
    EXPECT_EQ(passed, CollectionRun::kWorkerCount);
}

TEST(CollectionRun, StopWhilePausedEndsTheWorkers) {
    Watchdog watchdog;
    CollectionRun run;
    std::atomic<bool> go{false};
    std::atomic<int> arrived{0};
    PerWorker results{};
    ASSERT_TRUE(run.start(3, [&](int worker) {
        while (!go)
            std::this_thread::yield();
        ++arrived;
        // 1 means the checkpoint let the worker go on and 2 means it refused.
        results[static_cast<std::size_t>(worker)] = run.checkpoint() ? 1 : 2;
        if (results[static_cast<std::size_t>(worker)] == 1)
            run.takeNextItem();
    }));
    run.pause();
    go = true;
    waitFor(arrived, CollectionRun::kWorkerCount);
    // Pausing alone neither requests a stop nor raises the cancel flag.
    EXPECT_FALSE(run.isStopRequested());
    EXPECT_FALSE(*run.cancelFlag());

    // stop() returns only once the workers have ended, so the results are read at once. Every
    // paused checkpoint returned false, so no item was taken and the cursor stays 0.
    run.stop();
    EXPECT_FALSE(run.isRunning());
    EXPECT_TRUE(run.isStopRequested());
    EXPECT_TRUE(*run.cancelFlag());
    for (int worker = 1; worker <= CollectionRun::kWorkerCount; ++worker)
        EXPECT_EQ(results[static_cast<std::size_t>(worker)], 2) << worker;
    EXPECT_EQ(run.counters().cursor, 0);
}

TEST(CollectionRun, StopKeepsTheCallerServingWhileItWaits) {
    Watchdog watchdog;
    CollectionRun run;
    // Each worker waits for the stopping thread itself, as a worker blocked in
    // a hand-over to the GUI thread does.
    std::atomic<int> blocked{0};
    std::atomic<bool> served{false};
    ASSERT_TRUE(run.start(1, [&](int) {
        ++blocked;
        while (!served)
            std::this_thread::yield();
        run.checkpoint();
    }));
    waitFor(blocked, CollectionRun::kWorkerCount);
    // The callback given to stop() runs on the stopping thread while it waits. Here it releases
    // the workers, which otherwise would keep stop() waiting forever.
    run.stop([&served] { served = true; });
    EXPECT_FALSE(run.isRunning());
}

TEST(CollectionRun, SleepIsCutShortByStop) {
    Watchdog watchdog;
    CollectionRun run;
    PerWorker results{};
    ASSERT_TRUE(run.start(0, [&](int worker) {
        // A 1 ms sleep that nothing interrupts returns true.
        results[static_cast<std::size_t>(worker)] = run.sleepFor(1ms) ? 1 : 2;
    }));
    run.waitUntilEnded();
    for (int worker = 1; worker <= CollectionRun::kWorkerCount; ++worker)
        EXPECT_EQ(results[static_cast<std::size_t>(worker)], 1) << "undisturbed sleep";

    std::atomic<int> sleeping{0};
    // The same run starts again after waitUntilEnded(), reusing results.
    ASSERT_TRUE(run.start(0, [&](int worker) {
        ++sleeping;
        results[static_cast<std::size_t>(worker)] = run.sleepFor(24h) ? 1 : 2;
    }));
    waitFor(sleeping, CollectionRun::kWorkerCount);
    // Every 24-hour sleep must end early and return false once stop() is called.
    run.stop();
    for (int worker = 1; worker <= CollectionRun::kWorkerCount; ++worker)
        EXPECT_EQ(results[static_cast<std::size_t>(worker)], 2) << "stopped sleep";
}

TEST(CollectionRun, AWorkerMayStopItsOwnRun) {
    Watchdog watchdog;
    CollectionRun run;
    std::atomic<int> after{0};
    ASSERT_TRUE(run.start(1000, [&](int worker) {
        // stop() is called from inside worker 1, so it must return within that worker; the other
        // workers then see checkpoint() refuse.
        if (worker == 1)
            run.stop();
        // The loop ends when a checkpoint refuses or the items run out. after shows that all
        // workers got past it.
        while (run.checkpoint() && run.takeNextItem()) {
        }
        ++after;
    }));
    run.waitUntilEnded();
    EXPECT_TRUE(run.isStopRequested());
    EXPECT_EQ(after, CollectionRun::kWorkerCount);
}

TEST(CollectionRun, StartIsRefusedWhileWorkersOfTheLastRunLive) {
    Watchdog watchdog;
    CollectionRun run;
    std::atomic<bool> release{false};
    // Workers take all four items, then wait on release, so the run is still alive when the second
    // start comes.
    ASSERT_TRUE(run.start(4, [&](int) {
        while (run.takeNextItem())
            run.addRow("r");
        while (!release)
            std::this_thread::yield();
        run.workerFinished();
    }));
    // The refused start leaves the first run's counters as they were, with total still 4.
    EXPECT_FALSE(run.start(1, [](int) {}));
    EXPECT_EQ(run.counters().total, 4);
    release = true;
    run.waitUntilEnded();
    EXPECT_EQ(run.counters().successCount, 4);
    // The four rows are joined exactly as added, with no separator: "rrrr".
    EXPECT_EQ(run.csvRows(), "rrrr");

    // A start after the run ended clears the last run's counters and rows. Each worker calling
    // workerFinished() brings finishedWorkers to kWorkerCount while the cursor stays 0.
    ASSERT_TRUE(run.start(2, [&](int) { run.workerFinished(); }));
    run.waitUntilEnded();
    const RunCounters fresh = run.counters();
    EXPECT_EQ(fresh.total, 2);
    EXPECT_EQ(fresh.cursor, 0);
    EXPECT_EQ(fresh.successCount, 0);
    EXPECT_EQ(fresh.finishedWorkers, CollectionRun::kWorkerCount);
    EXPECT_EQ(run.csvRows(), "");
}

TEST(CollectionRun, AStoppedRunKeepsItsNumbersUntilTheNextStart) {
    Watchdog watchdog;
    CollectionRun run;
    std::atomic<int> done{0};
    ASSERT_TRUE(run.start(3, [&](int) {
        while (run.checkpoint() && run.takeNextItem())
            run.addRow("r");
        ++done;
        // The sleep keeps every worker from returning until stop() cuts it short.
        run.sleepFor(24h); // held until the stop
    }));
    waitFor(done, CollectionRun::kWorkerCount);
    run.pause(); // a paused run starts again unpaused
    run.stop();
    EXPECT_EQ(run.counters().successCount, 3);
    // No worker called workerFinished(), so the stopped run keeps 3 successes with 0 finished
    // workers.
    EXPECT_EQ(run.counters().finishedWorkers, 0);
    EXPECT_EQ(run.csvRows(), "rrr");

    std::atomic<int> passed{0};
    // The new start clears the stop request and the pause: every checkpoint passes and the old
    // counters and rows are gone.
    ASSERT_TRUE(run.start(0, [&](int) {
        if (run.checkpoint())
            ++passed;
    }));
    run.waitUntilEnded();
    EXPECT_EQ(passed, CollectionRun::kWorkerCount);
    EXPECT_FALSE(run.isStopRequested());
    EXPECT_EQ(run.counters().successCount, 0);
    EXPECT_EQ(run.csvRows(), "");
}

TEST(CollectionRun, DestroyingARunningRunStopsIt) {
    Watchdog watchdog;
    std::atomic<int> sleeping{0};
    {
        CollectionRun run;
        // The workers sleep 24 hours, so leaving this scope returns only if the destructor stops
        // them.
        ASSERT_TRUE(run.start(0, [&](int) {
            ++sleeping;
            run.sleepFor(24h);
        }));
        waitFor(sleeping, CollectionRun::kWorkerCount);
    } // a hang here is caught by the watchdog
}

} // namespace
