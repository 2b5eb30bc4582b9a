// Reading a 100-page store from the sandbox market (in this process) with
// 20 ms added to every answer and 20 ms more for each new connection, as a
// handshake costs. Five readers share the pages, each keeping its connection
// to the store's host, so the ideal wall time is 100 / 5 x 20 ms plus one
// handshake (the readers pay theirs side by side). Last line: the ratio of
// the best of three runs to that ideal, from the readers' start to the last
// one's end, and the connections the readers opened.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "acquisition/AddToList.h"
#include "model/ActivityLog.h"
#include "model/ItemList.h"
#include "sim/SandboxMarket.h"

using namespace quillon;

int main() {
    constexpr int kPages = 100;
    constexpr int kLatencyMs = 20;
    sim::MarketConfig config;
    config.storeCount = 1;
    config.itemsPerPage = 20;
    config.itemsPerStore = kPages * config.itemsPerPage;
    config.latencyMs = kLatencyMs;
    config.connectLatencyMs = kLatencyMs;
    sim::SandboxMarket market;
    std::string error;
    if (!market.start(config, 0, &error)) {
        std::fprintf(stderr, "store_read_bench: %s\n", error.c_str());
        return 1;
    }
    const std::string address = "http://" + market.catalog().storeHost(0) + "/";
    const double idealMs =
        double(kPages) / acquisition::AddToList::kReaderCount * kLatencyMs + kLatencyMs;

    double bestMs = 0;
    std::uint64_t connections = 0;
    for (int run = 0; run < 3; ++run) {
        model::ItemList list;
        model::ActivityLog log;
        std::atomic<acquisition::CollectMode> mode{acquisition::CollectMode::Store};
        acquisition::AddToList adder(list, log, mode, market.endpoints());
        const std::uint64_t connectionsBefore = market.connectionCount();
        adder.add(address); // the search page, then the readers start
        const auto start = std::chrono::steady_clock::now();
        adder.waitForReaders();
        connections = market.connectionCount() - connectionsBefore;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (list.rowCount() != config.itemsPerStore) {
            std::fprintf(stderr, "store_read_bench: %d rows, expected %d\n", list.rowCount(),
                         config.itemsPerStore);
            return 1;
        }
        std::printf("run %d: %d pages, %d rows in %.1f ms, %llu connections\n", run + 1, kPages,
                    list.rowCount(), ms, static_cast<unsigned long long>(connections));
        bestMs = run == 0 ? ms : std::min(bestMs, ms);
    }
    std::printf("store read: %.2f x the ideal %.0f ms (%.1f ms, 100 pages, 5 readers, 20 ms each "
                "and 20 ms a new connection), %llu connections\n",
                bestMs / idealMs, idealMs, bestMs, static_cast<unsigned long long>(connections));
    return 0;
}
