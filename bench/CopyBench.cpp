// A copy of N items, each with 3 main pictures and 1 property picture, from
// the sandbox market (a separate process) with 20 ms added to every answer.
// Each item costs 5 requests one after another, so with five workers the
// ideal wall time is N / 5 x 5 x 20 ms, plus what new connections cost:
//   realistic    (default) keep-alive, and 20 ms more for each new
//                connection: five workers reusing one connection per host
//                (gateway, pictures) pay it twice, so + 2 x 20 ms;
//   close-every  the market closes every connection after its answer and
//                charges nothing for a new one.
// Every finished item goes through the run journal, as quillon-cli copies;
// `no-journal` keeps the rows in memory instead, to show what the journal
// costs. Before the copy, a minimal client (MinimalClient.h) makes the same
// requests on a market of its own: the floor this machine and market allow,
// measured in the same run. Last line: ratio to the ideal and to that floor,
// connections the market accepted, CPU per item and peak memory of the
// copying process.
//   copy_bench [realistic|close-every] [no-journal] [ITEMS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "MinimalClient.h"
#include "SimProcess.h"
#include "api/ApiRequest.h"
#include "api/CredentialList.h"
#include "engine/DownloadWorker.h"
#include "engine/RunJournal.h"
#include "model/ActivityLog.h"
#include "model/CollectionRun.h"
#include "model/ItemList.h"
#include "model/Settings.h"
#include "net/Endpoints.h"
#include "sim/Catalog.h"

using namespace quillon;

