#include "support/StandinService.h"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

// Lets posix_spawn pass the test process's own environment on unchanged.
extern char** environ;

namespace zs::test {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void String(Writer& w, const std::string& s) {
    // The explicit length keeps embedded NUL bytes.
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

// Each byte becomes two lower-case hex digits, high nibble first: "\x0A\xFF" gives "0aff". This
// lets reply bodies of any bytes travel inside a JSON string.
std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

std::string Lower(std::string s) {
    // Going through unsigned char keeps tolower defined for bytes at or above 0x80.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A missing member and a non-string member both read as an empty string.
std::string Member(const rapidjson::Value& v, const char* name) {
    const auto m = v.FindMember(name);
    if (m == v.MemberEnd() || !m->value.IsString())
        return {};
    return std::string(m->value.GetString(), m->value.GetStringLength());
}

}  // namespace

std::optional<std::string> StandinRequest::header(const std::string& name) const {
    // A linear, case-insensitive search; with repeated headers the first one wins.
    for (const auto& [n, v] : headers)
        if (Lower(n) == Lower(name))
            return v;
    return std::nullopt;
}

StandinService::StandinService(StandinOptions options) : options_(std::move(options)) {
    WriteFile(dir_.file("scenario.json"), options_.scenario);
    const std::string log = dir_.file("standin.log");

    std::vector<std::string> args{
        BuiltProgram("zeitsync-standin"),  "--dir",      dir_.path(),       "--firm",
        std::to_string(options_.firmenId), "--password", options_.password, "--scenario",
        dir_.file("scenario.json")};
    args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
    // argv points into the strings of args, so args must outlive the posix_spawn call.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, standard output goes to the truncated log, and standard
    // error is duplicated onto it, so output() shows both streams in the order they were written.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn does not search PATH, so argv[0] must be a full path. It returns the error
    // number instead of setting errno, hence strerror(rc).
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));

    // The stand-in writes its port file once it listens; a start-up failure ends it instead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::string portFile = dir_.file("port");
    while (!std::filesystem::exists(portFile)) {
        int status = 0;
        // waitpid has reaped the child, so pid_ becomes -1 to keep stop() from signalling a
        // process that no longer exists.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("zeitsync-standin did not start: " + output());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            throw std::runtime_error("zeitsync-standin did not start in time: " + output());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    port_ = std::stoi(ReadFile(portFile));
}

StandinService::~StandinService() {
    stop();
}

int StandinService::stop() {
    if (pid_ < 0)
        return 0;
    kill(pid_, SIGTERM);
    int status = 0;
    // A stand-in that ignores SIGTERM must not hang the tests; it is killed after a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    // Deaths by signal are reported shell-style: a SIGKILL after the deadline gives 128 + 9 = 137,
    // and an unhandled SIGTERM gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int StandinService::portFrom(const std::string& portFile) const {
    return std::stoi(ReadFile(dir_.file(portFile)));
}

std::string StandinService::baseUrl(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(port_) + "/";
}

std::string StandinService::caFile() const {
    // The value after the first "--cert" is used. A trailing "--cert" with no value falls back to
    // the generated certificate.
    const auto& a = options_.extraArgs;
    const auto cert = std::find(a.begin(), a.end(), "--cert");
    if (cert != a.end() && cert + 1 != a.end())
        return *(cert + 1);
    return dir_.file("cert.pem");
}

std::map<std::string, std::string> StandinService::clientEnvironment() const {
    return {{"ZEITSYNC_SERVICE_URL", baseUrl()}, {"ZEITSYNC_CA_FILE", caFile()}};
}

void StandinService::setReplies(const std::vector<StandinReply>& replies) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartArray();
    for (const auto& r : replies) {
        w.StartObject();
        w.Key("path");
        String(w, r.path);
        w.Key("method");
        String(w, r.method);
        if (r.status) {
            w.Key("status");
            w.Int(*r.status);
        }
        if (r.body) {
            w.Key("bodyHex");
            String(w, Hex(*r.body));
        }
        if (r.contentType) {
            w.Key("contentType");
            String(w, *r.contentType);
        }
        if (r.charset) {
            w.Key("charset");
            String(w, *r.charset);
        }
        w.Key("bom");
        w.Bool(r.bom);
        w.Key("location");
        String(w, r.location);
        w.Key("setCookie");
        String(w, r.setCookie);
        w.Key("holdMs");
        w.Int(r.holdMs);
        w.Key("trickleBytesPerSecond");
        w.Int(r.trickleBytesPerSecond);
        w.Key("trickleMs");
        w.Int(r.trickleMs);
        w.Key("chunked");
        w.Bool(r.chunked);
        w.EndObject();
    }
    w.EndArray();
    // Renamed into place so that the stand-in never reads half a file.
    const std::string temp = dir_.file("replies.json.tmp");
    WriteFile(temp, buffer.GetString());
    // The temporary file sits in the same directory, so the rename replaces replies.json in one
    // step.
    std::filesystem::rename(temp, dir_.file("replies.json"));
}

std::vector<StandinRequest> StandinService::requests() const {
    std::vector<StandinRequest> result;
    // The whole log is read on every call. Each line holds one JSON object, and headers are
    // two-element [name, value] arrays.
    std::istringstream lines(ReadFile(dir_.file("requests.jsonl")));
    for (std::string line; std::getline(lines, line);) {
        rapidjson::Document doc;
        doc.Parse(line.c_str(), line.size());
        if (doc.HasParseError() || !doc.IsObject())
            throw std::runtime_error("unreadable request record: " + line);
        StandinRequest r;
        r.method = Member(doc, "method");
        r.path = Member(doc, "path");
        r.query = Member(doc, "query");
        r.version = Member(doc, "version");
        r.body = Member(doc, "body");
        r.tls = Member(doc, "tls");
        r.sni = Member(doc, "sni");
        r.remotePort = doc["remotePort"].GetInt();
        for (const auto& h : doc["headers"].GetArray())
            r.headers.emplace_back(h[0].GetString(), h[1].GetString());
        result.push_back(std::move(r));
    }
    return result;
}

std::string StandinService::expectedDigest() const {
    // Every byte must be below 0x80, or the call throws before any digest is computed.
    for (const char c : options_.password)
        if (static_cast<unsigned char>(c) >= 0x80)
            throw std::logic_error("expectedDigest() knows ASCII passwords only");
    return OpensslDigest(options_.password);
}

std::string OpensslDigest(const std::string& bytes) {
    const TempDir dir;
    // The bytes go through a file passed as "$1" (with "sh" as $0), so the password is never
    // quoted into the shell command.
    WriteFile(dir.file("password"), bytes);
    const ProcessResult r =
        RunProcess("/bin/sh", {"-c", "openssl dgst -sha1 -binary \"$1\" | openssl dgst -sha1 -r",
                               "sh", dir.file("password")});
    if (r.exitCode != 0 || r.output.size() < 40)
        throw std::runtime_error("openssl dgst failed: " + r.errors);
    std::string hex = r.output.substr(0, 40);
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return "*" + hex;
}

std::string StandinService::lastUpload() const {
    const std::string path = dir_.file("upload.json");
    // Empty when the service has not written an upload file.
    return std::filesystem::exists(path) ? ReadFile(path) : std::string();
}

std::string StandinService::output() const {
    return ReadFile(dir_.file("standin.log"));
}

}  // namespace zs::test
