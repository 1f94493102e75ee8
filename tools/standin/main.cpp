// zeitsync-standin: a local HTTPS stand-in for the web time-recording service.
// Usage and the files it reads and writes: README.md beside this file.

#include <httplib.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "Certificate.h"
#include "ReplyRule.h"
#include "RequestLog.h"
#include "Service.h"
#include "StallListeners.h"

namespace standin {
namespace {

// Command-line settings. Only dir, firmenId and password are required; port 0 means any free port
// is chosen.
struct Options {
    std::string dir;
    int port = 0;
    std::optional<std::int64_t> firmenId;
    std::optional<std::string> password;
    std::string scenarioFile;
    std::string certFile;
    std::string keyFile;
    // These are the names put into a generated certificate when no --cert is given.
    std::vector<std::string> certNames{"localhost", "127.0.0.1"};
    bool tls13Only = false;
    bool stallPorts = false;
};

constexpr const char* kUsage =
    "usage: zeitsync-standin --dir DIR --firm ID --password TEXT [--port N] [--scenario FILE]\n"
    "                        [--cert FILE --key FILE | --cert-names NAME,...] [--tls13-only]\n"
    "                        [--stall-ports]\n";

// Empty pieces are dropped, so "a,,b," yields "a" and "b".
std::vector<std::string> SplitNames(const std::string& list) {
    std::vector<std::string> names;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');)
        if (!name.empty())
            names.push_back(name);
    return names;
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing i, so the loop does not see it again; a flag at
        // the end throws.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        // A later repetition of an option overrides the earlier one. std::stoi and std::stoll
        // throw on non-numbers, and main then prints the usage and exits with 2.
        if (arg == "--dir")
            o.dir = value();
        else if (arg == "--port")
            o.port = std::stoi(value());
        else if (arg == "--firm")
            o.firmenId = std::stoll(value());
        else if (arg == "--password")
            o.password = value();
        else if (arg == "--scenario")
            o.scenarioFile = value();
        else if (arg == "--cert")
            o.certFile = value();
        else if (arg == "--key")
            o.keyFile = value();
        else if (arg == "--cert-names")
            o.certNames = SplitNames(value());
        else if (arg == "--tls13-only")
            o.tls13Only = true;
        else if (arg == "--stall-ports")
            o.stallPorts = true;
        else
            throw std::runtime_error("unknown argument " + arg);
    }
    if (o.dir.empty() || !o.firmenId || !o.password)
        throw std::runtime_error("--dir, --firm and --password are required");
    // Either both files are given or neither, in which case Run generates a pair.
    if (o.certFile.empty() != o.keyFile.empty())
        throw std::runtime_error("--cert and --key go together");
    return o;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file is parsed only to reject malformed JSON early; the original text, not a reserialised
// copy, is what getdata4.php serves.
std::string ReadScenario(const std::string& path) {
    if (path.empty())
        return R"({"zeiten":[],"mitzeiten":[]})";
    std::string text = ReadWholeFile(path);
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError())
        throw std::runtime_error(path + ": " + rapidjson::GetParseError_En(doc.GetParseError()) +
                                 " at offset " + std::to_string(doc.GetErrorOffset()));
    return text;
}

// Written under another name first so that a reader never sees half a file.
void WriteFileAtomically(const std::string& path, const std::string& content) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush())
            throw std::runtime_error("cannot write " + temp);
    }
    // The rename replaces any existing file at path.
    std::filesystem::rename(temp, path);
}

