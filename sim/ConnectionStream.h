#pragma once

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "StopSignal.h"

namespace quillon::sim {

// How the answer being written leaves its connection.
enum class ConnectionMode {
    Normal,
    Close,    // nothing is sent; the connection is closed
    Hang,     // nothing is sent; the connection is held open
    Truncate, // the headers and `bodyLimit` body bytes, then the connection is closed
    Trickle,  // everything, in small chunks with pauses
};

struct StreamTimings {
    int readTimeoutMs = 5000;
    int writeTimeoutMs = 5000;
    int trickleChunkBytes = 64;
    int trickleDelayMs = 20;
};

// The server side of one accepted connection, as cpp-httplib reads and
// writes it, with the faults that act on the bytes on the wire. Every wait
// is cut short by the stop signal. Used by one server thread at a time.
class ConnectionStream final : public httplib::Stream {
  public:
    ConnectionStream(int socket, StopSignal& stop, StreamTimings timings);

    // Back to Normal for the next request on the connection.
    void beginRequest();

    // When the current request's first bytes reached this machine, as the
    // kernel stamped them: the moment a network's latency counts from, before
    // any wait of the market's own for a thread to read them. Now, when
    // nothing of the request has been read or the kernel gives no stamp.
    std::chrono::steady_clock::time_point requestArrival() const;

    // Which connection this is (from 1 since the market's start), and how
    // many requests it has begun, the current one included.
    void setNumber(std::uint64_t number) { m_number = number; }
    std::uint64_t number() const { return m_number; }
    int requestsBegun() const { return m_requestsBegun; }
    void setMode(ConnectionMode mode, std::size_t bodyLimit = 0);
    ConnectionMode mode() const { return m_mode; }

    // Waits until a request (or the peer's close) can be read.
    bool waitForRequest(int timeoutMs);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    // Sends what write() held back: an answer leaves in one piece, headers
    // and body together, as a real server's small answers do.
    bool flush();
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_socket; }

  private:
    bool waitFor(short events, int timeoutMs) const;
    bool sendAll(const char* ptr, std::size_t size);
    ssize_t receive();

    int m_socket;
    StopSignal& m_stop;
    StreamTimings m_timings;
    std::uint64_t m_number = 0;
    int m_requestsBegun = 0;
    ConnectionMode m_mode = ConnectionMode::Normal;
    std::size_t m_bodyLimit = 0;
    std::size_t m_bodySent = 0;
    int m_headerMatch = 0; // bytes of "\r\n\r\n" seen at the end of what was written
    bool m_headerDone = false;
    std::array<char, 4096> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    // When the buffer's bytes arrived, and the current request's first ones;
    // unset when unknown.
    std::optional<std::chrono::steady_clock::time_point> m_received;
    std::optional<std::chrono::steady_clock::time_point> m_requestArrival;
    std::string m_pending;
};

} // namespace quillon::sim
