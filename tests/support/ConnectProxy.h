#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zs::test {

/// A small HTTP proxy on 127.0.0.1 that knows only CONNECT, as a company proxy does for https:
/// it tunnels the bytes both ways, refuses with 403, or asks for credentials with 407 until a
/// request carries the expected ones. It runs on threads of the test, so it ends with the
/// object and never outlives the test.
class ConnectProxy {
  public:
    enum class Mode { Tunnel, Refuse, AskCredentials };

    /// `credentials` ("user:password"): what AskCredentials accepts; empty: nothing.
    explicit ConnectProxy(Mode mode, std::string credentials = {});
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    int port() const { return port_; }
    /// "http://127.0.0.1:PORT", with "user:password@" when given.
    std::string url(const std::string& userInfo = {}) const;
    /// The targets ("host:port") of the CONNECT requests it tunnelled.
    std::vector<std::string> tunnelled() const;
    /// How many CONNECT requests it answered in all.
    int connects() const { return connects_; }

    /// A port on 127.0.0.1 where nothing listens (the socket is bound, so no other test takes
    /// it, but accepts nothing): a proxy that is down. The socket stays open until `Close`.
    static int UnusedPort(int& socket);
    static void Close(int socket);

  private:
    void acceptLoop();
    void serve(int client);

    Mode mode_;
    std::string authorization_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connects_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> tunnelled_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace zs::test