namespace {

class CountingSink : public model::LogSink {
  public:
    void appendLine(const std::string&) override {}
};

// User and system seconds of this process so far.
struct CpuTime {
    double user = 0;
    double system = 0;
    long switches = 0; // voluntary and involuntary context switches
};

CpuTime cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

double peakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = "realistic";
    int items = 200;
    bool withJournal = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "realistic" || argument == "close-every") {
            mode = argument;
        } else if (argument == "no-journal") {
            withJournal = false;
        } else if (std::atoi(argv[i]) > 0) {
            items = std::atoi(argv[i]);
        } else {
            std::fprintf(stderr,
                         "usage: copy_bench [realistic|close-every] [no-journal] [ITEMS]\n");
            return 2;
        }
    }
    const bool realistic = mode == "realistic";
    constexpr int kLatencyMs = 20;
    const int connectLatencyMs = realistic ? kLatencyMs : 0;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quillon-copy-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Gone on every way out, a failed start included.
    const struct FolderRemoval {
        std::filesystem::path path;
        ~FolderRemoval() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removal{folder};
    const std::string endpointsFile = (folder / "endpoints.ini").string();

    sim::MarketConfig config;
    config.storeCount = 1;
    config.itemsPerStore = items;
    config.mainPicturesPerItem = 3;
    config.propPicturesPerItem = 1;
    const std::vector<std::string> marketArguments = {
        "--stores", "1", "--items", std::to_string(items), "--latency", std::to_string(kLatencyMs),
        "--connect-latency", std::to_string(connectLatencyMs), "--requests-per-connection",
        realistic ? "1000" : "1", "--main-pictures", "3", "--prop-pictures", "1"};
    SimProcess market;
    if (!market.start(marketArguments, endpointsFile)) {
        std::fprintf(stderr, "copy_bench: quillon-sim did not start\n");
        return 1;
    }
    std::string error;
    auto endpoints = net::Endpoints::loadFile(endpointsFile, &error);
    if (!endpoints || endpoints->connectTo.empty()) {
        std::fprintf(stderr, "copy_bench: %s\n", error.c_str());
        return 1;
    }
    api::CredentialList credentials;
    if (!api::loadCredentials(credentials, *endpoints)) {
        std::fprintf(stderr, "copy_bench: no credential list\n");
        return 1;
    }
    const sim::Catalog catalog(config);
    model::ItemList list;
    for (int i = 0; i < items; ++i) {
        list.append({catalog.itemTitle(0, i), catalog.itemPrice(0, i), "", catalog.itemId(0, i)});
    }

    // The floor, on a market of its own so that it pays the same handshakes
    // and its connections are not counted against the copy.
    const api::Credential credential = credentials.at(1);
    std::vector<std::string> gatewayAddresses;
    for (int i = 0; i < items; ++i) {
        gatewayAddresses.push_back(api::ApiRequest::forItem(
            catalog.itemId(0, i), credential.appKey, credential.appSecret, endpoints->gateway));
    }
    const net::ConnectRule& route = endpoints->connectTo.front();
    const auto floorFolder = folder / "minimal-client";
    std::filesystem::create_directories(floorFolder);
    const CpuTime floorCpuBefore = cpuSeconds();
    const MinimalClient::Result floor =
        MinimalClient::run(gatewayAddresses,
                           "::" + route.address + ":" + std::to_string(route.targetPort), 5,
                           floorFolder.string());
    const CpuTime floorCpuAfter = cpuSeconds();
    const double floorCpu = floorCpuAfter.user - floorCpuBefore.user + floorCpuAfter.system -
                            floorCpuBefore.system;
    const std::string floorSummary = market.stop();
    if (floor.failures > 0 || floor.requests != items * 5) {
        std::fprintf(stderr, "copy_bench: the minimal client made %d requests, %d failed\n",
                     floor.requests, floor.failures);
        return 1;
    }
    // The copy's own market, whose credential list is fetched as a run's is.
    if (!market.start(marketArguments, endpointsFile) ||
        !(endpoints = net::Endpoints::loadFile(endpointsFile, &error)) ||
        !api::loadCredentials(credentials, *endpoints)) {
        std::fprintf(stderr, "copy_bench: quillon-sim did not start again %s\n", error.c_str());
        return 1;
    }

    model::Settings settings;
    settings.setSavePath((folder / "items.csv").string());
    model::ActivityLog log;
    CountingSink sink;
    log.addSink(&sink);
    model::CollectionRun run;
    // As quillon-cli copies: every finished item is committed to the journal.
    engine::RunJournal journal;
    bool busy = false;
    if (withJournal &&
        (!journal.lock(settings.values().savePath, error, busy) ||
         !journal.begin(engine::RunShape::of(settings.values().savePath, list, settings.values()),
                        error))) {
        std::fprintf(stderr, "copy_bench: %s\n", error.c_str());
        return 1;
    }

    const engine::CopyJob job{.run = &run,
                              .list = &list,
                              .settings = &settings,
                              .log = &log,
                              .credentials = &credentials,
                              .endpoints = &*endpoints,
                              .journal = withJournal ? &journal : nullptr};

    const CpuTime cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!engine::startCopyRun(job)) {
        std::fprintf(stderr, "copy_bench: the run did not start\n");
        return 1;
    }
    run.waitUntilEnded();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const CpuTime cpuAfter = cpuSeconds();
    const double user = cpuAfter.user - cpuBefore.user;
    const double system = cpuAfter.system - cpuBefore.system;
    const double cpu = user + system;
    const auto counters = run.counters();
    const std::string summary = market.stop();

    // Two hosts (gateway, pictures): one new connection each per worker,
    // the workers side by side.
    const double ideal = (items / 5.0 * 5 * kLatencyMs + 2 * connectLatencyMs) / 1000.0;
    std::printf("items %d, copied %d, failed %d\n", items, counters.successCount,
                counters.failureCount);
    std::printf("market: %s\n", summary.c_str());
    std::printf("cpu per item: %.3f ms user, %.3f ms system, %.1f context switches\n",
                user * 1000 / items, system * 1000 / items,
                static_cast<double>(cpuAfter.switches - cpuBefore.switches) / items);
    std::printf("minimal client: wall %.2f s = %.3f x ideal, connections %ld, cpu %.3f ms per "
                "item, %.1f context switches per item\n",
                floor.seconds, floor.seconds / ideal, SimProcess::connectionsIn(floorSummary),
                floorCpu * 1000 / items,
                static_cast<double>(floorCpuAfter.switches - floorCpuBefore.switches) / items);
    std::printf("copy %d items (%s%s): wall %.2f s = %.3f x ideal %.2f s = %.3f x the minimal "
                "client's %.2f s, connections %ld, cpu %.3f ms per item, peak %.1f MB\n",
                items, mode.c_str(), withJournal ? "" : ", no journal", wall, wall / ideal, ideal,
                wall / floor.seconds, floor.seconds, SimProcess::connectionsIn(summary),
                cpu * 1000 / items, peakMegabytes());
    return counters.successCount == items ? 0 : 1;
}
