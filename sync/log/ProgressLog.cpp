#include "sync/log/ProgressLog.h"

namespace zs {
namespace {

// Reads the quoted piece that starts at `pos`: up to the next single quote, "" standing for
// one; it may run over line feeds, and to the end when it is not closed.
std::string ReadQuoted(const std::string& reply, std::size_t& pos) {
    std::string text;
    ++pos;
    while (pos < reply.size()) {
        if (reply[pos] == '"') {
            if (pos + 1 < reply.size() && reply[pos + 1] == '"') {
                text += '"';
                pos += 2;
                continue;
            }
            ++pos;
            break;
        }
        text += reply[pos++];
    }
    return text;
}

}  // namespace

void ProgressLog::Log(const std::string& message) const {
    if (event_)
        event_(message);
}

void ProgressLog::LogReply(const std::string& reply) const {
    if (reply.empty() || !event_)
        return;
    for (const auto& line : SplitReply(reply))
        event_(line);
}

std::vector<std::string> ProgressLog::SplitReply(const std::string& reply) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (true) {
        if (pos < reply.size() && reply[pos] == '"') {
            pieces.push_back(ReadQuoted(reply, pos));
            // What stands between the closing quote and the line feed is a piece of its own.
            const std::size_t lf = reply.find('\n', pos);
            std::string rest = reply.substr(pos, lf == std::string::npos ? lf : lf - pos);
            if (!rest.empty())
                pieces.push_back(std::move(rest));
            if (lf == std::string::npos)
                break;
            pos = lf + 1;
        } else {
            const std::size_t lf = reply.find('\n', pos);
            if (lf == std::string::npos) {
                pieces.push_back(reply.substr(pos));
                break;
            }
            pieces.push_back(reply.substr(pos, lf - pos));
            pos = lf + 1;
        }
    }
    if (!pieces.empty() && pieces.back().empty())
        pieces.pop_back();
    return pieces;
}

}  // namespace zs
