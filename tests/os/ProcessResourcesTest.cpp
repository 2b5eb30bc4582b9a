#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "os/MemoryTrim.h"
#include "os/ProcessorAffinity.h"

using namespace quillon::os;

namespace {

// The processor `tid` is bound to, -1 when it may run on more than one (or
// on none, or the set cannot be read).
int soleProcessor(pid_t tid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(tid, sizeof set, &set) != 0 || CPU_COUNT(&set) != 1)
        return -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            return cpu;
    }
    return -1;
}

int lowestAllowedProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            return cpu;
    }
    return -1;
}

// What the child reports through its exit code.
enum ChildResult : int {
    kBound = 0,
    kBindFailed = 10,
    kCallerNotBound = 11,
    kEarlierThreadNotBound = 12,
    kLaterThreadNotBound = 13,
};

// Runs in a forked child, so that the test process keeps every processor:
// a thread started before the binding and one started after must both end
// up on `expected` alone, as the calling thread does.
int bindInChild(int expected) {
    std::atomic<pid_t> earlierId{0};
    std::atomic<bool> release{false};
    std::thread earlier([&] {
        earlierId = ::gettid();
        while (!release)
            std::this_thread::yield();
    });
    while (earlierId == 0)
        std::this_thread::yield();

    int result = kBound;
    if (!bindToFirstProcessor())
        result = kBindFailed;
    else if (soleProcessor(0) != expected)
        result = kCallerNotBound;
    else if (soleProcessor(earlierId) != expected)
        result = kEarlierThreadNotBound;
    if (result == kBound) {
        int later = -1;
        std::thread([&] { later = soleProcessor(0); }).join();
        if (later != expected)
            result = kLaterThreadNotBound;
    }
    release = true;
    earlier.join();
    return result;
}

TEST(ProcessResources, BindsEveryThreadToTheFirstAllowedProcessor) {
    const int expected = lowestAllowedProcessor();
    ASSERT_GE(expected, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(bindInChild(expected));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kBound);
    // The parent was left alone.
    EXPECT_EQ(lowestAllowedProcessor(), expected);
}

// Resident memory of this process in bytes, 0 when it cannot be read. Unused
// where the test is skipped (sanitizers replace the heap).
[[maybe_unused]] std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    if (!(statm >> pages >> resident))
        return 0;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(ProcessResources, TrimsMemoryAfterALargeRelease) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the heap is not glibc's here";
#else
    constexpr std::size_t kBlocks = 20000;
    constexpr std::size_t kBlockBytes = 1000;
    // Many small blocks, which live on the heap rather than in maps of their
    // own, each written so that its pages are resident; one block kept
    // behind them holds the heap's top, so that only trimming returns the
    // freed middle.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (std::size_t i = 0; i < kBlocks; ++i)
        blocks.push_back(std::make_unique<char[]>(kBlockBytes));
    const auto pin = std::make_unique<char[]>(kBlockBytes);
    blocks.clear();
    blocks.shrink_to_fit();

    const std::size_t before = residentBytes();
    ASSERT_GT(before, 0u);
    trimMemory();
    const std::size_t after = residentBytes();
    // Most of the 20 MB goes back; the allocator keeps a little.
    EXPECT_GE(before - std::min(before, after), kBlocks * kBlockBytes / 2)
        << "resident before " << before << ", after " << after;
    trimMemory(); // nothing left to give back: still harmless
    EXPECT_NE(pin, nullptr);
#endif
}

} // namespace
