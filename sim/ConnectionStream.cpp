/*
 * Wraps one connected socket as a byte stream whose reads and writes wait in 50 ms slices, so a
 * raised StopSignal ends them promptly. Reads are served from an internal buffer that recvmsg
 * refills, and each refill records when the bytes arrived, preferring the kernel's receive
 * timestamp. beginRequest resets the per-request state and decides the next request's arrival
 * time. What write does depends on the mode given to setMode: Normal output is held in m_pending
 * until it reaches 64 KiB or flush() is called, while Truncate, Trickle, Close and Hang cut, slow
 * or drop what the peer receives.
 */
#include "ConnectionStream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include <algorithm>

namespace quillon::sim {

namespace {

// Waits are sliced so that a stop is noticed within this long.
constexpr int kSliceMs = 50;

// Writes the IPv4 or IPv6 address as text and the port in host order; for any other family ip
// becomes empty and port is left unchanged.
void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

} // namespace

// If SO_TIMESTAMP is unavailable or refused, no stamp arrives and receive() falls back to the
// current steady time.
ConnectionStream::ConnectionStream(int socket, StopSignal& stop, StreamTimings timings)
    : m_socket(socket), m_stop(stop), m_timings(timings) {
#ifdef SO_TIMESTAMP
    // Microseconds are fine enough for delays counted in milliseconds.
    int on = 1;
    ::setsockopt(m_socket, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on);
#endif
}

void ConnectionStream::beginRequest() {
    ++m_requestsBegun;
    // Returning to Normal here keeps a mode chosen for one request from carrying into the next.
    setMode(ConnectionMode::Normal);
    // Bytes already read past the last request belong to this one.
    m_requestArrival = m_begin < m_end ? m_received : std::nullopt;
}

// Before any byte of the current request has been received, the present moment is returned.
std::chrono::steady_clock::time_point ConnectionStream::requestArrival() const {
    return m_requestArrival.value_or(std::chrono::steady_clock::now());
}

// Overwrites the whole buffer, so it may only run once earlier bytes are consumed; read() calls it
// only when m_begin equals m_end. Returns recvmsg's result: 0 on orderly close and negative on
// error, with EINTR retried.
ssize_t ConnectionStream::receive() {
    iovec piece{m_buffer.data(), m_buffer.size()};
    // Room for exactly one timeval control message, aligned so it can be read as a cmsghdr.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timeval))] = {};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    do {
        got = ::recvmsg(m_socket, &message, 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return got;
    }
    // A failed or empty read keeps the previous arrival time; only a successful one recomputes it.
    m_received.reset();
#ifdef SCM_TIMESTAMP
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part != nullptr;
         part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_TIMESTAMP) {
            continue;
        }
        timeval stamp{};
        std::memcpy(&stamp, CMSG_DATA(part), sizeof stamp);
        // The stamp is wall-clock time; its age carries over to the steady
        // clock. A wall clock set back or far forward meanwhile is ignored.
        using namespace std::chrono;
        const auto stamped = system_clock::time_point(duration_cast<system_clock::duration>(
            seconds(stamp.tv_sec) + microseconds(stamp.tv_usec)));
        const auto age = system_clock::now() - stamped;
        // A packet stamped 3 ms ago gives m_received = steady now minus 3 ms; a negative age or
        // one of 1 s or more is dropped, and the fallback below applies.
        if (age >= system_clock::duration::zero() && age < seconds(1)) {
            m_received = steady_clock::now() - duration_cast<steady_clock::duration>(age);
        }
    }
#endif
    if (!m_received) {
        m_received = std::chrono::steady_clock::now();
    }
    // Only the first batch of a request sets its arrival, so later batches do not move it.
    if (!m_requestArrival) {
        m_requestArrival = m_received;
    }
    return got;
}

void ConnectionStream::setMode(ConnectionMode mode, std::size_t bodyLimit) {
    m_mode = mode;
    m_bodyLimit = bodyLimit;
    m_bodySent = 0;
    m_headerMatch = 0;
    m_headerDone = false;
}

