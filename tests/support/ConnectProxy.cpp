/*
 * Runs the CONNECT-only proxy on worker threads. The constructor binds a loopback socket, lets the
 * system choose its port, listens and starts `acceptLoop`. `acceptLoop` starts one thread per
 * client; each thread runs `serve` and then closes the client. `serve` answers 405, 403, 407 or
 * 502, or it records the target and relays bytes. Every wait polls in `kPollMs` steps and ends
 * once `stopping_` is set, so the destructor can join all threads. `mutex_` guards `tunnelled_`
 * and the growth of `threads_`.
 */
#include "support/ConnectProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace zs::test {
namespace {

// How often a waiting thread looks whether the proxy is being stopped.
constexpr int kPollMs = 100;

// Encodes three input bytes into four digits and pads a short last group with '='. For example,
// "ab" has n=2 and value 0x616200, which gives digits 24, 22 and 8 and then '=', so "YWI=".
std::string Base64(const std::string& text) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, text.size() - i);
        unsigned value = 0;
        for (std::size_t k = 0; k < 3; ++k)
            value = value << 8 | (k < n ? static_cast<unsigned char>(text[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kDigits[(value >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// Binds with port 0, so the system picks a free loopback port. `getsockname` reads that port back
// into `port`. On failure the socket is closed before the throw.
int BoundSocket(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(fd);
        throw std::runtime_error("bind");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Returns true as soon as `fd` is readable. Returns false on a poll error or once `stopping` is
// set, which is seen within `kPollMs`.
bool WaitReadable(int fd, const std::atomic<bool>& stopping) {
    pollfd p{fd, POLLIN, 0};
    while (!stopping) {
        const int n = poll(&p, 1, kPollMs);
        if (n > 0)
            return true;
        if (n < 0)
            return false;
    }
    return false;
}

// Loops because `send` may write only part of the data. `MSG_NOSIGNAL` makes a closed peer return
// an error instead of raising SIGPIPE.
bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SendAll(int fd, const std::string& text) {
    return SendAll(fd, text.data(), text.size());
}

// The request head up to the blank line; empty when the client went away first.
std::string ReadHead(int fd, const std::atomic<bool>& stopping) {
    std::string head;
    char c = 0;
    // Reads one byte at a time, so nothing past the blank line is consumed and the tunnelled bytes
    // stay in the socket for `Relay`. At 16384 bytes it stops without a blank line.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        if (!WaitReadable(fd, stopping) || recv(fd, &c, 1, 0) != 1)
            return {};
        head += c;
    }
    return head;
}

int ConnectTo(const std::string& target) {
    // Only the port after the last colon is used; the host part is ignored.
    const std::size_t colon = target.rfind(':');
    if (colon == std::string::npos)
        return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(target.substr(colon + 1))));
    // The stand-in listens on the loopback only; a name is taken to mean it too.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Copies whatever either side sends to the other side. It ends on stop, a poll error, a close
// (recv returns 0, which POLLHUP leads to) or a failed send.
void Relay(int a, int b, const std::atomic<bool>& stopping) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char buffer[16384];
    while (!stopping) {
        if (poll(p, 2, kPollMs) < 0)
            return;
        for (int i = 0; i < 2; ++i) {
            if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            const ssize_t n = recv(p[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0 || !SendAll(p[1 - i].fd, buffer, static_cast<std::size_t>(n)))
                return;
        }
    }
}

}  // namespace

ConnectProxy::ConnectProxy(Mode mode, std::string credentials)
    : mode_(mode),
      authorization_(credentials.empty() ? std::string() : "Basic " + Base64(credentials)) {
    listener_ = BoundSocket(port_);
    if (listen(listener_, 16) != 0) {
        close(listener_);
        throw std::runtime_error("listen");
    }
    acceptor_ = std::thread([this] { acceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
    // The acceptor is joined first, so `threads_` no longer grows while the client threads are
    // joined.
    stopping_ = true;
    acceptor_.join();
    for (std::thread& thread : threads_)
        thread.join();
    close(listener_);
}

std::string ConnectProxy::url(const std::string& userInfo) const {
    return "http://" + (userInfo.empty() ? "" : userInfo + "@") +
           "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> ConnectProxy::tunnelled() const {
    const std::lock_guard lock(mutex_);
    return tunnelled_;
}

// The socket is bound but never listens, so connections to the port are refused.
int ConnectProxy::UnusedPort(int& socket) {
    int port = 0;
    socket = BoundSocket(port);
    return port;
}

void ConnectProxy::Close(int socket) {
    close(socket);
}

void ConnectProxy::acceptLoop() {
    while (WaitReadable(listener_, stopping_)) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const std::lock_guard lock(mutex_);
        threads_.emplace_back([this, client] {
            serve(client);
            close(client);
        });
    }
}

void ConnectProxy::serve(int client) {
    const std::string head = ReadHead(client, stopping_);
    // An empty head, meaning the client left or the proxy is stopping, also gets 405.
    if (!head.starts_with("CONNECT ")) {
        SendAll(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    // Counts refused and failed CONNECTs too.
    ++connects_;
    // For "CONNECT host:5443 HTTP/1.1", this takes "host:5443".
    const std::string target = head.substr(8, head.find(' ', 8) - 8);
    if (mode_ == Mode::Refuse) {
        SendAll(client, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    // The header must match exactly, including its name and the CRLF on both sides.
    if (mode_ == Mode::AskCredentials &&
        (authorization_.empty() ||
         head.find("\r\nProxy-Authorization: " + authorization_ + "\r\n") == std::string::npos)) {
        SendAll(client,
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                "realm=\"Firma\"\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    const int upstream = ConnectTo(target);
    if (upstream < 0) {
        SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    {
        // A target is recorded only after the upstream connection succeeded.
        const std::lock_guard lock(mutex_);
        tunnelled_.push_back(target);
    }
    if (SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n"))
        Relay(client, upstream, stopping_);
    // The client socket is closed by the thread started in `acceptLoop`.
    close(upstream);
}

}  // namespace zs::test
