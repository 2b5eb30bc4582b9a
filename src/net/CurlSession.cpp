#include "net/CurlSession.h"

#include "net/Endpoints.h"
#include "text/GbkText.h"
#include "text/Markers.h"
#include "text/Trim.h"

#include <array>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quillon::net::detail {

namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 50ms;
constexpr long kMaxRedirects = 20;

void ensureGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The process-wide cookie store, guarded by libcurl's share locks.
class SharedCookies {
  public:
    // Never destroyed: a transfer on another thread may still use it while
    // the process exits.
    static SharedCookies& instance() {
        static SharedCookies* const shared = new SharedCookies;
        return *shared;
    }

    CURLSH* handle() const { return m_share; }

  private:
    SharedCookies() {
        ensureGlobalInit();
        m_share = curl_share_init();
        if (m_share != nullptr) {
            curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &SharedCookies::lock);
            curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &SharedCookies::unlock);
            curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
            curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        }
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<SharedCookies*>(self)->m_locks[static_cast<std::size_t>(data)].lock();
    }

    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<SharedCookies*>(self)->m_locks[static_cast<std::size_t>(data)].unlock();
    }

    CURLSH* m_share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_locks;
};

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Idle connections one thread keeps per host.
constexpr long kConnectionsPerThread = 8;

// One thread's kept-alive connections: a multi handle, whose cache holds
// them between calls, and the sockets under them. Only its thread uses it.
class ConnectionCache {
  public:
    ConnectionCache() : m_multi(curl_multi_init()) {
        if (m_multi) {
            curl_multi_setopt(m_multi.get(), CURLMOPT_MAXCONNECTS, kConnectionsPerThread);
        }
    }
    ~ConnectionCache() {
        // The connections close through closeSocket, which needs m_sockets.
        m_plainHandle.reset();
        m_sharedHandle.reset();
        m_multi.reset();
    }
    ConnectionCache(const ConnectionCache&) = delete;
    ConnectionCache& operator=(const ConnectionCache&) = delete;

    CURLM* multi() const { return m_multi.get(); }

    // A handle for one attempt with `cookies`, cleared of every earlier
    // setting. Setting up a handle costs as much again as a small transfer,
    // so the thread keeps one per cookie store that leaves nothing behind in
    // it: none, or the shared store (whose cookies live in the share).
    // Private stores get a new handle each time, so no cookie outlives its
    // transfer. nullptr when memory ran out.
    CURL* handleFor(CookieStore cookies, EasyHandle& own) {
        EasyHandle* kept = cookies == CookieStore::None     ? &m_plainHandle
                           : cookies == CookieStore::Shared ? &m_sharedHandle
                                                            : nullptr;
        if (kept == nullptr) {
            own.reset(curl_easy_init());
            return own.get();
        }
        if (*kept) {
            // curl_easy_reset forgets the list of cookie files without
            // freeing it; clearing it first keeps each call from leaking it.
            curl_easy_setopt(kept->get(), CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
            curl_easy_reset(kept->get());
        } else {
            kept->reset(curl_easy_init());
        }
        return kept->get();
    }

    // The calling thread's cache; nullptr while a call of this thread is
    // under way (a keepResponsive hook that fetches again), so that a
    // nested call never touches the transfer it interrupted.
    static ConnectionCache* claim() {
        thread_local ConnectionCache cache;
        if (cache.m_busy || !cache.m_multi) {
            return nullptr;
        }
        cache.m_busy = true;
        return &cache;
    }
    void release() { m_busy = false; }

    // An idle connection with bytes waiting was sent more than its answer
    // (or the start of a close); reusing it could hand those bytes to the
    // next request as its answer. Drained and shut down, it reads as closed,
    // so libcurl drops it instead of reusing it.
    void dropUnsafeIdle() {
        if (m_sockets.empty()) {
            return;
        }
        m_polls.clear();
        for (const curl_socket_t socket : m_sockets) {
            m_polls.push_back(pollfd{socket, POLLIN, 0});
        }
        if (::poll(m_polls.data(), m_polls.size(), 0) <= 0) {
            return;
        }
        for (const pollfd& entry : m_polls) {
            if (entry.revents == 0) {
                continue;
            }
            char sink[4096];
            while (::recv(entry.fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
            ::shutdown(entry.fd, SHUT_RDWR);
        }
    }

    void watch(CURL* easy) {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &ConnectionCache::openSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &ConnectionCache::closeSocket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    }

  private:
    static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* address) {
        const curl_socket_t socket =
            ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (socket != CURL_SOCKET_BAD) {
            static_cast<ConnectionCache*>(self)->m_sockets.push_back(socket);
        }
        return socket;
    }

    static int closeSocket(void* self, curl_socket_t socket) {
        auto& sockets = static_cast<ConnectionCache*>(self)->m_sockets;
        std::erase(sockets, socket);
        return ::close(socket);
    }

    MultiHandle m_multi;
    EasyHandle m_plainHandle;
    EasyHandle m_sharedHandle;
    std::vector<curl_socket_t> m_sockets;
    std::vector<pollfd> m_polls; // kept to spare an allocation per call
    bool m_busy = false;
};

// Lends the thread's cache for one call, or a cache of the call's own when
// the thread's is in use.
class CacheLease {
  public:
    CacheLease() : m_cache(ConnectionCache::claim()) {
        if (m_cache == nullptr) {
            m_own = std::make_unique<ConnectionCache>();
        }
    }
    ~CacheLease() {
        if (m_cache != nullptr) {
            m_cache->release();
        }
    }
    CacheLease(const CacheLease&) = delete;
    CacheLease& operator=(const CacheLease&) = delete;

    ConnectionCache& operator*() const { return m_cache != nullptr ? *m_cache : *m_own; }

  private:
    ConnectionCache* m_cache;
    std::unique_ptr<ConnectionCache> m_own;
};

// Appends to a list owned by `list`; false when memory ran out.
bool append(HeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) {
        return false;
    }
    (void)list.release();
    list.reset(grown);
    return true;
}

bool cancelled(const TransferRequest& request) {
    return request.cancel != nullptr && request.cancel->load(std::memory_order_relaxed);
}

// What the callbacks gather while the transfer runs.
struct Collector {
    explicit Collector(const TransferRequest& r) : request(r) {}

