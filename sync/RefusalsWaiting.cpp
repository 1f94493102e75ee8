#include "sync/RefusalsWaiting.h"

#include <string>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"

namespace zs {

RunCounts::ByCode CountRefusalsWaiting(fb::Connection& connection) {
    RunCounts::ByCode byCode{};
    fb::Query query(connection,
                    "select FEHLER, count(*) from ZEITDAT where FEHLER starting with 'ZEIT(' "
                    "group by FEHLER");
    for (query.open(); !query.eof(); query.next()) {
        const std::string mark = query.field(std::size_t{0}).asString();
        for (std::size_t code = 1; code < RunCounts::kResultCodes; ++code)
            if (mark == "ZEIT(" + std::to_string(code) + ")")
                byCode[code] = static_cast<std::size_t>(query.field(std::size_t{1}).asInt64());
    }
    query.close();
    return byCode;
}

std::string RefusalsText(const RunCounts::ByCode& byCode) {
    std::string text;
    for (std::size_t code = 1; code < RunCounts::kResultCodes; ++code)
        if (byCode[code] > 0)
            text += (text.empty() ? "" : ", ") + std::string("ZEIT(") + std::to_string(code) +
                    ") " + std::to_string(byCode[code]);
    return text;
}

}  // namespace zs
