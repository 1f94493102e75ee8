#pragma once

#include <mutex>
#include <string>

namespace httplib {
struct Request;
}

namespace standin {

/// Appends every request the stand-in receives to a JSON-lines file, one object per line:
/// method, path, query, version, headers (list of [name, value] pairs), body, tls (protocol
/// version), sni (server name the client sent, "" when none) and remotePort (the client's
/// port, which tells connections apart). Each line is on disk before the reply is sent.
class RequestLog {
  public:
    explicit RequestLog(std::string path);
    void record(const httplib::Request& request);

  private:
    std::string path_;
    std::mutex mutex_;
};

}  // namespace standin
