#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/http/HttpClient.h"

namespace zs {

/// The three requests to the web time-recording service over the one HTTP client of the run
/// (its cookies are kept from request to request). The base address is built in and may be
/// replaced by ZEITSYNC_SERVICE_URL; ZEITSYNC_CA_FILE names certificates to trust instead of
/// the system's.
class ServiceClient {
  public:
    ServiceClient();

    /// The service's base address as it may be shown (no user:password@ part).
    static std::string BaseUrl();

    /// The service's scripts, for what is judged by the request a reply answers.
    enum class Script { GetData, DelData, SyncData };
    /// Whether `reply` to `script` is the service's answer to a wrong firm id or password. The
    /// time-data reply counts as one only as the exact line the service sends,
    /// "Passwortfehler\n", since every other text goes on to the reader, which refuses what is
    /// no JSON document: a run and -check must judge the same reply the same way. The replies
    /// that nothing else reads (upload, delete request) count with a line end of either kind or
    /// none, so that no variant passes as a success.
    static bool RefusesPassword(std::string_view reply, Script script);
    /// What to do about a refused firm id or password, for the run and -check alike.
    static std::string PasswordRefusedHint(std::int32_t FirmenID);

    /// 40 upper-case hex digits: SHA-1 twice over the password's Windows-1252 bytes.
    static std::string PasswordHash(const std::string& password);

    /// Fetches the recorded times ("getdata4.php"); the reply text.
    std::string RequestGetData(std::int32_t FirmenID, const std::string& Passwort);
    /// Asks the service to delete the times it delivered ("deldata.php"); the reply text.
    std::string RequestDelData(std::int32_t FirmenID, const std::string& Passwort);
    /// Posts the upload document ("syncdata3.php"); the reply text. The address is checked
    /// before `BuildSyncData` is called, so a wrong address costs no database work.
    std::string PostSyncData(const std::function<std::string()>& BuildSyncData);

    /// What to check when the service cannot be reached or does not answer.
    static std::string UnreachableHint();
    /// The proxy the last request went through ("host:port (where it was set)"); empty for a
    /// direct connection.
    std::string Proxy() const { return http_.proxy(); }

  private:
    static std::string ServiceUrl(const std::string& pathAndQuery);
    std::string Get(const std::string& script, std::int32_t FirmenID, const std::string& Passwort);

    HttpClient http_;
};

}  // namespace zs
