#include "sync/check/WriteProbe.h"

#include <exception>
#include <utility>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "platform/firebird/FbTransaction.h"
#include "sync/check/UsedTables.h"

namespace zs {
namespace {

std::string Joined(const std::vector<std::string>& columns) {
    std::string out;
    for (const std::string& c : columns)
        out += (out.empty() ? "" : ", ") + c;
    return out;
}

// The statements of a run on table `t`, each matching no row. The names come from the
// program's own list, never from outside.
std::vector<std::pair<std::string, std::string>> Probes(const UsedTable& t, bool inserts,
                                                        bool deletes) {
    const std::string columns = Joined(t.columns);
    std::vector<std::pair<std::string, std::string>> probes = {
        {"SELECT", "SELECT " + columns + " FROM " + t.name + " WHERE 1 = 0"}};
    // Of MITARBEI a run writes the start state only.
    const std::vector<std::string> updated =
        t.name == "MITARBEI" ? std::vector<std::string>{"MIARBSTART", "MITATSTART", "MIZTLASTTS"}
                             : t.columns;
    std::string sets;
    for (const std::string& c : updated)
        sets += (sets.empty() ? "" : ", ") + c + " = " + c;
    if (inserts)
        probes.push_back({"INSERT", "INSERT INTO " + t.name + " (" + columns + ") SELECT " +
                                        columns + " FROM " + t.name + " WHERE 1 = 0"});
    if (t.name == "ZEITDAT" || t.name == "ZEITERFA" || t.name == "MITARBEI")
        probes.push_back({"UPDATE", "UPDATE " + t.name + " SET " + sets + " WHERE 1 = 0"});
    if (deletes)
        probes.push_back({"DELETE", "DELETE FROM " + t.name + " WHERE 1 = 0"});
    return probes;
}

}  // namespace

std::vector<std::string> WriteProbe::Refused(fb::Connection& connection) {
    std::vector<std::string> refused;
    fb::Transaction work(connection);
    for (const UsedTable& t : UsedTables()) {
        const bool written = t.name == "ZEITDAT" || t.name == "ZEITERFA";
        for (const auto& [what, sql] : Probes(t, written, written)) {
            try {
                fb::Query q(connection, sql);
                if (what == "SELECT") {
                    q.open();
                    q.close();
                } else {
                    q.execute();
                }
            } catch (const std::exception& e) {
                refused.push_back(what + " auf " + t.name + ": " + e.what());
            }
        }
    }
    work.rollback();
    return refused;
}

}  // namespace zs
