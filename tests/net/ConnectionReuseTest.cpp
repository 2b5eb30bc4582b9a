// Kept-alive connections: servers that end them in every way, and servers
// that misbehave on them. Every answer names its request, so an answer read
// for the wrong request shows as a wrong body.

#include "KeepAliveServer.h"
#include "NetTestSupport.h"
#include "Watchdog.h"
#include "net/FetchResult.h"
#include "net/HttpClient.h"
#include "net/PlainDownload.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quillon::net {
namespace {

using namespace std::chrono_literals;
using support::KeepAlivePolicy;
using support::KeepAliveServer;
using support::Watchdog;

// Gateway calls and picture downloads take turns on each thread.
FetchResult call(const std::string& address, int turn, const std::atomic<bool>* cancel = nullptr,
                 int timeoutSeconds = 5) {
    // The parity of the turn picks the routine: even turns, such as 4, go through HttpClient with
    // one overall timeout, and odd turns, such as 5, go through plainDownload. The tests pass the
    // call's index, so each thread's calls alternate between the two.
    if (turn % 2 == 0) {
        return HttpClient::fetchWithReason(address,
                                           {.timeoutSeconds = timeoutSeconds, .cancel = cancel});
    }
    // The single timeout is applied to all three plainDownload limits, so connecting, a stall and
    // the whole transfer are each bounded by the same number of seconds.
    return plainDownloadWithReason(address, cancel,
                                   {.connectSeconds = timeoutSeconds,
                                    .stallSeconds = timeoutSeconds,
                                    .totalSeconds = timeoutSeconds});
}

class ConnectionReuse : public NetTest {};

// Each case gets a fresh server and runs 4 threads of 12 calls, 48 in all. A call fails when it
// reports a failure or when its body differs from the answer the server makes for that call's own
// target.
TEST_F(ConnectionReuse, EveryAnswerTheServerSendsInFullArrives) {
    // Built once before the loop, so its 120 seconds cover all eight cases together.
    const Watchdog watchdog(120s);
    constexpr int kThreads = 4;
    constexpr int kCalls = 12;
    const struct {
        const char* what;
        KeepAlivePolicy policy;
        // Most calls must have found a connection kept from an earlier one.
        bool reuses;
        // Pause between a thread's calls, drawn up to this many milliseconds.
        int pauseMs;
    } cases[] = {
        {"kept open", {}, true, 0},
        {"closed after every answer", {.closeAfter = 1}, false, 0},
        {"closed after every answer, calls paced", {.closeAfter = 1}, false, 20},
        {"closed after three answers", {.closeAfter = 3}, true, 0},
        {"closed when idle", {.idleCloseMs = 15}, false, 30},
        {"closed at random", {.closeChance = 0.3, .seed = 7}, false, 5},
        {"request dropped on every kept connection", {.dropRequestAfter = 1}, false, 0},
        {"request dropped after two answers", {.dropRequestAfter = 2}, false, 0},
    };
    for (const auto& c : cases) {
        // A new server per case means connections() counts only this case's connections.
        KeepAliveServer server(c.policy);
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop variable moves on before the thread runs.
            // Everything else, including failures and the case, is shared by reference and
            // outlives the threads, which are joined below.
            threads.emplace_back([&, t] {
                // Seeded with t + 1, so each thread draws its own pauses and every run repeats
                // them.
                std::mt19937 random(static_cast<unsigned>(t + 1));
                for (int i = 0; i < kCalls; ++i) {
                    // Unique across threads and calls, such as "/t2/5", so an answer delivered to
                    // the wrong call cannot match.
                    const std::string target = "/t" + std::to_string(t) + "/" + std::to_string(i);
                    const FetchResult result = call(server.url(target), i);
                    if (!result.ok() || result.body != KeepAliveServer::answerFor(target)) {
                        ADD_FAILURE() << c.what << ": " << target << " gave \"" << result.body
                                      << "\", failure " << static_cast<int>(result.failure);
                        // Atomic because all four threads may count at once.
                        ++failures;
                    }
                    if (c.pauseMs > 0) {
                        // The distribution includes both ends, so a pause is anywhere from 0 to
                        // pauseMs milliseconds.
                        std::this_thread::sleep_for(std::chrono::milliseconds(
                            std::uniform_int_distribution<int>(0, c.pauseMs)(random)));
                    }
                }
            });
        }
        // Every thread must finish before failures and connections() are read.
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(failures, 0) << c.what;
        if (c.reuses) {
            // With 48 calls the bound is 24 connections, so at least half the calls went over a
            // connection that had already been used.
            EXPECT_LE(server.connections(), kThreads * kCalls / 2) << c.what;
        }
    }
}

