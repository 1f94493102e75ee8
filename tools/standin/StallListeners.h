#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace standin {

/// Two listening sockets on 127.0.0.1 where a client's connection stalls, for its time-outs:
/// on the first the TCP connection never completes (its accept queue is kept full and nothing
/// is accepted), on the second it completes but the TLS handshake gets no answer (connections
/// are accepted and held without a byte read or written). Their ports go to DIR/stall-tcp-port
/// and DIR/stall-tls-port. Throws std::runtime_error when a socket cannot be set up.
class StallListeners {
  public:
    explicit StallListeners(const std::string& dir);
    ~StallListeners();
    StallListeners(const StallListeners&) = delete;
    StallListeners& operator=(const StallListeners&) = delete;

  private:
    void acceptAndHold();

    int tcpListener_ = -1;
    std::vector<int> queued_;  ///< our own connections that fill the accept queue
    int tlsListener_ = -1;
    std::vector<int> held_;  ///< accepted connections, never answered
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
};

}  // namespace standin
