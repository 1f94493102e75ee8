#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zs {

/// -wartend: one list of what waits for a person, without changing anything and without the
/// service: each element in the firm's quarantine file and each ZEITDAT record marked
/// ZEIT(n), one line each, with what it is and what to do about it. An embedded database is
/// read in a private copy, so that a run may open it meanwhile.
class WaitingList {
  public:
    using LineSink = std::function<void(const std::string&)>;

    /// `firmenIni`: the file named by --config; empty for the usual places.
    WaitingList(std::int32_t firmenId, LineSink writeLine, std::string firmenIni = {});

    /// Writes the list. `firmenIniNummer` as the switch fnr. Raises the error of the part
    /// that cannot be read (the file, firmen.ini, the database) after listing what it could.
    void Write(std::int32_t firmenIniNummer);

  private:
    void WriteQuarantine();
    void WriteRefusals(std::int32_t firmenIniNummer);

    std::int32_t firmenId_;
    LineSink writeLine_;
    std::string firmenIni_;
};

}  // namespace zs
