#include "support/win/RunningStandin.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/files/FileSystem.h"
#include "platform/text/TextCodec.h"

namespace zs::test {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string Text(const rapidjson::Value& v) {
    return v.IsString() ? std::string(v.GetString(), v.GetStringLength()) : std::string();
}

}  // namespace

std::optional<std::string> LoggedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (AsciiEqualsNoCase(key, name))
            return value;
    return std::nullopt;
}

RunningStandin::RunningStandin(const char* variable) {
    const char* dir = std::getenv(variable);
    // An unset variable and an empty one are both refused.
    if (dir == nullptr || *dir == '\0')
        throw std::runtime_error(
            std::string(variable) +
            " is not set: run the Windows tests through tools/windows-tests.sh");
    dir_ = dir;
}

std::string RunningStandin::file(const std::string& name) const {
    return dir_ + "\\" + name;
}

std::string RunningStandin::baseUrl(const std::string& portFile) const {
    const std::string port = ReadAll(file(portFile));
    return "https://localhost:" + port.substr(0, port.find('\n')) + "/";
}

std::string RunningStandin::caFile() const {
    return file("cert.pem");
}

std::vector<LoggedRequest> RunningStandin::requestsTo(const std::string& path) const {
    std::vector<LoggedRequest> requests;
    // A line that the stand-in is still writing is not complete yet: it is left for later.
    std::string log = ReadAll(file("requests.jsonl"));
    // Cuts after the last line feed; with none at all, npos + 1 wraps to 0 and the whole text
    // goes, so a half-written first line yields no requests.
    log.erase(log.find_last_of('\n') + 1);
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        rapidjson::Document d;
        d.Parse(line.c_str(), line.size());
        // A complete line that is not a JSON object raises instead of being skipped.
        if (d.HasParseError() || !d.IsObject())
            throw std::runtime_error("requests.jsonl: not a JSON object: " + line);
        if (Text(d["path"]) != path)
            continue;
        LoggedRequest r{
            Text(d["method"]), Text(d["path"]), Text(d["query"]),        Text(d["version"]), {},
            Text(d["body"]),   Text(d["sni"]),  d["remotePort"].GetInt()};
        for (const auto& h : d["headers"].GetArray())
            r.headers.emplace_back(Text(h[0]), Text(h[1]));
        requests.push_back(std::move(r));
    }
    return requests;
}

}  // namespace zs::test