TEST_F(ConnectionReuse, AFormSentIntoAConnectionTheServerDroppedGoesOutOnceMore) {
    const Watchdog watchdog(60s);
    // The server drops every kept connection as the next request comes, with
    // the body unread: sending a large form into it fails half-way.
    KeepAliveServer server({.dropRequestAfter = 1});
    // 16 << 20 bytes, that is 16 MiB of 'f'.
    const std::string form(std::size_t{16} << 20, 'f');
    for (int i = 1; i <= 3; ++i) {
        const std::string target = "/form/" + std::to_string(i);
        const FetchResult result = HttpClient::fetchWithReason(
            server.url(target), {.method = "POST", .body = form, .timeoutSeconds = 20});
        EXPECT_TRUE(result.ok()) << target << " " << static_cast<int>(result.failure);
        EXPECT_EQ(result.body, KeepAliveServer::answerFor(target));
    }
    // The server logs every request it read. /form/1 arrives once on a new connection, while
    // /form/2 and /form/3 each appear twice: once on the kept connection the server dropped, and
    // once more when the form went out again.
    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{"/form/1", "/form/2", "/form/2", "/form/3", "/form/3"}));
}

TEST_F(ConnectionReuse, AnswerCutShortFailsWithoutARetry) {
    const Watchdog watchdog(60s);
    // The fourth request arrives on a kept connection and is cut mid-answer.
    KeepAliveServer server({.cutRequest = 4});
    for (int i = 1; i <= 6; ++i) {
        const std::string target = "/cut/" + std::to_string(i);
        // Call 4 is an even turn, so the cut answer is met by HttpClient.
        const FetchResult result = call(server.url(target), i);
        if (i == 4) {
            EXPECT_EQ(result.failure, FetchFailure::Incomplete);
            // A cut answer leaves no partial body behind.
            EXPECT_EQ(result.body, "");
        } else {
            EXPECT_TRUE(result.ok()) << target;
            EXPECT_EQ(result.body, KeepAliveServer::answerFor(target));
        }
    }
    // The request may have had effects: it went out once.
    const std::vector<std::string> targets = server.targets();
    // A single "/cut/4" in the log shows the request was not sent again after the cut.
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/cut/4"), 1);
    // Six targets for six calls, so no call reached the server twice.
    EXPECT_EQ(targets.size(), 6u);
}

TEST_F(ConnectionReuse, ServersThatMisbehaveOnAKeptConnection) {
    const Watchdog watchdog(120s);
    const struct {
        const char* what;
        KeepAlivePolicy policy;
        // The second call's outcome; the first and third always succeed.
        FetchFailure second;
        // Milliseconds slept after each call. In the two stray-answer cases it is longer than
        // strayAnswerMs (50 against 0, 100 against 20), so the next call starts after that delay
        // has passed.
        int pauseMs;
    } cases[] = {
        {"never answers again", {.silentAfter = 1}, FetchFailure::TimedOut, 0},
        {"answers with garbage", {.garbageAfter = 1}, FetchFailure::Malformed, 0},
        {"sends an answer nobody asked for, at once", {.strayAnswerMs = 0}, FetchFailure::None, 50},
        {"sends an answer nobody asked for, later", {.strayAnswerMs = 20}, FetchFailure::None, 100},
        {"says close and keeps the socket open",
         {.closeHeaderKeepOpen = true},
         FetchFailure::None,
         0},
    };
    for (const auto& c : cases) {
        KeepAliveServer server(c.policy);
        for (int i = 1; i <= 3; ++i) {
            const std::string target = "/odd/" + std::to_string(i);
            // A one-second timeout keeps the silent case short. Call 2 is even, so the
            // misbehaviour is met by HttpClient, while calls 1 and 3 go through plainDownload.
            const FetchResult result = call(server.url(target), i, nullptr, 1);
            const FetchFailure expected = i == 2 ? c.second : FetchFailure::None;
            EXPECT_EQ(result.failure, expected) << c.what << " " << target;
            // A failure must leave the body empty, and a success must carry its own target's
            // answer rather than a stray one.
            EXPECT_EQ(result.body,
                      expected == FetchFailure::None ? KeepAliveServer::answerFor(target) : "")
                << c.what << " " << target;
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
        }
    }
}

TEST_F(ConnectionReuse, StopEndsACallHeldOnAKeptConnection) {
    const Watchdog watchdog(30s);
    KeepAliveServer server({.silentAfter = 1});
    std::atomic<bool> stop{false};
    // Turn 0 sends both calls through HttpClient, and turn 1 sends them through plainDownload.
    for (int turn = 0; turn < 2; ++turn) {
        // Reset, because the previous turn left the flag raised.
        stop = false;
        // The first call must succeed, so the held call follows a request the server has already
        // answered.
        ASSERT_TRUE(call(server.url("/first"), turn, &stop, 90).ok());
        // Raises the flag about 100 ms later, while the held call is waiting on the silent server.
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(100ms);
            stop = true;
        });
        // Only the stop can end this call before the watchdog does.
        const FetchResult held = call(server.url("/held"), turn, &stop, 90);
        // Joined before checking, so the stopper never writes stop after the next turn has reset
        // it.
        stopper.join();
        // The 90-second timeout cannot fire inside the 30-second watchdog, so Stopped is the only
        // failure that fits.
        EXPECT_EQ(held.failure, FetchFailure::Stopped) << turn;
        EXPECT_EQ(held.body, "");
    }
}

} // namespace
} // namespace quillon::net
