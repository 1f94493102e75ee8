/*
 * Counts the ZEITDAT rows whose FEHLER starts with the refusal-mark prefix, grouped by that text
 * and summed by the code RefusalMark::Parse reads from it, and turns those counts into one text.
 */
#include "sync/RefusalsWaiting.h"

#include <string>

#include "booking/RefusalMark.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"

namespace zs {

RunCounts::ByCode CountRefusalsWaiting(fb::Connection& connection) {
    RunCounts::ByCode byCode{};
    fb::Query query(connection,
                    "select FEHLER, count(*) from ZEITDAT where FEHLER starting with :PREFIX "
                    "group by FEHLER");
    // STARTING WITH matches the bound prefix literally, with no wildcards.
    query.setString("PREFIX", std::string(RefusalMark::kPrefix));
    // A text that does not parse is left out; several texts with one code add up in that code's
    // slot.
    for (query.open(); !query.eof(); query.next())
        if (const auto mark = RefusalMark::Parse(query.field(std::size_t{0}).asString()))
            byCode[static_cast<std::size_t>(mark->Code())] +=
                static_cast<std::size_t>(query.field(std::size_t{1}).asInt64());
    query.close();
    return byCode;
}

std::string RefusalsText(const RunCounts::ByCode& byCode) {
    std::string text;
    for (std::size_t code = 1; code < RunCounts::kResultCodes; ++code)
        if (byCode[code] > 0)
            text += (text.empty() ? "" : ", ") +
                    RefusalMark(static_cast<TBuchungsergebnis>(code)).Text() + " " +
                    std::to_string(byCode[code]);
    return text;
}

}  // namespace zs
