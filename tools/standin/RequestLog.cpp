/*
 * Writes one JSON object per received request to a JSON-lines file, which the constructor empties
 * so each run starts with an empty log. The object is built in a local buffer without the lock.
 * Only the append is serialised by the mutex, so concurrent handler threads never interleave
 * lines.
 */
#include "RequestLog.h"

#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <stdexcept>

namespace standin {
namespace {

// httplib files the connection's addresses among the headers; they were not sent.
bool IsPseudoHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

void String(rapidjson::Writer<rapidjson::StringBuffer>& w, const std::string& s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

}  // namespace

RequestLog::RequestLog(std::string path) : path_(std::move(path)) {
    // The temporary stream creates or truncates the file and closes it at once.
    std::ofstream(path_, std::ios::binary | std::ios::trunc);
}

void RequestLog::record(const httplib::Request& request) {
    // For a target "/getdata4.php?FID=1&PWH=x" the query is "FID=1&PWH=x"; with no '?' it is "".
    const auto question = request.target.find('?');
    const std::string query =
        question == std::string::npos ? std::string() : request.target.substr(question + 1);

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("method");
    String(w, request.method);
    w.Key("path");
    String(w, request.path);
    w.Key("query");
    String(w, query);
    w.Key("version");
    String(w, request.version);
    w.Key("headers");
    w.StartArray();
    for (const auto& [name, value] : request.headers) {
        if (IsPseudoHeader(name))
            continue;
        w.StartArray();
        String(w, name);
        String(w, value);
        w.EndArray();
    }
    w.EndArray();
    w.Key("body");
    String(w, request.body);
    // A server name is asked for only on a TLS connection; otherwise both "tls" and "sni" stay "".
    const char* sni =
        request.ssl ? SSL_get_servername(request.ssl, TLSEXT_NAMETYPE_host_name) : nullptr;
    w.Key("tls");
    w.String(request.ssl ? SSL_get_version(request.ssl) : "");
    w.Key("sni");
    w.String(sni ? sni : "");
    w.Key("remotePort");
    w.Int(request.remote_port);
    w.EndObject();

    const std::lock_guard lock(mutex_);
    // The file is reopened for each record, and a failed flush throws out of record before the
    // dispatcher builds any reply.
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out << buffer.GetString() << '\n';
    out.flush();
    if (!out)
        throw std::runtime_error("cannot append to " + path_);
}

}  // namespace standin
