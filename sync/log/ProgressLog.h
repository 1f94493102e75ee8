#pragma once

#include <string>
#include <vector>

#include "sync/log/LogString.h"

namespace zs {

/// The steps' side of the progress log: hands messages to the log event. The event is read at
/// every message, so it may be bound after the steps were created.
class ProgressLog {
  public:
    explicit ProgressLog(const TLogString& event) : event_(event) {}

    /// True when the event is bound; messages need not even be formatted otherwise.
    bool bound() const { return static_cast<bool>(event_); }
    void Log(const std::string& message) const;
    /// Logs a reply of the service line by line (`SplitReply`).
    void LogReply(const std::string& reply) const;

    /// The lines `LogReply` logs: cut at line feeds, quoted pieces unquoted, one final empty
    /// piece dropped.
    static std::vector<std::string> SplitReply(const std::string& reply);

  private:
    const TLogString& event_;
};

}  // namespace zs
