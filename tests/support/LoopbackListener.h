#pragma once

// A listening TCP socket on 127.0.0.1 with a port the system picks, for the
// raw test servers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon::support {

// The listening socket; its port goes to `port`. Throws, naming `server`,
// when it cannot listen.
inline int listenOnLoopback(int backlog, int& port, const std::string& server) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        throw std::runtime_error(server + ": cannot listen");
    }
    port = ntohs(address.sin_port);
    return listener;
}

} // namespace quillon::support
