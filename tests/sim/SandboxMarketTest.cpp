/*
 * Starts the sandbox market on a free local port and checks it over real HTTP. One port serves the
 * gateway, item pages, the config list, store pages and pictures, chosen by the Host header. An
 * endpoints file sends every sandbox host to that port, and the request log keeps what arrived.
 * The seed fixes both the served bytes and which requests faults hit, and stop cuts stalled
 * answers short. Each test may edit config after SetUp but must do so before startMarket, because
 * that call is where the config is read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "SandboxClient.h"
#include "TestFiles.h"
#include "api/ApiRequest.h"
#include "doc/XmlDocument.h"
#include "net/Endpoints.h"
#include "sim/PictureMaker.h"
#include "sim/SandboxMarket.h"
#include "sim/StorePages.h"
#include "text/GbkText.h"
#include "text/Markers.h"
#include "text/TextCodec.h"

namespace {

using namespace std::chrono_literals;
using quillon::api::ApiRequest;
using quillon::doc::XmlDocument;
using quillon::sim::FaultKind;
using quillon::sim::FaultRule;
using quillon::sim::MarketConfig;
using quillon::sim::PictureMaker;
using quillon::sim::SandboxMarket;
using quillon::sim::StorePages;
using quillon::sim::testing::fetch;
namespace text = quillon::text;

// The gateway target of the program's signed request, blanks as %20.
std::string gatewayTarget(const SandboxMarket& market, const std::string& itemId) {
    // The request is signed with the first configured credential, so the gateway must accept that
    // key pair.
    const auto& credential = market.config().credentials.front();
    const std::string address =
        ApiRequest::forItem(itemId, credential.appKey, credential.appSecret, text::LocalTime::now(),
                            market.catalog().gatewayHost());
    // Scheme and host are dropped, keeping the target from /router/rest on. Blanks become %20 so
    // the string can go on a request line as it stands; TheRequestLogKeepsWhatArrived compares the
    // logged raw target against exactly this string.
    return text::replaceAll(address.substr(address.find("/router/rest")), " ", "%20");
}

// Fails the test, instead of hanging it, when `work` outlives its budget.
template <typename Work>
void withinBudget(Work work, std::chrono::seconds budget, const char* what) {
    // The future from std::async blocks in its destructor until the work ends, so returning early
    // on timeout would still hang; aborting the process is the way out.
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(budget) != std::future_status::ready) {
        std::cerr << "hang: " << what << " did not finish within its budget\n";
        std::abort();
    }
    // get rethrows on the test's thread any exception the work threw.
    done.get();
}

class SandboxMarketTest : public ::testing::Test {
  protected:
    // Every test starts from seed 17 and 25 items per store.
    void SetUp() override {
        config.seed = 17;
        config.itemsPerStore = 25;
    }

    // Port 0 lets start pick a free port. An ASSERT in a void helper only returns from the helper,
    // so a caller carries on after a failed start.
    void startMarket() {
        std::string error;
        ASSERT_TRUE(market.start(config, 0, &error)) << error;
        ASSERT_GT(market.port(), 0);
    }

    MarketConfig config;
    SandboxMarket market;
};

TEST_F(SandboxMarketTest, ServesEveryPartyOnOnePortByHostName) {
    startMarket();
    const auto& catalog = market.catalog();
    const auto item = catalog.item(1, 0);
    const int port = market.port();

    // The gateway answers in XML: the path "@1/msg" must read empty and the item's price must
    // match the catalog.
    auto answer = fetch(port, catalog.gatewayHost(), gatewayTarget(market, item.id));
    ASSERT_TRUE(answer);
    XmlDocument document;
    ASSERT_TRUE(document.load(answer->body));
    EXPECT_EQ(document.getText("@1/msg"), "");
    EXPECT_EQ(document.getText("item_get_response/item/price"), item.price);

    // The same pairs as a form body: the gateway reads POSTed arguments too.
    httplib::Client poster("127.0.0.1", port);
    const std::string target = gatewayTarget(market, item.id);
    // The form body is the query after '?', so the POST carries exactly the signed pairs of the
    // GET.
    const auto posted =
        poster.Post("/router/rest", {{"Host", catalog.gatewayHost()}},
                    target.substr(target.find('?') + 1), "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    ASSERT_TRUE(document.load(posted->body));
    EXPECT_EQ(document.getText("item_get_response/item/price"), item.price);

    // Both the item host and the detail host serve the item page, with the id between itemId:" and
    // ",.
    for (const auto& host : {catalog.itemHost(), catalog.detailHost()}) {
        const auto page = fetch(port, host, "/item.htm?id=" + item.id);
        ASSERT_TRUE(page);
        EXPECT_EQ(text::cutBetween(page->body, "itemId:\"", "\","), item.id);
    }

    // The config list has three entries; the third one's appkey and appsecret attributes must
    // equal config.credentials[2].
    const auto list = fetch(port, catalog.configHost(), "/app2.xml");
    ASSERT_TRUE(list);
    XmlDocument credentials;
    ASSERT_TRUE(credentials.load(list->body));
    ASSERT_EQ(credentials.childCount("@1"), 3);
    std::string key;
    std::string secret;
    EXPECT_TRUE(credentials.getAttribute("@1/@3", "appkey", key));
    EXPECT_TRUE(credentials.getAttribute("@1/@3", "appsecret", secret));
    EXPECT_EQ(key, config.credentials[2].appKey);
    EXPECT_EQ(secret, config.credentials[2].appSecret);

    // Host matching ignores case and a :80 suffix: "SHOP2.sandbox.test:80" reaches store index 1,
    // whose whole-store list page 1 (category -1) is the expected body.
    const auto search =
        fetch(port, "SHOP2." + std::string("sandbox.test") + ":80", "/search.htm?search=y");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->body, StorePages(catalog, 0).listPage(1, -1, 1));

    const auto& picture = item.mainPictures.front();
    // Picture bytes are regenerated from format and key with PictureMaker and compared,
    // Content-Type included.
    const auto bytes = fetch(port, picture.host, picture.target);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->body, PictureMaker::make(picture.format, picture.key));
    EXPECT_EQ(bytes->get_header_value("Content-Type"), PictureMaker::contentType(picture.format));

    // A store number past the configured ones, a zero-padded store name and a host outside the
    // sandbox all get 404 instead of being routed to a store.
    for (const std::string host :
         {"shop4.sandbox.test", "shop01.sandbox.test", "item.taobao.com"}) {
        const auto unknown = fetch(port, host, "/search.htm?search=y");
        ASSERT_TRUE(unknown);
        EXPECT_EQ(unknown->status, 404) << host;
    }
}

TEST_F(SandboxMarketTest, EndpointsFileSendsEveryHostToTheSandbox) {
    startMarket();
    const quillon::support::TempFolder folder;
    const std::string path = folder.file("endpoints.ini");
    quillon::support::writeFile(path, market.endpointsIni());
    std::string error;
    const auto loaded = quillon::net::Endpoints::loadFile(path, &error);
    ASSERT_TRUE(loaded) << error;
    const auto inProcess = market.endpoints();
    for (const auto* endpoints : {&*loaded, &inProcess}) {
        EXPECT_EQ(endpoints->gateway, "gw.sandbox.test");
        EXPECT_EQ(endpoints->itemHost, "item.sandbox.test");
        EXPECT_EQ(endpoints->detailHost, "detail.sandbox.test");
        EXPECT_EQ(endpoints->configBase, "http://cfg.sandbox.test");
        for (const char* host :
             {"gw.sandbox.test", "shop3.sandbox.test", "pic.othercdn.sandbox.test"}) {
            const auto* rule = endpoints->connectRuleFor(host, 80);
            ASSERT_NE(rule, nullptr);
            EXPECT_EQ(rule->address, "127.0.0.1");
            EXPECT_EQ(rule->targetPort, market.port());
        }
    }
}

TEST_F(SandboxMarketTest, TheRequestLogKeepsWhatArrived) {
    startMarket();
    const auto before = std::chrono::system_clock::now();
    httplib::Client client("127.0.0.1", market.port());
    // With URL encoding off the target is sent as written, so the logged query keeps its leading
    // '&'.
    client.set_url_encode(false);
    ASSERT_TRUE(
        client.Get("/search.htm?&pageNum=2", {{"Host", "shop1.sandbox.test"}, {"X-Probe", "yes"}}));
    const auto target = gatewayTarget(market, market.catalog().itemId(0, 3));
    ASSERT_TRUE(fetch(market.port(), "gw.sandbox.test", target));
    const auto after = std::chrono::system_clock::now();

    const auto log = market.requestLog();
    // Only the two requests made here are logged; starting the market adds no entry.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].host, "shop1.sandbox.test");
    EXPECT_EQ(log[0].path, "/search.htm");
    EXPECT_EQ(log[0].query, "&pageNum=2");
    EXPECT_EQ(log[0].status, 200);
    EXPECT_TRUE(std::any_of(log[0].headers.begin(), log[0].headers.end(), [](const auto& h) {
        return h.first == "X-Probe" && h.second == "yes";
    }));
    // Log times are wall-clock and must fall between the instants taken around the two requests.
    EXPECT_GE(log[0].time, before);
    EXPECT_LE(log[1].time, after);
    EXPECT_EQ(log[1].target, target); // raw, %20 and all
    EXPECT_NE(log[1].query.find("timestamp=20"), std::string::npos);
    // requestCount agrees with the log's size.
    EXPECT_EQ(market.requestCount(), 2u);
}

// The twin has the same seed and must serve identical bodies for a list page, an item page and a
// description picture. The other market's seed is one higher, and each of the three bodies must
// differ.
TEST_F(SandboxMarketTest, TheSameSeedServesTheSameBytes) {
    startMarket();
    SandboxMarket twin;
    SandboxMarket other;
    MarketConfig otherConfig = config;
    otherConfig.seed = config.seed + 1;
    ASSERT_TRUE(twin.start(config));
    ASSERT_TRUE(other.start(otherConfig));
    const auto item = market.catalog().item(2, 4);
    const std::pair<std::string, std::string> asked[] = {
        {"shop3.sandbox.test", "/search.htm?&pageNum=1"},
        {"item.sandbox.test", "/item.htm?id=" + item.id},
        {item.descPictures.front().host, item.descPictures.front().target},
    };
    for (const auto& [host, target] : asked) {
        const auto mine = fetch(market.port(), host, target);
        const auto twins = fetch(twin.port(), host, target);
        const auto others = fetch(other.port(), host, target);
        ASSERT_TRUE(mine && twins && others);
        EXPECT_EQ(mine->body, twins->body) << target;
        EXPECT_NE(mine->body, others->body) << target;
    }
}

TEST_F(SandboxMarketTest, EachFaultActsOnTheWire) {
    // Tiny chunks with 1 ms gaps still let the trickled 404 page arrive inside the 1 s fetch
    // timeout.
    config.faults.trickleChunkBytes = 16;
    config.faults.trickleDelayMs = 1;
    struct Case {
        FaultKind kind;
        const char* path;
    };
    const Case cases[] = {
        {FaultKind::Close, "/close"},       {FaultKind::Hang, "/hang"},
        {FaultKind::Truncate, "/truncate"}, {FaultKind::ServerError, "/error"},
        {FaultKind::Garbage, "/garbage"},   {FaultKind::Trickle, "/trickle"},
        {FaultKind::Latency, "/latency"},
    };
    // Each rule fires at rate 1 on shop1 with its own path prefix and 20 ms delay, so each path
    // triggers exactly one kind.
    for (const Case& c : cases) {
        // Store pages answer any path: unknown ones with a 404 page of their own.
        config.faults.rules.push_back(FaultRule{c.kind, 1.0, "shop1.sandbox.test", c.path, 20});
    }
    // At 60 s the hang outlasts the 1 s fetch timeout, so the client gets no answer.
    config.faults.hangCapMs = 60000;
    startMarket();
    const int port = market.port();
    // Each path picks its rule; the page itself is the store's 404 page.
    const auto ask = [&](const char* path) { return fetch(port, "shop1.sandbox.test", path, 1s); };
    const auto plain = fetch(port, "shop1.sandbox.test", "/missing.htm");
    ASSERT_TRUE(plain);
    const std::string notFound = plain->body;

    // Close, hang and truncate leave the client without a complete answer, so fetch yields
    // nothing.
    EXPECT_FALSE(ask("/close"));
    EXPECT_FALSE(ask("/hang"));
    EXPECT_FALSE(ask("/truncate"));
    const auto error = ask("/error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status, 500);
    EXPECT_NE(error->body.find("500 Internal Server Error"), std::string::npos);
    // Garbage keeps status 200 but sends at least 64 bytes that differ from the page.
    const auto garbage = ask("/garbage");
    ASSERT_TRUE(garbage);
    EXPECT_EQ(garbage->status, 200);
    EXPECT_NE(garbage->body, notFound);
    EXPECT_GE(garbage->body.size(), 64u);
    // Trickle and latency only slow the answer; the body stays the unchanged 404 page.
    for (const char* path : {"/trickle", "/latency"}) {
        const auto slow = ask(path);
        ASSERT_TRUE(slow) << path;
        EXPECT_EQ(slow->body, notFound) << path;
    }
    // The rules name one host: the others are untouched.
    const auto other = fetch(port, "shop2.sandbox.test", "/close");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);

    const auto log = market.requestLog();
    std::vector<std::string> faults;
    for (const auto& entry : log) {
        faults.push_back(entry.fault);
    }
    // Entries follow request order: the plain fetch, the seven asks, then shop2. Latency fired but
    // is logged with an empty fault name, unlike trickle.
    EXPECT_EQ(faults, (std::vector<std::string>{"", "close", "hang", "truncate", "error500",
                                                "garbage", "trickle", "", ""}));
    // Close and hang are logged with status 0.
    EXPECT_EQ(log[1].status, 0); // nothing was answered
    EXPECT_EQ(log[2].status, 0);
}

TEST_F(SandboxMarketTest, FaultsFireAtTheirRateAndReplayWithTheSeed) {
    // ServerError fires at rate 0.3 on the config host only. 300 sequential fetches give a string
    // of '1' and '0' that must repeat for the same seed and change for seed+1.
    config.faults.rules.push_back(
        FaultRule{FaultKind::ServerError, 0.3, "cfg.sandbox.test", "", 0});
    const auto pattern = [](const MarketConfig& c) {
        SandboxMarket sandbox;
        EXPECT_TRUE(sandbox.start(c));
        std::string fired;
        for (int i = 0; i < 300; ++i) {
            const auto reply = fetch(sandbox.port(), "cfg.sandbox.test", "/app2.xml");
            fired += reply && reply->status == 500 ? '1' : '0';
        }
        // Another host is never hit.
        for (int i = 0; i < 20; ++i) {
            const auto reply = fetch(sandbox.port(), "shop1.sandbox.test", "/search.htm?search=y");
            EXPECT_TRUE(reply && reply->status == 200);
        }
        return fired;
    };
    const std::string first = pattern(config);
    const auto count = std::count(first.begin(), first.end(), '1');
    // Expected 300 × 0.3 = 90 with a standard deviation of sqrt(300 × 0.3 × 0.7) ≈ 7.9, so each
    // bound is 30 away, about 3.8 deviations.
    EXPECT_GT(count, 60); // 90 expected; the bounds are over 3.5 standard deviations away
    EXPECT_LT(count, 120);
    // The fetches run one after another on one thread, so the market sees them in the same order
    // on every run.
    EXPECT_EQ(pattern(config), first);
    MarketConfig reseeded = config;
    reseeded.seed += 1;
    EXPECT_NE(pattern(reseeded), first);
}

TEST_F(SandboxMarketTest, StopEndsHangsDelaysAndTricklesAtOnce) {
    // The global latency is zero, so only the rule's delay applies.
    config.latencyMs = 0;
    // A 10-minute hang, a 10-minute delay and a trickle of 1 byte per second would each hold a
    // client far past every budget unless stop cuts them short.
    config.faults.hangCapMs = 600000;
    config.faults.trickleChunkBytes = 1;
    config.faults.trickleDelayMs = 1000;
    config.faults.rules = {
        FaultRule{FaultKind::Hang, 1.0, "", "/hang", 0},
        FaultRule{FaultKind::Latency, 1.0, "", "/slow", 600000},
        FaultRule{FaultKind::Trickle, 1.0, "", "/trickle", 0},
    };
    startMarket();
    const int port = market.port();
    std::vector<std::future<bool>> clients;
    for (const char* path : {"/hang", "/slow", "/trickle"}) {
        clients.push_back(std::async(std::launch::async, [port, path] {
            return static_cast<bool>(fetch(port, "shop1.sandbox.test", path, 600s));
        }));
    }
    // Two of the three are logged once their handler has run.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The wait gives up after 10 s instead of hanging; stop is tried either way.
    while (market.requestLog().size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(50ms); // let the delayed request reach its wait
    // A stop that waits on the stalled handlers aborts the run after 20 s instead of hanging it.
    withinBudget([this] { market.stop(); }, 20s, "stop");
    EXPECT_FALSE(market.running());
    for (auto& client : clients) {
        // Every client must finish soon after stop and report failure, since none got a full
        // answer.
        ASSERT_EQ(client.wait_for(20s), std::future_status::ready);
        EXPECT_FALSE(client.get());
    }
}

// A second market on the busy port fails with the port number in its error, and starting a running
// market fails too. After stop the port reads 0 and the same object starts again.
TEST_F(SandboxMarketTest, RefusesABusyPortAndStartsAgainAfterStop) {
    startMarket();
    SandboxMarket second;
    std::string error;
    EXPECT_FALSE(second.start(config, market.port(), &error));
    EXPECT_NE(error.find(std::to_string(market.port())), std::string::npos);
    EXPECT_FALSE(market.start(config, 0, &error));

    market.stop();
    EXPECT_EQ(market.port(), 0);
    startMarket();
    const auto reply = fetch(market.port(), "cfg.sandbox.test", "/app2.xml");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

} // namespace
