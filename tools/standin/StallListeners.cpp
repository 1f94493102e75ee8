#include "StallListeners.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace standin {
namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

[[noreturn]] void Fail(const std::string& step) {
    throw std::runtime_error("stall listener: " + step + ": " + std::strerror(errno));
}

// A socket listening on a free loopback port with the given backlog; its port in `port`.
int Listen(int backlog, int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        Fail("socket");
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(fd);
        Fail("listen");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Connects without blocking; true when the connection completed within `ms`.
bool ConnectWithin(int fd, int port, int ms) {
    const sockaddr_in address = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS)
        Fail("connect");
    pollfd p{fd, POLLOUT, 0};
    return poll(&p, 1, ms) == 1;
}

void WritePort(const std::string& path, int port) {
    std::ofstream out(path + ".tmp", std::ios::trunc);
    out << port << "\n";
    out.close();
    if (!out || std::rename((path + ".tmp").c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace

StallListeners::StallListeners(const std::string& dir) {
    // Backlog 0: the kernel queues one connection and then drops further SYNs while nobody
    // accepts, so a client's connect waits until its own time-out. The queue is filled with
    // connections of our own until one of them no longer completes.
    int tcpPort = 0;
    tcpListener_ = Listen(0, tcpPort);
    for (int i = 0; i < 8; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            Fail("socket");
        queued_.push_back(fd);
        if (!ConnectWithin(fd, tcpPort, 300))
            break;
        if (i == 7)
            throw std::runtime_error("stall listener: the accept queue does not fill up");
    }
    int tlsPort = 0;
    tlsListener_ = Listen(16, tlsPort);
    WritePort(dir + "/stall-tcp-port", tcpPort);
    WritePort(dir + "/stall-tls-port", tlsPort);
    // Connections that arrive before it runs wait in the backlog.
    acceptor_ = std::thread([this] { acceptAndHold(); });
}

StallListeners::~StallListeners() {
    stopping_ = true;
    // Wakes the acceptor from accept().
    shutdown(tlsListener_, SHUT_RDWR);
    acceptor_.join();
    for (const int fd : held_)
        close(fd);
    for (const int fd : queued_)
        close(fd);
    close(tlsListener_);
    close(tcpListener_);
}

void StallListeners::acceptAndHold() {
    while (!stopping_) {
        const int fd = accept4(tlsListener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        held_.push_back(fd);
    }
}

}  // namespace standin
