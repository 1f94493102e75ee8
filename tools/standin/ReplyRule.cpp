#include "ReplyRule.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace standin {
namespace {

// Turns each pair of hex digits into one byte, upper or lower case: "4f4B" gives "OK".
std::string FromHex(const std::string& hex) {
    if (hex.size() % 2 != 0)
        throw std::runtime_error("bodyHex has an odd number of digits");
    if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw std::runtime_error("bodyHex holds a character that is no hex digit");
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The caller passes a member that exists, so only its type is checked here.
std::string Text(const rapidjson::Value& v, const char* member) {
    if (!v[member].IsString())
        throw std::runtime_error(std::string("\"") + member + "\" must be a string");
    return std::string(v[member].GetString(), v[member].GetStringLength());
}

ReplyRule ParseRule(const rapidjson::Value& v) {
    if (!v.IsObject())
        throw std::runtime_error("every rule must be an object");
    ReplyRule rule;
    // A member whose value has the wrong type fails its own condition and falls through to the
    // final throw, just like an unknown name.
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
        const std::string name = m->name.GetString();
        const char* key = name.c_str();
        // Both body and bodyHex set body, so whichever comes later in the object wins.
        if (name == "path")
            rule.path = Text(v, key);
        else if (name == "method")
            rule.method = Text(v, key);
        else if (name == "status" && m->value.IsInt())
            rule.status = m->value.GetInt();
        else if (name == "body")
            rule.body = Text(v, key);
        else if (name == "bodyHex")
            rule.body = FromHex(Text(v, key));
        else if (name == "contentType")
            rule.contentType = Text(v, key);
        else if (name == "charset")
            rule.charset = Text(v, key);
        else if (name == "bom" && m->value.IsBool())
            rule.bom = m->value.GetBool();
        else if (name == "location")
            rule.location = Text(v, key);
        else if (name == "setCookie")
            rule.setCookie = Text(v, key);
        else if (name == "holdMs" && m->value.IsInt())
            rule.holdMs = m->value.GetInt();
        else if (name == "trickleBytesPerSecond" && m->value.IsInt() && m->value.GetInt() >= 0)
            rule.trickleBytesPerSecond = m->value.GetInt();
        else if (name == "trickleMs" && m->value.IsInt())
            rule.trickleMs = m->value.GetInt();
        else if (name == "chunked" && m->value.IsBool())
            rule.chunked = m->value.GetBool();
        else if (name == "headers" && m->value.IsObject()) {
            // Headers are added in the object's member order.
            for (auto h = m->value.MemberBegin(); h != m->value.MemberEnd(); ++h) {
                if (!h->value.IsString())
                    throw std::runtime_error("header values must be strings");
                rule.headers.emplace_back(h->name.GetString(), h->value.GetString());
            }
        } else
            throw std::runtime_error("unknown or mistyped member \"" + name + "\"");
    }
    return rule;
}

}  // namespace

// An empty path or method matches anything, so a rule naming neither applies to every request.
bool ReplyRule::matches(const std::string& requestMethod, const std::string& endpoint) const {
    return (path.empty() || path == endpoint) && (method.empty() || method == requestMethod);
}

std::vector<ReplyRule> ReadReplyRules(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file means no rules, not an error.
    if (!in)
        return {};
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();

    rapidjson::Document doc;
    // Passing the length parses exactly the file's bytes.
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError())
        throw std::runtime_error(path + ": " + rapidjson::GetParseError_En(doc.GetParseError()) +
                                 " at offset " + std::to_string(doc.GetErrorOffset()));
    if (!doc.IsArray())
        throw std::runtime_error(path + ": the reply file must hold a JSON array");
    std::vector<ReplyRule> rules;
    for (const auto& v : doc.GetArray()) {
        try {
            rules.push_back(ParseRule(v));
        } catch (const std::exception& e) {
            // The failing rule has not been added yet, so size()+1 is its 1-based position: a
            // fault in the third element reports rule 3.
            throw std::runtime_error(path + ", rule " + std::to_string(rules.size() + 1) + ": " +
                                     e.what());
        }
    }
    return rules;
}

}  // namespace standin