// Returns true as soon as the socket is ready, and false on timeout, a raised stop, or a poll
// error other than EINTR. With timeoutMs 120 the polls last 50, 50, then about 20 ms.
bool ConnectionStream::waitFor(short events, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_stop.raised()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // A timeoutMs of zero or less returns false without polling.
        if (left <= 0) {
            return false;
        }
        pollfd entry{m_socket, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
    return false;
}

bool ConnectionStream::waitForRequest(int timeoutMs) {
    return m_begin < m_end || waitFor(POLLIN, timeoutMs);
}

// Buffered bytes count as readable at once, without touching the socket.
bool ConnectionStream::is_readable() const {
    return m_begin < m_end || waitFor(POLLIN, m_timings.readTimeoutMs);
}

bool ConnectionStream::is_writable() const {
    return waitFor(POLLOUT, m_timings.writeTimeoutMs);
}

// Buffered bytes are copied first; only an empty buffer waits and refills. A timeout or stop
// returns -1, recvmsg's 0 passes through as end of stream, and one call never returns more than
// one receive() got.
ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (m_begin == m_end) {
        if (!waitFor(POLLIN, m_timings.readTimeoutMs)) {
            return -1;
        }
        const ssize_t got = receive();
        if (got <= 0) {
            return got;
        }
        m_begin = 0;
        m_end = static_cast<std::size_t>(got);
    }
    const std::size_t count = std::min(size, m_end - m_begin);
    std::memcpy(ptr, m_buffer.data() + m_begin, count);
    m_begin += count;
    return static_cast<ssize_t>(count);
}

// send may take only part of the bytes, so the loop runs until all are out; MSG_NOSIGNAL turns a
// closed peer into an error instead of SIGPIPE.
bool ConnectionStream::sendAll(const char* ptr, std::size_t size) {
    while (size > 0) {
        if (!waitFor(POLLOUT, m_timings.writeTimeoutMs)) {
            return false;
        }
        const ssize_t sent = ::send(m_socket, ptr, size, MSG_NOSIGNAL);
        if (sent < 0) {
            // EAGAIN goes back through waitFor rather than failing the send.
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        ptr += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    // Every mode that succeeds reports the full size, so the caller cannot tell which bytes were
    // dropped.
    const auto whole = static_cast<ssize_t>(size);
    switch (m_mode) {
    case ConnectionMode::Close:
    case ConnectionMode::Hang:
        return whole; // swallowed: the peer gets nothing
    case ConnectionMode::Truncate: {
        // Headers go out whole; the body only up to its limit.
        std::size_t pass = 0;
        // m_headerMatch carries across calls, so a blank line split between two writes is still
        // found; a mismatched '\r' restarts the match at 1, so "\r\r\n\r\n" still ends at the
        // right byte.
        while (!m_headerDone && pass < size) {
            const char c = ptr[pass++];
            const char expected = "\r\n\r\n"[m_headerMatch];
            m_headerMatch = c == expected ? m_headerMatch + 1 : (c == '\r' ? 1 : 0);
            m_headerDone = m_headerMatch == 4;
        }
        if (m_headerDone) {
            // With a limit of 100, 80 already sent and 50 body bytes offered, room is 20, so 20
            // bytes go out and 30 are dropped.
            const std::size_t room = m_bodyLimit - std::min(m_bodyLimit, m_bodySent);
            const std::size_t body = std::min(room, size - pass);
            m_bodySent += body;
            pass += body;
        }
        return sendAll(ptr, pass) ? whole : -1;
    }
    case ConnectionMode::Trickle: {
        // A chunk size below 1 is raised to 1, so the loop always advances.
        const auto chunk = static_cast<std::size_t>(std::max(1, m_timings.trickleChunkBytes));
        for (std::size_t at = 0; at < size; at += chunk) {
            // The pause comes between chunks, never before the first; when m_stop.waitFor returns
            // false, the write ends with -1.
            if (at > 0 && !m_stop.waitFor(std::chrono::milliseconds(m_timings.trickleDelayMs))) {
                return -1;
            }
            if (!sendAll(ptr + at, std::min(chunk, size - at))) {
                return -1;
            }
        }
        return whole;
    }
    case ConnectionMode::Normal:
        break;
    }
    // Smaller output waits in m_pending for flush() or for the total to reach 64 KiB.
    constexpr std::size_t kHeldBack = 64 * 1024;
    m_pending.append(ptr, size);
    if (m_pending.size() >= kHeldBack && !flush()) {
        return -1;
    }
    return whole;
}

bool ConnectionStream::flush() {
    const bool sent = sendAll(m_pending.data(), m_pending.size());
    // The pending bytes are cleared even when sending fails, so a later flush never resends them.
    m_pending.clear();
    return sent;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // When getpeername fails, ip and port keep whatever the caller passed in.
    if (::getpeername(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        addressOf(address, ip, port);
    }
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        addressOf(address, ip, port);
    }
}

} // namespace quillon::sim
