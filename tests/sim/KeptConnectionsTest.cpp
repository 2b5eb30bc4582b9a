// The sandbox market's kept-alive connections: how they end, how the request
// log counts them, and the fault switches on reused connections.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/Endpoints.h"
#include "net/FetchResult.h"
#include "net/PlainDownload.h"
#include "sim/SandboxMarket.h"

namespace {

using namespace std::chrono_literals;
using quillon::sim::FaultKind;
using quillon::sim::FaultRule;
using quillon::sim::LoggedRequest;
using quillon::sim::MarketConfig;
using quillon::sim::SandboxMarket;

// (connection, request on it) of each logged request.
std::vector<std::pair<std::uint64_t, int>> placesOf(const std::vector<LoggedRequest>& log) {
    std::vector<std::pair<std::uint64_t, int>> places;
    for (const LoggedRequest& entry : log) {
        places.emplace_back(entry.connection, entry.onConnection);
    }
    return places;
}

TEST(KeptConnections, EndAfterTheirRequestsOrIdleTimeAndAreCounted) {
    const struct {
        const char* what;
        int requestsPerConnection;
        int idleTimeoutMs;
        std::chrono::milliseconds pause;
        std::vector<std::pair<std::uint64_t, int>> places;
    } cases[] = {
        {"kept", 100, 5000, 0ms, {{1, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {"two requests each", 2, 5000, 0ms, {{1, 1}, {1, 2}, {2, 1}, {2, 2}}},
        {"closed after every answer", 1, 5000, 0ms, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"closed when idle", 100, 30, 200ms, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
    };
    for (const auto& c : cases) {
        MarketConfig config;
        config.requestsPerConnection = c.requestsPerConnection;
        config.idleTimeoutMs = c.idleTimeoutMs;
        SandboxMarket market;
        ASSERT_TRUE(market.start(config));
        httplib::Client client("127.0.0.1", market.port());
        client.set_keep_alive(true);
        for (int i = 0; i < 4; ++i) {
            const auto reply = client.Get("/app2.xml", {{"Host", "cfg.sandbox.test"}});
            ASSERT_TRUE(reply) << c.what << " " << i;
            EXPECT_EQ(reply->status, 200) << c.what;
            std::this_thread::sleep_for(c.pause);
        }
        EXPECT_EQ(placesOf(market.requestLog()), c.places) << c.what;
        EXPECT_EQ(market.connectionCount(), c.places.back().first) << c.what;
    }
}

// Downloads on one thread over kept connections, with closes on a share of
// the answers: a close that meets a reused connection is survived with one
// fresh connection; only a close on a fresh one fails the download.
TEST(KeptConnections, CloseFaultsOnReusedConnectionsAreSurvived) {
    MarketConfig config;
    config.seed = 5;
    config.itemsPerStore = 30;
    config.faults.rules.push_back(FaultRule{FaultKind::Close, 0.3, "", "/bao/", 0});
    SandboxMarket market;
    ASSERT_TRUE(market.start(config));
    const quillon::net::Endpoints endpoints = market.endpoints();

    int failed = 0;
    for (int index = 0; index < config.itemsPerStore; ++index) {
        const auto item = market.catalog().item(0, index);
        const auto& picture = item.mainPictures.front();
        const auto result = quillon::net::plainDownloadWithReason(
            "http://" + picture.host + picture.target, nullptr,
            {.connectSeconds = 5, .stallSeconds = 5, .totalSeconds = 10}, &endpoints);
        if (!result.ok()) {
            EXPECT_EQ(result.failure, quillon::net::FetchFailure::ConnectionFailed);
            ++failed;
        }
    }

    int closedFresh = 0;
    int closedReused = 0;
    const auto log = market.requestLog();
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].fault != "close") {
            continue;
        }
        if (log[i].onConnection == 1) {
            ++closedFresh;
            continue;
        }
        ++closedReused;
        // Tried again at once, on a connection of its own.
        ASSERT_LT(i + 1, log.size());
        EXPECT_EQ(log[i + 1].target, log[i].target);
        EXPECT_EQ(log[i + 1].onConnection, 1);
    }
    EXPECT_GT(closedReused, 0);
    EXPECT_EQ(failed, closedFresh);
    EXPECT_EQ(static_cast<int>(log.size()), config.itemsPerStore + closedReused);
}

} // namespace
