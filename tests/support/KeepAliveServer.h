#pragma once

// A loopback HTTP/1.1 server for tests of kept-alive connections: it keeps
// each connection open between answers and ends it in the way a test asks,
// including the ways real servers get it wrong. Each connection has a thread
// of its own. Every answer's body names the request it answers ("answer " +
// target), so a client that reads one request's answer for another shows.
// The destructor stops it and joins.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LoopbackListener.h"

namespace quillon::support {

// How the server treats its connections. Counts are per connection unless
// said otherwise.
struct KeepAlivePolicy {
    // Closes without a word after this many answers; 0 never.
    int closeAfter = 0;
    // Closes a connection that waited this long for its next request; 0 never.
    int idleCloseMs = 0;
    // After each answer, closes with this chance (seeded).
    double closeChance = 0.0;
    unsigned seed = 1;
    // A request arriving on a connection that already answered this many is
    // met with a close and no answer (its body unread), as when a server
    // drops an idle connection just as the request comes in; 0 never.
    int dropRequestAfter = 0;
    // The server-wide n-th request (from 1) gets its headers and half its
    // body, then the connection is closed; 0 never.
    int cutRequest = 0;
    // Requests after this many answers on a connection are read and never
    // answered; 0 never.
    int silentAfter = 0;
    // Requests after this many answers on a connection get bytes that are no
    // HTTP answer; 0 never.
    int garbageAfter = 0;
    // After each answer, a second one nobody asked for, this long after it
    // (milliseconds); -1 never.
    int strayAnswerMs = -1;
    // Every answer says "Connection: close", but the socket stays open.
    bool closeHeaderKeepOpen = false;
};

class KeepAliveServer {
  public:
    explicit KeepAliveServer(KeepAlivePolicy policy) : m_policy(policy), m_random(policy.seed) {
        m_listener = listenOnLoopback(64, m_port, "keep-alive server");
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    KeepAliveServer(const KeepAliveServer&) = delete;
    KeepAliveServer& operator=(const KeepAliveServer&) = delete;

    ~KeepAliveServer() {
        m_stop = true;
        m_acceptor.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        ::close(m_listener);
    }

    int port() const { return m_port; }

    std::string url(std::string_view path = "/") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
    }

    // The body every complete answer to `target` carries.
    static std::string answerFor(std::string_view target) {
        return "answer " + std::string(target);
    }

    int connections() const { return m_connections; }

    // Request targets in the order they arrived, answered or not.
    std::vector<std::string> targets() const {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }

  private:
    // Waits up to 20 ms for `fd` to be readable; false on stop or time-out.
    bool readable(int fd, int ms = 20) const {
        pollfd entry{fd, POLLIN, 0};
        return !m_stop && ::poll(&entry, 1, ms) > 0;
    }

    void acceptLoop() {
        while (!m_stop) {
            if (!readable(m_listener)) {
                continue;
            }
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            ++m_connections;
            std::lock_guard lock(m_mutex);
            m_threads.emplace_back([this, fd] { serve(fd); });
        }
    }

    static bool sendAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Reads one request head; "" when the peer closed, the wait ran out or
    // the server stops. `bodyBytes` is its Content-Length.
    std::string readHead(int fd, std::string& pending, std::size_t& bodyBytes) {
        const auto idleSince = std::chrono::steady_clock::now();
        while (true) {
            const auto end = pending.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::string head = pending.substr(0, end + 4);
                pending.erase(0, end + 4);
                const auto at = head.find("Content-Length: ");
                bodyBytes =
                    at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 16, nullptr, 10);
                return head;
            }
            if (m_stop || (m_policy.idleCloseMs > 0 && pending.empty() &&
                           std::chrono::steady_clock::now() - idleSince >=
                               std::chrono::milliseconds(m_policy.idleCloseMs))) {
                return {};
            }
            if (!receive(fd, pending)) {
                return {};
            }
        }
    }

    // Reads and drops a request body; false when the peer closed first.
    bool skipBody(int fd, std::string& pending, std::size_t bodyBytes) {
        while (pending.size() < bodyBytes) {
            if (m_stop) {
                return false;
            }
            bodyBytes -= pending.size();
            pending.clear();
            if (!receive(fd, pending)) {
                return false;
            }
        }
        pending.erase(0, bodyBytes);
        return true;
    }

    // Appends what arrives within 5 ms; false when the peer closed.
    bool receive(int fd, std::string& pending) {
        if (!readable(fd, 5)) {
            return true;
        }
        char buffer[65536];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    bool chance() {
        std::lock_guard lock(m_mutex);
        return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < m_policy.closeChance;
    }

    // Holds the connection open, unanswered, until the server stops.
    void holdUntilStop(int fd) {
        while (!m_stop) {
            char buffer[4096];
            if (readable(fd) && ::recv(fd, buffer, sizeof buffer, 0) <= 0) {
                break;
            }
        }
    }

    void serve(int fd) {
        std::string pending;
        int answered = 0;
        while (!m_stop) {
            std::size_t bodyBytes = 0;
            const std::string head = readHead(fd, pending, bodyBytes);
            if (head.empty()) {
                break;
            }
            const auto space = head.find(' ');
            const std::string target =
                head.substr(space + 1, head.find(' ', space + 1) - space - 1);
            int number = 0;
            {
                std::lock_guard lock(m_mutex);
                m_targets.push_back(target);
                number = static_cast<int>(m_targets.size());
            }
            // Closed with the body unread: the peer's sending ends in a reset.
            if (m_policy.dropRequestAfter > 0 && answered >= m_policy.dropRequestAfter) {
                break;
            }
            if (!skipBody(fd, pending, bodyBytes)) {
                break;
            }
            if (m_policy.silentAfter > 0 && answered >= m_policy.silentAfter) {
                holdUntilStop(fd);
                break;
            }
            if (m_policy.garbageAfter > 0 && answered >= m_policy.garbageAfter) {
                sendAll(fd, "\x16\x03\x01 not an answer at all\r\n\r\n");
                holdUntilStop(fd);
                break;
            }
            const std::string body = answerFor(target);
            std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n";
            if (m_policy.closeHeaderKeepOpen) {
                answer += "Connection: close\r\n";
            }
            answer += "\r\n";
            if (number == m_policy.cutRequest) {
                sendAll(fd, answer + body.substr(0, body.size() / 2));
                break;
            }
            if (!sendAll(fd, answer + body)) {
                break;
            }
            ++answered;
            if (m_policy.strayAnswerMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(m_policy.strayAnswerMs));
                const std::string stray = answerFor("/earlier");
                sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(stray.size()) +
                                "\r\n\r\n" + stray);
            }
            if (m_policy.closeHeaderKeepOpen) {
                holdUntilStop(fd);
                break;
            }
            if ((m_policy.closeAfter > 0 && answered >= m_policy.closeAfter) ||
                (m_policy.closeChance > 0 && chance())) {
                break;
            }
        }
        ::close(fd);
    }

    KeepAlivePolicy m_policy;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::mt19937 m_random;
    std::vector<std::string> m_targets;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace quillon::support
