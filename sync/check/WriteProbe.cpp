/*
 * Asks the database whether a run's statements would be accepted, without changing a row. Refused
 * builds a SELECT for each table in UsedTables, plus an INSERT, UPDATE or DELETE where a run
 * writes, all limited to no row, inside one transaction that it rolls back. RowRefused picks a
 * real employee, activity and free hour today, inserts one ZEITDAT row and rolls it back.
 */
#include "sync/check/WriteProbe.h"

#include <exception>
#include <set>
#include <utility>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "platform/firebird/FbTransaction.h"
#include "platform/run/ErrorLine.h"
#include "platform/run/Errors.h"
#include "sync/check/UsedTables.h"

namespace zs {
namespace {

// Builds a comma-separated list: {"MINUMM", "DATUM"} gives "MINUMM, DATUM", and an empty list
// gives an empty text.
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
    // WHERE 1 = 0 lets the database check the table, the columns and the user's rights while no
    // row is read or changed. For example, DIENSTPL gives "SELECT DPMINUMM, DPDATUM, DPSCHICHT
    // FROM DIENSTPL WHERE 1 = 0".
    std::vector<std::pair<std::string, std::string>> probes = {
        {"SELECT", "SELECT " + columns + " FROM " + t.name + " WHERE 1 = 0"}};
    // Of MITARBEI a run writes the start state only.
    const std::vector<std::string> updated =
        t.name == "MITARBEI" ? std::vector<std::string>{"MIARBSTART", "MITATSTART", "MIZTLASTTS"}
                             : t.columns;
    // Each column is set to itself, so the UPDATE needs the right to write exactly the columns
    // that a run updates.
    std::string sets;
    for (const std::string& c : updated)
        sets += (sets.empty() ? "" : ", ") + c + " = " + c;
    if (inserts)
        probes.push_back({"INSERT", "INSERT INTO " + t.name + " (" + columns + ") SELECT " +
                                        columns + " FROM " + t.name + " WHERE 1 = 0"});
    // Only these three tables get an UPDATE probe, whatever the flags say.
    if (t.name == "ZEITDAT" || t.name == "ZEITERFA" || t.name == "MITARBEI")
        probes.push_back({"UPDATE", "UPDATE " + t.name + " SET " + sets + " WHERE 1 = 0"});
    if (deletes)
        probes.push_back({"DELETE", "DELETE FROM " + t.name + " WHERE 1 = 0"});
    return probes;
}

// The first value of `column` in `table`, or `otherwise` in an empty table.
std::string FirstKey(fb::Connection& connection, const std::string& table,
                     const std::string& column, const std::string& otherwise) {
    // ORDER BY makes this the smallest non-null value, so repeated checks pick the same key.
    fb::Query q(connection, "SELECT FIRST 1 " + column + " FROM " + table + " WHERE " + column +
                                " IS NOT NULL ORDER BY " + column);
    q.open();
    return q.eof() ? otherwise : q.field(0).asString();
}

// The first whole hour from 07:00 at which `minumm` has no row today, so that the probe
// replaces nothing and meets no key; 0 when every one is taken.
int FreeHour(fb::Connection& connection, const std::string& minumm) {
    std::set<int> taken;
    fb::Query q(connection,
                "SELECT ANFANG FROM ZEITDAT WHERE MINUMM = :MINUMM AND DATUM = CURRENT_DATE");
    q.setString("MINUMM", minumm);
    // ANFANG is stored in decimal hours, so times 60 gives minutes: 7.0 becomes 420 and blocks
    // hour 7, while 7.5 (450) blocks no hour.
    for (q.open(); !q.eof(); q.next())
        taken.insert(static_cast<int>(q.field(0).asFloat() * 60));
    for (int hour = 7; hour < 23; ++hour)
        if (!taken.contains(hour * 60))
            return hour;
    return 0;
}

// Gives two digits for 0 to 99, so 7 gives "07".
std::string TwoDigits(int n) {
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

}  // namespace

std::string WriteProbe::RowRefused(fb::Connection& connection) {
    // The transaction is opened before the lookups, so the key choice, the free hour and the
    // insert all run inside it.
    fb::Transaction work(connection);
    const std::string minumm = FirstKey(connection, "MITARBEI", "MINUMM", "PROBE");
    const std::string tanumm = FirstKey(connection, "TAETIGKE", "TANUMM", "PROBE");
    const int hour = FreeHour(connection, minumm);
    if (hour == 0)
        return {};
    const std::string row = "MINUMM " + minumm + ", TANUMM " + tanumm + ", heute " +
                            TwoDigits(hour) + ":00-" + TwoDigits(hour) + ":30";
    try {
        fb::Query q(connection,
                    "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, ANUMM, OFNUMM, "
                    "BEMERKUNG, KENNZEICHEN) VALUES (:MINUMM, CURRENT_DATE, :ANFANG, :ENDE, "
                    ":TANUMM, NULL, NULL, :BEMERKUNG, NULL)");
        q.setString("MINUMM", minumm);
        // Hours are written as decimals, the way ZEITDAT stores them: hour 7 writes ANFANG 7.0 and
        // ENDE 7.5, the 07:00-07:30 shown in `row`.
        q.setFloat("ANFANG", hour);
        q.setFloat("ENDE", hour + 0.5);
        q.setString("TANUMM", tanumm);
        q.setString("BEMERKUNG", "Schreibprobe von zeitsync -check");
        q.execute();
    } catch (const EFirebirdError& e) {
        // Another attachment's row at the key, not committed yet: no rule of the table.
        if (e.fault() == DatabaseFault::DuplicateKey)
            return {};
        return "(" + row + "): " + ErrorLine(e);
    }
    // This is reached only when the insert succeeded, and it undoes the probe row.
    work.rollback();
    return {};
}

std::vector<std::string> WriteProbe::Refused(fb::Connection& connection) {
    std::vector<std::string> refused;
    fb::Transaction work(connection);
    for (const UsedTable& t : UsedTables()) {
        // Only ZEITDAT and ZEITERFA get INSERT and DELETE probes.
        const bool written = t.name == "ZEITDAT" || t.name == "ZEITERFA";
        for (const auto& [what, sql] : Probes(t, written, written)) {
            try {
                fb::Query q(connection, sql);
                // A SELECT is opened and closed so that its result set is prepared; the other
                // statements are executed.
                if (what == "SELECT") {
                    q.open();
                    q.close();
                } else {
                    q.execute();
                }
            } catch (const std::exception& e) {
                // Each refusal is collected and the loop goes on, so one missing right does not
                // hide the others.
                refused.push_back(what + " auf " + t.name + ": " + e.what());
            }
        }
    }
    work.rollback();
    return refused;
}

}  // namespace zs
