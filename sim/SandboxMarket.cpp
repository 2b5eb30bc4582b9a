/*
 * Runs one loopback HTTP server that answers for several simulated hosts and picks the service by
 * the request's Host header. start builds the catalog, request log, fault plan and per-host
 * services from a MarketConfig. It then registers one catch-all handler for every served method,
 * binds, and waits until the listening thread is up. Every request goes through Impl::dispatch: it
 * is routed to a service, may be altered by the fault decision, is delayed from its arrival, and
 * is recorded in the log. stop raises the shared StopSignal, releases hung connections and joins
 * the listener, but leaves the catalog, config, log and services readable until the next start.
 */
#include "SandboxMarket.h"

#include <chrono>
#include <thread>

#include "ConnectionStream.h"
#include "CredentialFeed.h"
#include "FaultPlan.h"
#include "GatewayService.h"
#include "ItemPages.h"
#include "PictureHost.h"
#include "QueryText.h"
#include "SandboxServer.h"
#include "SeedRandom.h"
#include "StopSignal.h"
#include "StorePages.h"
#include "text/GbkText.h"

namespace quillon::sim {

namespace {

// Body that replaces a routed answer when the fault plan picks a server error; it is sent with
// status 500 as text/html.
constexpr std::string_view kServerErrorPage =
    "<html>\r\n<head><title>500 Internal Server Error</title></head>\r\n<body bgcolor=\"white\">"
    "\r\n<center><h1>500 Internal Server Error</h1></center>\r\n<hr><center>Tengine</center>\r\n"
    "</body>\r\n</html>\r\n";

// Takes the Host header without its port and in lower case, so route can compare it with catalog
// names: "Shop1.Sandbox.Test:8080" becomes "shop1.sandbox.test". The colon is cut only when the
// value has no ']', so a bracketed address such as "[::1]:8080" keeps its port as well.
std::string hostOf(const httplib::Request& request) {
    std::string host = request.get_header_value("Host");
    const std::size_t colon = host.rfind(':');
    if (colon != std::string::npos && host.find(']') == std::string::npos) {
        host.resize(colon);
    }
    return text::lowerAscii(host);
}

} // namespace

// Holds one run of the market. The services are created in start, and the request handler captures
// a raw pointer to this Impl, which m_impl never replaces between starts.
struct SandboxMarket::Impl {
    MarketConfig config;
    Catalog catalog;
    StopSignal stop;
    // Made up front so requestLog, requestCount and the other readers work before any start; start
    // replaces it with a log of the configured capacity.
    std::unique_ptr<RequestLog> log = std::make_unique<RequestLog>();
    std::unique_ptr<FaultPlan> faults;
    std::unique_ptr<GatewayService> gateway;
    std::unique_ptr<StorePages> stores;
    std::unique_ptr<ItemPages> items;
    std::unique_ptr<PictureHost> pictures;
    std::unique_ptr<CredentialFeed> feed;
    std::unique_ptr<SandboxServer> server;
    // Runs the server's blocking listening loop; stop joins it.
    std::thread listener;
    // The bound port while running, 0 otherwise.
    int port = 0;

