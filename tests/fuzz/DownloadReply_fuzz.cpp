// The service's time-data reply: any text is read whole or refused with EJsonError or
// EConvertError naming the reply; what is read names its elements and holds usable times.
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "platform/Errors.h"
#include "platform/Locale.h"
#include "sync/DownloadReply.h"

namespace {

using zs::fuzz::Require;

void RequireUsableTime(zs::TDateTime t) {
    Require(std::isfinite(t), "a date-time read from the reply is finite");
    const double hours = zs::DownloadReply::DateTimeToHours(t);
    Require(hours >= 0 && hours <= 24, "a time of day lies between 0 and 24 hours");
}

void RequireReplyError(const zs::Error& e) {
    Require(std::string(e.what()).starts_with("time-data reply: "),
            "a refused reply's error names the time-data reply");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Dates are read in the user's locale first; a German one is what the program meets.
    setenv("LC_ALL", "de_DE.UTF-8", 0);
    zs::locale::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    zs::DownloadReply r;
    try {
        r = zs::DownloadReply::Read(reply);
    } catch (const zs::EJsonError& e) {
        RequireReplyError(e);
        return 0;
    } catch (const zs::EConvertError& e) {
        RequireReplyError(e);
        return 0;
    }
    for (std::size_t i = 0; i < r.zeiten.size(); ++i) {
        Require(r.zeiten[i].where == "zeiten[" + std::to_string(i) + "]",
                "a time record names its place in the reply");
        RequireUsableTime(r.zeiten[i].anfang);
        RequireUsableTime(r.zeiten[i].ende);
    }
    for (std::size_t i = 0; i < r.mitzeiten.size(); ++i) {
        const zs::StartState& s = r.mitzeiten[i];
        Require(s.where == "mitzeiten[" + std::to_string(i) + "]",
                "a start state names its place in the reply");
        for (const auto& t : {s.lastts, s.arbStart, s.tatStart})
            if (t)
                RequireUsableTime(*t);
    }
    return 0;
}
