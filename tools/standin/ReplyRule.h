#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace standin {

/// One entry of the reply file: how the stand-in answers the requests it matches.
struct ReplyRule {
    std::string path;    ///< endpoint, e.g. "getdata4.php"; empty matches every path
    std::string method;  ///< "GET", "POST"; empty matches every method
    std::optional<int> status;
    std::optional<std::string> body;  ///< bytes of the reply ("body" or "bodyHex")
    std::optional<std::string> contentType;
    std::optional<std::string> charset;
    bool bom = false;
    std::string location;
    std::string setCookie;
    std::vector<std::pair<std::string, std::string>> headers;
    int holdMs = 0;
    /// Sends the body this many bytes a second (0: at once), a service that never stalls and
    /// never finishes in time.
    int trickleBytesPerSecond = 0;
    int trickleMs = 0;  ///< the body one byte at a time, this long before each
    /// Sends the body in chunks, without a Content-Length.
    bool chunked = false;

    /// True when the rule answers alone; false when it only dresses the service's own answer.
    bool replaces() const { return status.has_value() || body.has_value(); }
    bool matches(const std::string& requestMethod, const std::string& endpoint) const;
};

/// Reads the reply file (a JSON array of rule objects). A missing file means no rules; a file
/// that does not parse raises std::runtime_error naming the problem.
std::vector<ReplyRule> ReadReplyRules(const std::string& path);

}  // namespace standin