    void dispatch(const httplib::Request& request, httplib::Response& response);
    SimReply route(const SimRequest& request);
};

// Picks the service by exact host match in a fixed order: gateway, item host, detail host (the
// same ItemPages with the flag set), either picture host, config host, then any store host.
// Anything else gets a 404 page.
SimReply SandboxMarket::Impl::route(const SimRequest& request) {
    if (request.host == catalog.gatewayHost()) {
        return gateway->handle(request);
    }
    if (request.host == catalog.itemHost()) {
        return items->handle(request, false);
    }
    if (request.host == catalog.detailHost()) {
        return items->handle(request, true);
    }
    if (request.host == catalog.taobaoPictureHost() || request.host == catalog.otherPictureHost()) {
        return pictures->handle(request);
    }
    if (request.host == catalog.configHost()) {
        return feed->handle(request);
    }
    if (const auto store = catalog.storeForHost(request.host)) {
        return stores->handle(*store, request);
    }
    return SimReply{404, "text/html",
                    "<html><body><h1>404 Not Found</h1><p>unknown host</p></body></html>\n"};
}

// Handles one request on a server thread. The fault decision is made before routing, the routed
// reply is built even when a fault will replace or drop it, and the log records what went on the
// wire.
void SandboxMarket::Impl::dispatch(const httplib::Request& request, httplib::Response& response) {
    // Null when the thread is not inside SandboxServer's own connection loop. Wire faults are then
    // not applied, and the log entry gets no connection fields.
    ConnectionStream* connection = SandboxServer::currentConnection();
    const auto arrived =
        connection != nullptr ? connection->requestArrival() : std::chrono::steady_clock::now();
    LoggedRequest entry;
    entry.time = std::chrono::system_clock::now();

    SimRequest sim;
    sim.method = request.method;
    sim.host = hostOf(request);
    sim.target = request.target;
    // Splits at the first '?': "/item.htm?id=7" gives path "/item.htm" and query "id=7". Without a
    // '?', substr(0, npos) keeps the whole target and the query is empty.
    const std::size_t question = sim.target.find('?');
    sim.path = sim.target.substr(0, question);
    sim.query = question == std::string::npos ? "" : sim.target.substr(question + 1);
    sim.body = request.body;

    // Gateway requests carry a fresh time stamp and signature each time;
    // they are told apart by item and key.
    std::string faultKey = sim.query;
    // For num_iid=5&app_key=k the key is "5|k"; a missing parameter becomes an empty part, so such
    // a request still gets a stable key.
    if (sim.host == catalog.gatewayHost()) {
        const QueryText query(sim.query, true);
        faultKey = query.value("num_iid").value_or("") + "|" + query.value("app_key").value_or("");
    }
    const FaultDecision decision = faults->decide(sim.host, sim.path, faultKey);
    std::optional<FaultKind> fault = decision.fault;
    int delayMs = decision.delayMs;
    // requestsBegun is 1 for the first request on a connection, since the server loop calls
    // beginRequest before the handler. A kept-alive connection therefore pays the connect latency
    // once.
    if (connection != nullptr && connection->requestsBegun() == 1) {
        delayMs += config.connectLatencyMs;
    }
    // Routing happens even when a fault follows, so the services still receive every call.
    SimReply reply = route(sim);
    if (fault == FaultKind::ServerError) {
        reply = SimReply{500, "text/html", std::string(kServerErrorPage)};
    } else if (fault == FaultKind::Garbage) {
        // Seeded from the market seed, the host and the full target, so the same request under the
        // same seed always gets the same bytes. The length is 64 plus random.below(2000); the
        // routed reply's content type is kept and the status forced to 200.
        SeedRandom random(config.seed, SeedTag::Garbage,
                          {SeedRandom::textKey(sim.host), SeedRandom::textKey(sim.target)});
        std::string bytes(64 + random.below(2000), '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random.next() & 0xFF);
        }
        reply.status = 200;
        reply.body = std::move(bytes);
    }
    // The delay counts from the request's arrival on this machine, as a
    // network's would: neither the market's wait for a thread to read it nor
    // the time spent making the answer is charged to the client on top.
    if (delayMs > 0 && !stop.waitUntil(arrived + std::chrono::milliseconds(delayMs))) {
        fault = FaultKind::Close; // stopping: nobody waits for the answer any more
    }
    // What the log records: the reply status, or 0 when the connection is closed or held without
    // an answer.
    int statusSent = reply.status;
    // Wire faults need the connection stream. Without one they are skipped, but the log still
    // names the fault and keeps the reply status.
    if (connection != nullptr && fault) {
        switch (*fault) {
        case FaultKind::Close:
            connection->setMode(ConnectionMode::Close);
            statusSent = 0;
            break;
        case FaultKind::Hang:
            connection->setMode(ConnectionMode::Hang);
            statusSent = 0;
            break;
        case FaultKind::Truncate:
            // Half the body, rounded down: a 1001-byte body is cut after 500 bytes.
            connection->setMode(ConnectionMode::Truncate, reply.body.size() / 2);
            break;
        case FaultKind::Trickle:
            connection->setMode(ConnectionMode::Trickle);
            break;
        // ServerError and Garbage already changed the reply above and need no connection mode.
        default:
            break;
        }
    }

    response.status = reply.status;
    response.set_header("Server", "Tengine");
    response.set_header("Content-Type", reply.contentType);
    response.body = std::move(reply.body);

    // The request's strings move into the entry only now, because route and the fault code read
    // them until this point.
    entry.host = std::move(sim.host);
    entry.method = std::move(sim.method);
    entry.path = std::move(sim.path);
    entry.query = std::move(sim.query);
    entry.target = std::move(sim.target);
    entry.headers.assign(request.headers.begin(), request.headers.end());
    entry.status = statusSent;
    if (connection != nullptr) {
        entry.connection = connection->number();
        // The 1-based position of this request on its connection.
        entry.onConnection = connection->requestsBegun();
    }
    if (fault) {
        entry.fault = FaultPlan::kindName(*fault);
    }
    log->add(std::move(entry));
}

// Creates only the Impl. Until start, the catalog and config are defaults and the service pointers
// are null.
SandboxMarket::SandboxMarket() : m_impl(std::make_unique<Impl>()) {}

// Stopping first joins the listener, so no handler is still using Impl when it is freed.
SandboxMarket::~SandboxMarket() {
    stop();
}

// Refuses when a server already exists. Otherwise it rebuilds the config, catalog, log (dropping
// the previous run's entries), fault plan and services, then binds and starts listening. error is
// written only on failure and may be null.
bool SandboxMarket::start(const MarketConfig& config, int port, std::string* error) {
    const auto fail = [error](std::string reason) {
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return false;
    };
    Impl& m = *m_impl;
    if (m.server) {
        return fail("the sandbox market is already running");
    }
    m.config = config;
    m.catalog = Catalog(config);
    m.log = std::make_unique<RequestLog>(config.logCapacity);
    m.faults = std::make_unique<FaultPlan>(config.seed, config.faults, config.latencyMs);
    m.gateway = std::make_unique<GatewayService>(m.catalog, config.credentials);
    m.stores = std::make_unique<StorePages>(m.catalog, config.listPagePaddingBytes);
    m.items = std::make_unique<ItemPages>(m.catalog);
    m.pictures = std::make_unique<PictureHost>(m.catalog);
    m.feed = std::make_unique<CredentialFeed>(config.credentials, config.credentialListBody);
    // Without clearing the flag after an earlier stop, every wait would end at once and the
    // connection loop would not run.
    m.stop.reset();

    StreamTimings timings;
    timings.trickleChunkBytes = config.faults.trickleChunkBytes;
    timings.trickleDelayMs = config.faults.trickleDelayMs;
    auto server = std::make_unique<SandboxServer>(
        m.stop, timings, std::chrono::milliseconds(config.faults.hangCapMs), config.threads,
        *m.log);
    server->setKeepAlive(std::chrono::milliseconds(config.idleTimeoutMs),
                         config.requestsPerConnection);
    // Regular handlers rather than a pre-routing one: the library reads a
    // request's body only on the way to them.
    const auto handler = [impl = m_impl.get()](const httplib::Request& request,
                                               httplib::Response& response) {
        impl->dispatch(request, response);
    };
    // "[\s\S]*" matches any path, newlines included, so every target of these five methods reaches
    // dispatch; other methods have no handler.
    const std::string any = R"([\s\S]*)";
    server->Get(any, handler);
    server->Post(any, handler);
    server->Put(any, handler);
    server->Delete(any, handler);
    server->Options(any, handler);

    // With port 0 the library picks a free port and returns it, or a negative value on failure. A
    // failed bind to a given port becomes -1, so the single check below covers both.
    int bound = port;
    if (port == 0) {
        bound = server->bind_to_any_port("127.0.0.1");
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        bound = -1;
    }
    if (bound <= 0) {
        return fail("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    // The socket already listens after the bind; calling listen again only changes its queue
    // length.
    server->widenBacklog(512);

    SandboxServer* raw = server.get();
    // listen_after_bind blocks until server->stop(), so it needs its own thread.
    m.listener = std::thread([raw] { raw->listen_after_bind(); });
    // stop() must not come before the listening loop is up: it would miss it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every millisecond for at most 10 seconds.
    while (!raw->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stored before the check so that stop() below, which returns early when there is no server,
    // can tear down a half-started server and join its thread.
    m.server = std::move(server);
    m.port = bound;
    if (!raw->is_running()) {
        stop();
        return fail("the server loop did not start");
    }
    return true;
}

// Does nothing when not running. The order matters: raising the flag ends latency, trickle and
// idle waits, releasing held connections frees the threads of hung ones, and only then is the
// library loop stopped and the listener joined.
void SandboxMarket::stop() {
    Impl& m = *m_impl;
    if (!m.server) {
        return;
    }
    m.stop.raise();
    m.server->releaseHeld();
    m.server->stop();
    if (m.listener.joinable()) {
        m.listener.join();
    }
    m.server.reset();
    // 0 again marks the market as stopped for port().
    m.port = 0;
}

bool SandboxMarket::running() const {
    return m_impl->server != nullptr;
}

int SandboxMarket::port() const {
    return m_impl->port;
}

std::string SandboxMarket::endpointsIni() const {
    const Catalog& c = m_impl->catalog;
    return "[ENDPOINTS]\ngateway=" + c.gatewayHost() + "\nitem_host=" + c.itemHost() +
           "\ndetail_host=" + c.detailHost() + "\nconfig=http://" + c.configHost() +
           "\n\n[CONNECT_TO]\n; every sandbox host is served on this one loopback "
           "port\n*=127.0.0.1:" +
           std::to_string(m_impl->port) + "\n";
}

// Same data as endpointsIni: one rule sends any host on port 80 to the loopback port.
net::Endpoints SandboxMarket::endpoints() const {
    const Catalog& c = m_impl->catalog;
    net::Endpoints endpoints;
    endpoints.gateway = c.gatewayHost();
    endpoints.itemHost = c.itemHost();
    endpoints.detailHost = c.detailHost();
    endpoints.configBase = "http://" + c.configHost();
    endpoints.connectTo.push_back(net::ConnectRule{"*", 80, "127.0.0.1", m_impl->port});
    return endpoints;
}

std::vector<LoggedRequest> SandboxMarket::requestLog() const {
    return m_impl->log->entries();
}

std::uint64_t SandboxMarket::requestCount() const {
    return m_impl->log->total();
}

std::uint64_t SandboxMarket::connectionCount() const {
    return m_impl->log->connectionCount();
}

void SandboxMarket::clearRequestLog() {
    m_impl->log->clear();
}

const Catalog& SandboxMarket::catalog() const {
    return m_impl->catalog;
}

const MarketConfig& SandboxMarket::config() const {
    return m_impl->config;
}

// 0 before the first start, when no gateway exists yet. After stop, the last run's gateway still
// answers.
int SandboxMarket::callCount(std::string_view appKey) const {
    return m_impl->gateway ? m_impl->gateway->callCount(appKey) : 0;
}

} // namespace quillon::sim
