#pragma once

// A TCP socket on 127.0.0.1 with a port the system picks, for tests that need a peer which refuses,
// or accepts and then stays silent. Header-only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace lumora::testing {

class LoopbackSocket {
public:
    // `backlog` 0: bound only, so connections are refused. Otherwise listening: the kernel completes
    // up to `backlog` connections that nobody accepts, reads or answers.
    explicit LoopbackSocket(int backlog) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (backlog > 0) {
            ::listen(fd_, backlog);
        }
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackSocket() { ::close(fd_); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int port() const { return port_; }

    // Waits until a client's connection has been completed (and left unaccepted), at most `bound`.
    bool waitForConnection(std::chrono::milliseconds bound) const {
        pollfd pending{fd_, POLLIN, 0};
        return ::poll(&pending, 1, static_cast<int>(bound.count())) == 1 && (pending.revents & POLLIN);
    }
    std::string httpsUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace lumora::testing
