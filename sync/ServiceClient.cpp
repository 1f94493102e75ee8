/*
 * Builds the service's addresses from the configured base URL and puts the firm id and password
 * hash into the query. Requests go through one HttpClient whose options are read from the settings
 * once, at construction. Each request runs through Hinted. Hinted adds the unreachable hint to a
 * temporary failure that has no hint and is not an HTTP status error, then rethrows that same
 * exception. The reply checks and hint texts are static, so replies can be judged without a
 * client.
 */
#include "sync/ServiceClient.h"

#include <string_view>

#include "platform/http/HttpReplyLimit.h"
#include "platform/http/HttpTimeout.h"
#include "platform/http/UrlRedaction.h"
#include "platform/run/Errors.h"
#include "platform/run/Settings.h"
#include "platform/text/Sha1.h"
#include "platform/text/TextCodec.h"

namespace zs {
namespace {

constexpr const char* kUserAgent = "Orvex_Horlamo";

}  // namespace

namespace {

// A transport failure that passes by itself (no connection, no name, no answer) gets the hint of
// what to check, unless the client knew better; a status line is the service's own answer.
template <typename Request>
std::string Hinted(Request&& request) {
    try {
        return request();
    } catch (Error& e) {
        if (e.temporary() && e.hint().empty() && dynamic_cast<const EHttpError*>(&e) == nullptr)
            e.setHint(ServiceClient::UnreachableHint());
        // throw; rethrows the caught object itself, so the hint set on e travels on with its
        // dynamic type kept.
        throw;
    }
}

HttpClientOptions Options() {
    // The total limit is a multiple of the stall limit. For example, a 30 s stall limit and a
    // factor of 4 allow 120 s per request.
    const std::chrono::seconds stall = StallTimeout();
    return {.userAgent = kUserAgent,
            .caFile = Settings::Text(Setting::CaFile).value_or(""),
            .stallTimeout = stall,
            .totalTimeout = stall * kRequestLimitInStalls,
            .maxReplyBytes = ReplyLimit()};
}

}  // namespace

ServiceClient::ServiceClient() : http_(Options()) {}

std::string ServiceClient::ServiceUrl(const std::string& pathAndQuery) {
    // The setting is an https address ending in "/", or its default.
    return Settings::Text(Setting::ServiceUrl).value_or("") + pathAndQuery;
}

std::string ServiceClient::BaseUrl() {
    // An empty path yields the bare base address. The user-info part is stripped before it reaches
    // any message.
    return WithoutUserInfo(ServiceUrl(""));
}

bool ServiceClient::RefusesPassword(std::string_view reply, Script script) {
    if (script == Script::GetData)
        return reply == "Passwortfehler\n";
    return reply == "Passwortfehler" || reply == "Passwortfehler\n" ||
           reply == "Passwortfehler\r\n";
}

std::string ServiceClient::PasswordRefusedHint(std::int32_t FirmenID) {
    return "Der Dienst kennt FirmenID " + std::to_string(FirmenID) +
           " mit diesem Passwort nicht: FirmenID mit -fid, Passwort mit -pw, "
           "ZEITSYNC_PASSWORD oder ZEITSYNC_PASSWORD_FILE angeben";
}

std::string ServiceClient::UnreachableHint() {
    return "Der Dienst " + BaseUrl() +
           " war nicht zu erreichen oder antwortete nicht: die Adresse (ZEITSYNC_SERVICE_URL), "
           "das Netz, die Namensauflösung und einen Proxy prüfen; der nächste Lauf versucht es "
           "von selbst erneut";
}

std::string ServiceClient::PasswordHash(const std::string& password) {
    // The inner Sha1's result is hashed again, and only the outer result is turned into upper-case
    // hex.
    return HexUpper(Sha1(Sha1(Utf8ToCp1252(password))));
}

std::string ServiceClient::Get(const std::string& script, std::int32_t FirmenID,
                               const std::string& Passwort) {
    return Hinted([&] {
        // Gives a query such as "getdata4.php?FID=42&PWH=*" followed by the 40 hex digits. The
        // firm id goes in as plain decimal.
        return http_.get(ServiceUrl(script + "?FID=" + std::to_string(FirmenID) + "&PWH=*" +
                                    PasswordHash(Passwort)));
    });
}

std::string ServiceClient::RequestGetData(std::int32_t FirmenID, const std::string& Passwort) {
    return Get("getdata4.php", FirmenID, Passwort);
}

std::string ServiceClient::RequestDelData(std::int32_t FirmenID, const std::string& Passwort) {
    return Get("deldata.php", FirmenID, Passwort);
}

std::string ServiceClient::PostSyncData(const std::function<std::string()>& BuildSyncData) {
    const std::string url = ServiceUrl("syncdata3.php");
    // BuildSyncData runs inside the lambda, so a temporary Error without a hint that it throws
    // also gets the unreachable hint.
    return Hinted([&] { return http_.post(url, BuildSyncData()); });
}

}  // namespace zs