    const TransferRequest& request;
    std::string body;
    std::string headerBlock;
    bool headerOverflow = false;
    bool tooLarge = false;
    bool stopped = false;
    // Any byte of an answer seen: the request reached the server.
    bool answered = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& collector = *static_cast<Collector*>(user);
    const std::size_t length = size * count;
    collector.answered = true;
    if (cancelled(collector.request)) {
        collector.stopped = true;
        return 0;
    }
    if (collector.body.size() + length > collector.request.maxBodyBytes) {
        collector.tooLarge = true;
        return 0;
    }
    collector.body.append(data, length);
    return length;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& collector = *static_cast<Collector*>(user);
    const std::size_t length = size * count;
    collector.answered = true;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    // Each response of a redirect chain starts anew: only the last one counts.
    if (line.starts_with("HTTP/")) {
        collector.headerBlock.clear();
        collector.headerOverflow = false;
    }
    if (!collector.headerOverflow) {
        // The block has to fit the buffer with room for a closing zero byte.
        if (collector.headerBlock.size() + line.size() + 2 >= collector.request.maxHeaderBytes) {
            collector.headerOverflow = true;
            collector.headerBlock.clear();
        } else {
            collector.headerBlock.append(line);
            collector.headerBlock.append("\r\n");
        }
    }
    return length;
}

std::string bracketed(const std::string& address) {
    return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

// "HOST:PORT:ADDR:PORT" entries; libcurl takes the first that matches, so
// exact rules go before the catch-all one.
bool buildConnectTo(const Endpoints& endpoints, HeaderList& list) {
    const ConnectRule* wildcard = nullptr;
    for (const ConnectRule& rule : endpoints.connectTo) {
        if (rule.host == "*") {
            if (wildcard == nullptr) {
                wildcard = &rule;
            }
            continue;
        }
        if (!append(list, rule.host + ":" + std::to_string(rule.port) + ":" +
                              bracketed(rule.address) + ":" + std::to_string(rule.targetPort))) {
            return false;
        }
    }
    if (wildcard != nullptr) {
        return append(list, "::" + bracketed(wildcard->address) + ":" +
                                std::to_string(wildcard->targetPort));
    }
    return true;
}

class Options {
  public:
    explicit Options(CURL* easy) : m_easy(easy) {}

    template <typename Value> void set(CURLoption option, Value value) {
        if (m_code == CURLE_OK) {
            m_code = curl_easy_setopt(m_easy, option, value);
        }
    }

    bool ok() const { return m_code == CURLE_OK; }

  private:
    CURL* m_easy;
    CURLcode m_code = CURLE_OK;
};

void setMethod(Options& options, const TransferRequest& request) {
    const std::string upper = text::upperAscii(request.method);
    if (request.sendBody) {
        options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        options.set(CURLOPT_POSTFIELDS, request.body.c_str());
        if (!request.method.empty() && request.method != "POST") {
            options.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        return;
    }
    options.set(CURLOPT_HTTPGET, 1L);
    if (upper == "HEAD") {
        options.set(CURLOPT_NOBODY, 1L);
    }
    if (!request.method.empty() && request.method != "GET" && request.method != "HEAD") {
        options.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
}

bool setOptions(CURL* easy, const TransferRequest& request, const curl_slist* headers,
                const curl_slist* connectTo, Collector& collector) {
    Options options(easy);
    options.set(CURLOPT_NOSIGNAL, 1L);
    options.set(CURLOPT_URL, request.url.c_str());
    options.set(CURLOPT_PROTOCOLS_STR, request.protocols.c_str());
    options.set(CURLOPT_REDIR_PROTOCOLS_STR, request.protocols.c_str());
    options.set(CURLOPT_FOLLOWLOCATION, 1L);
    options.set(CURLOPT_MAXREDIRS, kMaxRedirects);
    // The target goes out as the caller wrote it: no dot-segment folding.
    options.set(CURLOPT_PATH_AS_IS, 1L);
    options.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (!request.userAgent.empty()) {
        options.set(CURLOPT_USERAGENT, request.userAgent.c_str());
    }
    options.set(CURLOPT_HTTPHEADER, headers);
    if (connectTo != nullptr) {
        options.set(CURLOPT_CONNECT_TO, connectTo);
    }
    setMethod(options, request);
    // An empty proxy also keeps libcurl from taking one from the environment.
    options.set(CURLOPT_PROXY, request.proxy.c_str());
    if (!request.proxy.empty() && !request.proxyUser.empty()) {
        options.set(CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
        options.set(CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
    }
    if (!request.userName.empty() || !request.password.empty()) {
        options.set(CURLOPT_USERNAME, request.userName.c_str());
        options.set(CURLOPT_PASSWORD, request.password.c_str());
    }
    if (request.cookies == CookieStore::Shared) {
        CURLSH* share = SharedCookies::instance().handle();
        if (share == nullptr) {
            return false;
        }
        options.set(CURLOPT_SHARE, share);
    }
    if (request.cookies != CookieStore::None) {
        options.set(CURLOPT_COOKIEFILE, ""); // switches the cookie engine on, reads no file
    }
    if (request.connectTimeout.count() > 0) {
        options.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    }
    if (request.stallSeconds > 0) {
        options.set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        options.set(CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
    }
    options.set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    options.set(CURLOPT_WRITEFUNCTION, &onBody);
    options.set(CURLOPT_WRITEDATA, &collector);
    options.set(CURLOPT_HEADERFUNCTION, &onHeader);
    options.set(CURLOPT_HEADERDATA, &collector);
    return options.ok();
}

// The reason a finished transfer failed.
FetchFailure reasonOf(CURLcode code, const Collector& collector, CURL* easy) {
    if (collector.stopped || cancelled(collector.request)) {
        return FetchFailure::Stopped;
    }
    if (collector.tooLarge) {
        return FetchFailure::TooLarge;
    }
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return FetchFailure::TimedOut;
    case CURLE_FILESIZE_EXCEEDED:
        return FetchFailure::TooLarge;
    case CURLE_PARTIAL_FILE:
        return FetchFailure::Incomplete;
    case CURLE_RECV_ERROR:
        return collector.answered ? FetchFailure::Incomplete : FetchFailure::ConnectionFailed;
    case CURLE_TOO_MANY_REDIRECTS:
        return FetchFailure::BadStatus;
    case CURLE_URL_MALFORMAT:
        return FetchFailure::InvalidRequest;
    case CURLE_UNSUPPORTED_PROTOCOL: {
        // Also what an answer without a status line (HTTP/0.9) gives.
        long sent = 0;
        curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &sent);
        return sent > 0 ? FetchFailure::Malformed : FetchFailure::InvalidRequest;
    }
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return FetchFailure::Malformed;
    default:
        return FetchFailure::ConnectionFailed;
    }
}

// True when the connection under a failed attempt was one kept from an
// earlier call and died before any byte of the answer: the server closed it
// while it lay idle, and the request never reached it.
bool diedOnReuse(CURLcode code, const Collector& collector, CURL* easy) {
    if (collector.answered || collector.stopped || collector.tooLarge) {
        return false;
    }
    if (code != CURLE_SEND_ERROR && code != CURLE_RECV_ERROR && code != CURLE_GOT_NOTHING) {
        return false;
    }
    long connects = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    return connects == 0;
}

struct Attempt {
    bool done = false;
    CURLcode code = CURLE_OK;
};

// Drives one transfer of `easy` on `multi` until it ends, the deadline
// passes (left to libcurl's own time-out) or the caller cancels.
Attempt drive(CURLM* multi, CURL* easy, const TransferRequest& request) {
    Attempt attempt;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        return attempt;
    }
    // Detaches the transfer on every way out; a transfer cut short takes its
    // connection with it.
    struct Attachment {
        CURLM* multi;
        CURL* easy;
        ~Attachment() { curl_multi_remove_handle(multi, easy); }
    } attachment{multi, easy};

    // The multi interface lets this thread look at the cancel flag and the
    // caller's hook between short polls, whatever the network does.
    auto lastNudge = std::chrono::steady_clock::now();
    int running = 1;
    while (true) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            return attempt;
        }
        if (running == 0) {
            break;
        }
        if (cancelled(request)) {
            return attempt;
        }
        if (request.keepResponsive) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastNudge >= kPollInterval) {
                request.keepResponsive();
                lastNudge = now;
            }
        }
        if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(kPollInterval.count()), nullptr) !=
            CURLM_OK) {
            return attempt;
        }
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            attempt.done = true;
            attempt.code = message->data.result;
        }
    }
    return attempt;
}