std::string Endpoint(const std::string& path) {
    const auto slash = path.rfind('/');
    // Keeps the last path segment: "/api/getdata4.php" becomes "getdata4.php", and "/" becomes "".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Set by the signal-waiting thread in Run; Hold, both trickling providers and Serve check it so
// that slow replies end quickly on shutdown.
std::atomic<bool> stopping{false};

// Waits in short steps so that a held request does not delay the shutdown much.
void Hold(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The body one byte at a time, `bytesPerSecond` of them a second, with its full length
// announced: the client sees steady progress.
void Trickle(httplib::Response& res, Answer answer, int bytesPerSecond) {
    // For example, 4 bytes a second gives a 250000 µs pause. Above 1000000 bytes a second the
    // pause rounds down to 0.
    const auto pause = std::chrono::microseconds(1'000'000 / bytesPerSecond);
    const std::size_t length = answer.body.size();
    res.set_content_provider(length, answer.contentType.empty() ? "text/html" : answer.contentType,
                             [body = std::move(answer.body), pause](std::size_t offset, std::size_t,
                                                                    httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(pause);
                                 // Returning false aborts the transfer, here as soon as shutdown
                                 // begins.
                                 return !stopping && sink.write(body.data() + offset, 1);
                             });
}

// Handles every GET and POST: logs the request, picks a reply rule, builds the answer and applies
// the rule's delivery style.
class Dispatcher {
  public:
    Dispatcher(Service& service, RequestLog& log, std::string rulesPath)
        : service_(service), log_(log), rulesPath_(std::move(rulesPath)) {}

    void operator()(const httplib::Request& req, httplib::Response& res) {
        // Logging comes first, so a request is recorded even when the reply file is broken.
        log_.record(req);
        const std::string endpoint = Endpoint(req.path);
        std::vector<ReplyRule> rules;
        try {
            // The reply file is read again for each request, so edits take effect with the next
            // request without a restart.
            rules = ReadReplyRules(rulesPath_);
        } catch (const std::exception& e) {
            std::cerr << "zeitsync-standin: " << e.what() << std::endl;
            res.status = 500;
            res.set_content(std::string("stand-in reply file: ") + e.what() + "\n", "text/plain");
            return;
        }
        // Rules are tried in file order and the first match wins; later matches are ignored.
        const ReplyRule* rule = nullptr;
        for (const auto& r : rules) {
            if (r.matches(req.method, endpoint)) {
                rule = &r;
                break;
            }
        }
        Answer answer;
        // A replacing rule skips the service entirely: a rule with only a body answers 200, and
        // one with only a status answers an empty body.
        if (rule != nullptr && rule->replaces()) {
            answer.status = rule->status.value_or(200);
            answer.body = rule->body.value_or("");
        } else {
            answer = serve(req, endpoint);
        }
        // Headers, content type and byte order mark are applied to replaced and served answers
        // alike.
        if (rule != nullptr)
            dress(*rule, answer, res);
        res.status = answer.status;
        // When a rule sets several delivery styles, trickleBytesPerSecond takes precedence over
        // chunked, which takes precedence over the plain body.
        if (rule != nullptr && rule->trickleBytesPerSecond > 0) {
            Trickle(res, std::move(answer), rule->trickleBytesPerSecond);
        } else if (rule != nullptr && rule->chunked) {
            // Pieces of 64 KiB, so that a large body arrives in many chunks.
            auto body = std::make_shared<std::string>(std::move(answer.body));
            res.set_chunked_content_provider(
                answer.contentType.empty() ? "text/plain" : answer.contentType.c_str(),
                [body](std::size_t offset, httplib::DataSink& sink) {
                    // A 150000-byte body goes out as chunks of 65536, 65536 and 18928 bytes, then
                    // done.
                    if (offset < body->size())
                        return sink.write(body->data() + offset,
                                          std::min<std::size_t>(body->size() - offset, 65536));
                    sink.done();
                    return true;
                });
        } else if (answer.contentType.empty()) {
            // An empty content type, which a rule can set, sends the body with no Content-Type
            // header.
            res.body = answer.body;
        } else {
            res.set_content(answer.body, answer.contentType.c_str());
        }
        // This takes the body that set_content just stored in res.body and wraps it in a
        // byte-by-byte provider.
        if (rule != nullptr && rule->trickleMs > 0)
            trickle(rule->trickleMs, res);
        // Holding before returning delays the whole reply, since the response is sent only after
        // the handler returns.
        if (rule != nullptr && rule->holdMs > 0)
            Hold(rule->holdMs);
    }

  private:
    Answer serve(const httplib::Request& req, const std::string& endpoint) {
        const bool get = req.method == "GET";
        const bool post = req.method == "POST";
        // The endpoint is matched on the last path segment alone, so any directory prefix is
        // accepted.
        if (endpoint == "getdata4.php" && get)
            return service_.getData(req.get_param_value("FID"), req.get_param_value("PWH"));
        if (endpoint == "deldata.php" && get)
            return service_.delData(req.get_param_value("FID"), req.get_param_value("PWH"));
        if (endpoint == "syncdata3.php" && post)
            return service_.syncData(req.body);
        // A known endpoint with the wrong method gets 405; any other path gets 404.
        if (endpoint == "getdata4.php" || endpoint == "deldata.php" || endpoint == "syncdata3.php")
            return Answer{405, "Method Not Allowed\n"};
        return Answer{404, "Not Found\n"};
    }

    // The headers go out at once, then the body one byte at a time with a pause before each.
    static void trickle(int pauseMs, httplib::Response& res) {
        // The body and its Content-Type are moved out of res so that the provider is the only
        // source of the body.
        auto body = std::make_shared<std::string>(std::move(res.body));
        res.body.clear();
        const std::string type = res.get_header_value("Content-Type");
        res.headers.erase("Content-Type");
        res.set_content_provider(
            body->size(), type,
            [body, pauseMs](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                Hold(pauseMs);
                return !stopping && sink.write(body->data() + offset, 1);
            });
    }

    // Applies the dressing fields of a rule. charset builds a text/html type, with an empty
    // charset giving plain "text/html", and contentType then overrides it when both are set.
    static void dress(const ReplyRule& rule, Answer& answer, httplib::Response& res) {
        if (rule.charset)
            answer.contentType =
                rule.charset->empty() ? "text/html" : "text/html; charset=" + *rule.charset;
        if (rule.contentType)
            answer.contentType = *rule.contentType;
        if (rule.bom)
            answer.body.insert(0, "\xEF\xBB\xBF");
        if (!rule.location.empty())
            res.set_header("Location", rule.location);
        if (!rule.setCookie.empty())
            res.set_header("Set-Cookie", rule.setCookie);
        for (const auto& [name, value] : rule.headers)
            res.set_header(name, value);
    }

    Service& service_;
    RequestLog& log_;
    std::string rulesPath_;
};

int Serve(httplib::SSLServer& server, const Options& o, const std::string& certFile) {
    // A requested port that cannot be bound gives -1; port 0 lets httplib pick a free one and
    // report it.
    const int port = o.port == 0 ? server.bind_to_any_port("127.0.0.1")
                                 : (server.bind_to_port("127.0.0.1", o.port) ? o.port : -1);
    if (port < 0) {
        std::cerr << "zeitsync-standin: cannot listen on 127.0.0.1:" << o.port << std::endl;
        return 1;
    }
    // The port file is written only after the bind succeeds, so a reader that finds it can
    // connect; the write makes half a file impossible.
    WriteFileAtomically(o.dir + "/port", std::to_string(port) + "\n");
    std::cout << "zeitsync-standin listening on https://127.0.0.1:" << port << "/ (certificate "
              << certFile << ")" << std::endl;
    // listen_after_bind blocks until the server stops. A stop caused by a signal counts as success
    // even if listening reports failure.
    return server.listen_after_bind() || stopping ? 0 : 1;
}

int Run(const Options& o) {
    std::filesystem::create_directories(o.dir);
    std::string certFile = o.certFile;
    std::string keyFile = o.keyFile;
    if (certFile.empty()) {
        certFile = o.dir + "/cert.pem";
        keyFile = o.dir + "/key.pem";
        // Without --cert, a self-signed pair is generated into DIR for every run.
        WriteSelfSignedCertificate(o.certNames, certFile, keyFile);
    }
    Service service(*o.firmenId, *o.password, ReadScenario(o.scenarioFile), o.dir + "/upload.json");
    RequestLog log(o.dir + "/requests.jsonl");

    httplib::SSLServer server(certFile.c_str(), keyFile.c_str());
    if (!server.is_valid())
        throw std::runtime_error("cannot use the certificate " + certFile + " with key " + keyFile);
    SSL_CTX_set_min_proto_version(server.ssl_context(),
                                  o.tls13Only ? TLS1_3_VERSION : TLS1_2_VERSION);
    // Idle kept-alive connections are closed after one second.
    server.set_keep_alive_timeout(1);
    // A reply goes out as two writes, headers and body; without this the body of a short reply
    // on a kept-alive connection waits for the client's delayed acknowledgement, up to 40 ms
    // that belong to the stand-in, not to the program measured against it.
    server.set_tcp_nodelay(true);
    Dispatcher dispatcher(service, log, o.dir + "/replies.json");
    auto handler = [&dispatcher](const httplib::Request& req, httplib::Response& res) {
        dispatcher(req, res);
    };
    // The pattern ".*" routes every path to the dispatcher, which does its own routing.
    server.Get(".*", handler);
    server.Post(".*", handler);

    // SIGTERM and SIGINT are taken by one thread that stops the server; every other thread,
    // the server's pool included, keeps them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked before any thread is started, so each thread created afterwards inherits the mask
    // and only sigwait receives the signals.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&signals, &signal);
        stopping = true;
        // server.stop also makes Serve return, which ends Run's normal path.
        server.stop();
    });

    int rc = 1;
    try {
        // Created here, so that their thread keeps the signals blocked too.
        std::optional<StallListeners> stalls;
        if (o.stallPorts)
            stalls.emplace(o.dir);
        rc = Serve(server, o, certFile);
    } catch (const std::exception& e) {
        std::cerr << "zeitsync-standin: " << e.what() << std::endl;
    }
    // If Serve returned or threw without a signal, the process signals itself so the waiter's
    // sigwait returns and the join cannot hang.
    if (!stopping)
        kill(getpid(), SIGTERM);
    waiter.join();
    return rc;
}

}  // namespace
}  // namespace standin

// Option errors and any exception escaping Run end with status 2 and the usage text; otherwise the
// status is Run's.
int main(int argc, char** argv) {
    try {
        return standin::Run(standin::ParseOptions(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "zeitsync-standin: " << e.what() << "\n" << standin::kUsage;
        return 2;
    }
}
