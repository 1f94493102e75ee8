#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace standin {

/// An answer before the reply rules dress or replace it.
struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "text/html; charset=UTF-8";
};

/// The service side of the three endpoints: checks the firm id and the password digest,
/// serves the recorded times of the scenario until they are deleted, and keeps the last
/// accepted upload document.
class Service {
  public:
    /// `password` is UTF-8; the service compares digests of its Windows-1252 bytes.
    /// `scenario` is the JSON text served by getdata4.php; `uploadPath` receives each accepted
    /// upload document byte for byte.
    Service(std::int64_t firmenId, const std::string& password, std::string scenario,
            std::string uploadPath);

    Answer getData(const std::string& fid, const std::string& pwh);
    Answer delData(const std::string& fid, const std::string& pwh);
    Answer syncData(const std::string& body);

    /// "*" and 40 upper-case hex digits of SHA-1(SHA-1(bytes)).
    static std::string Digest(const std::string& bytes);

  private:
    bool authorised(const std::string& fid, const std::string& pwh) const;

    std::string firmenId_;
    std::string digest_;
    std::string scenario_;
    std::string uploadPath_;
    std::mutex mutex_;
};

}  // namespace standin