// A result that carries only why the call failed.
TransferResult failedWith(FetchFailure failure) {
    TransferResult result;
    result.failure = failure;
    return result;
}

// The end of an attempt that libcurl finished: the answer, or why there is
// none.
TransferResult resultOf(const Attempt& outcome, Collector& collector, CURL* easy) {
    TransferResult result;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    if (outcome.code != CURLE_OK || collector.tooLarge || collector.stopped) {
        result.failure = reasonOf(outcome.code, collector, easy);
        return result;
    }
    result.ok = true;
    result.failure = status >= 200 && status < 300 ? FetchFailure::None : FetchFailure::BadStatus;
    result.body = std::move(collector.body);
    result.headerBlock = std::move(collector.headerBlock);
    return result;
}

} // namespace

TransferResult perform(const TransferRequest& request) {
    // libcurl reads the address as a C string: a NUL byte would cut it short
    // and send another request than the one asked for.
    if (request.url.find('\0') != std::string::npos) {
        return failedWith(FetchFailure::InvalidRequest);
    }
    ensureGlobalInit();
    if (cancelled(request)) {
        return failedWith(FetchFailure::Stopped);
    }
    // The lists outlive the handles that point at them.
    HeaderList headers;
    for (const std::string& line : request.headers) {
        if (!append(headers, line)) {
            return failedWith(FetchFailure::InvalidRequest);
        }
    }
    HeaderList connectTo;
    if (request.endpoints != nullptr && !buildConnectTo(*request.endpoints, connectTo)) {
        return failedWith(FetchFailure::InvalidRequest);
    }
    const CacheLease cache;
    ConnectionCache& connections = *cache;
    if (connections.multi() == nullptr) {
        return failedWith(FetchFailure::ConnectionFailed);
    }
    connections.dropUnsafeIdle();

    const auto deadline = std::chrono::steady_clock::now() + request.totalTimeout;
    for (int attempt = 0;; ++attempt) {
        EasyHandle ownHandle;
        CURL* const easy = connections.handleFor(request.cookies, ownHandle);
        if (easy == nullptr) {
            return failedWith(FetchFailure::ConnectionFailed);
        }
        Collector collector(request);
        if (!setOptions(easy, request, headers.get(), connectTo.get(), collector)) {
            return failedWith(FetchFailure::InvalidRequest);
        }
        connections.watch(easy);
        if (request.totalTimeout.count() > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return failedWith(FetchFailure::TimedOut);
            }
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        }
        if (attempt > 0) {
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        }

        const Attempt outcome = drive(connections.multi(), easy, request);
        if (cancelled(request)) {
            return failedWith(FetchFailure::Stopped);
        }
        if (!outcome.done) {
            return failedWith(FetchFailure::ConnectionFailed);
        }
        if (attempt == 0 && diedOnReuse(outcome.code, collector, easy)) {
            continue;
        }
        return resultOf(outcome, collector, easy);
    }
}

FetchResult toFetchResult(TransferResult&& result) {
    FetchResult out;
    out.failure = result.failure;
    out.status = result.status;
    if (result.ok) {
        out.body = std::move(result.body);
    }
    return out;
}

void clearSharedCookieStore() {
    CURLSH* share = SharedCookies::instance().handle();
    EasyHandle easy(curl_easy_init());
    if (share == nullptr || !easy) {
        return;
    }
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, share);
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

void collectCookies(std::string_view headerBlock, std::string_view presence,
                    std::string& collected) {
    if (!text::containsText(headerBlock, presence)) {
        return;
    }
    std::size_t start = 0;
    while (start < headerBlock.size()) {
        auto end = headerBlock.find("\r\n", start);
        if (end == std::string_view::npos) {
            end = headerBlock.size();
        }
        const std::string_view line = headerBlock.substr(start, end - start);
        start = end + 2;
        if (line.find("Set-Cookie") == std::string_view::npos ||
            text::textBetween(line, "=", ";").empty()) {
            continue;
        }
        if (!collected.empty()) {
            collected += "; ";
        }
        collected += text::trim(text::textBetween(line, "Set-Cookie:", ";"));
    }
}

} // namespace quillon::net::detail
