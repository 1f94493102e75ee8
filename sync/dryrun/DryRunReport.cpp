/*
 * Turns a dry run into printed lines, each starting with "Probelauf ": the upload document with
 * its password digest masked, one line for each ZEITDAT row of every record not set aside,
 * quarantine reasons, and booking results. Before and After are called around one booking. Before
 * keeps the day's ZEITERFA rows as texts in vorher_. After compares the day's rows with those
 * texts, so it relies on Before having run for the same record just before it.
 */
#include "sync/dryrun/DryRunReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "booking/RefusalMark.h"
#include "booking/ZeitDatBuchung.h"
#include "platform/text/DateTime.h"

namespace zs {
namespace {

constexpr const char* kPrefix = "Probelauf ";

// An empty value prints as "-", so a column is never blank in a line.
std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

// A missing value and an empty one both print as "-".
std::string OrDash(const std::optional<std::string>& text) {
    return text ? OrDash(*text) : "-";
}

// Two decimals: 7.5 gives "7.50".
std::string Hours(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// What the booking module's result means to the person who has to clear the mark: for an
// error, the error's own message when there is one.
std::string Grund(const TZeitDatErgebnis& e) {
    if (e.Ergebnis == TBuchungsergebnis::Fehler && !e.Grund.empty())
        return e.Grund;
    return std::string(RefusalMark(e.Ergebnis).Meaning());
}

}  // namespace

DryRunReport::DryRunReport(fb::Connection& connection, TLogString print)
    : print_(std::move(print)),
      qryTag(connection,
             "SELECT ZEANFANG, ZEENDE, ZEPAUSEN, ZEPAUBEZ, ZETARMTAT, ZEUESTDKZ, ZEZUKZ, ZEZUME, "
             "ZEOFNUMM\r\n"
             "FROM ZEITERFA WHERE ZEMINUMM = :MINUMM AND ZEAUFZDAT = :DATUM ORDER BY ZEANFANG") {}

// Rounds to whole minutes before splitting, so 7.999 hours is 479.94 minutes, rounds to 480 and
// prints "08:00". The hours are not wrapped at 24, so 25.5 prints "25:30".
std::string DryRunReport::Uhrzeit(double hours) {
    const long minutes = std::lround(hours * 60.0);
    char text[48];
    std::snprintf(text, sizeof text, "%02ld:%02ld", minutes / 60, minutes % 60);
    return text;
}

std::string DryRunReport::IsoDatum(TDateTime day) {
    return IsoDate(DecodeDateTime(DayNumber(day)));
}

// Only the first occurrence of the key is masked. The digest runs from after the asterisk to the
// next quote, and each of its characters becomes 'x', keeping its length: `"Passwort": "*abc"`
// prints as `"Passwort": "*xxx"`. Without the key or a closing quote, the document prints
// unchanged.
void DryRunReport::Upload(const std::string& document) {
    std::string shown = document;
    const std::string key = "\"Passwort\": \"*";
    if (const auto at = shown.find(key); at != std::string::npos) {
        const auto digest = at + key.size();
        const auto end = shown.find('"', digest);
        if (end != std::string::npos)
            shown.replace(digest, end - digest, std::string(end - digest, 'x'));
    }
    print_(kPrefix + std::string("syncdata3.php (nicht gesendet): ") + shown);
}

void DryRunReport::ZeitDat(const RecordList<TimeRecord>& zeiten,
                           const std::vector<SetAside>& beiseite,
                           const std::vector<std::string>& names) {
    std::size_t index = 0;
    for (const TimeRecord& r : zeiten) {
        // When `names` is shorter than the list, the remaining records fall back to their place in
        // the reply.
        const std::string& name = index < names.size() ? names[index] : r.where;
        ++index;
        // A set-aside record is matched by its place in the reply alone, and none of its rows are
        // printed.
        if (std::any_of(beiseite.begin(), beiseite.end(),
                        [&r](const SetAside& a) { return a.where == r.where; }))
            continue;
        const std::string refusal = DownloadReply::SplitRefusal(r);
        for (const DaySpan& d : DownloadReply::DaySpans(r)) {
            std::string line = kPrefix + std::string("ZEITDAT ") + name + ": MINUMM " + r.MINUMM +
                               ", DATUM " + IsoDatum(d.DATUM) + ", " + Uhrzeit(d.ANFANG) + "-" +
                               Uhrzeit(d.ENDE) + " (ANFANG " + Hours(d.ANFANG) + ", ENDE " +
                               Hours(d.ENDE) + "), TANUMM " + OrDash(r.TANUMM) + ", ANUMM " +
                               OrDash(r.ANUMM) + ", OFNUMM " + OrDash(r.OFNUMM) + ", KENNZEICHEN " +
                               OrDash(r.KENNZEICHEN);
            // A span the day split refuses has its one row printed with the error mark and the
            // reason.
            if (!refusal.empty())
                line +=
                    ", FEHLER " + RefusalMark(TBuchungsergebnis::Fehler).Text() + ": " + refusal;
            print_(line);
        }
    }
}

void DryRunReport::Quarantine(const std::string& reason) {
    print_(kPrefix + std::string("Quarantäne (nicht geschrieben): ") + reason);
}

// The rows come ordered by ZEANFANG. Each becomes one text, which After compares with what Before
// kept.
std::vector<std::string> DryRunReport::Tagesbuchungen(const TZeitDatSatz& satz) {
    qryTag.setString("MINUMM", satz.MINUMM);
    qryTag.setDateTime("DATUM", satz.DATUM);
    std::vector<std::string> rows;
    for (qryTag.open(); !qryTag.eof(); qryTag.next()) {
        auto text = [this](const char* name) { return OrDash(qryTag.field(name).asString()); };
        auto hours = [this](const char* name) { return qryTag.field(name).asFloat(); };
        rows.push_back(Uhrzeit(hours("ZEANFANG")) + "-" + Uhrzeit(hours("ZEENDE")) + " (ZEANFANG " +
                       Hours(hours("ZEANFANG")) + ", ZEENDE " + Hours(hours("ZEENDE")) +
                       "), Pausen " + Hours(hours("ZEPAUSEN")) + ", bezahlte Pausen " +
                       Hours(hours("ZEPAUBEZ")) + ", Tätigkeit " + text("ZETARMTAT") +
                       ", Überstunden " + text("ZEUESTDKZ") + ", Zulage " + text("ZEZUKZ") + " " +
                       Hours(hours("ZEZUME")) + ", Angebot " + text("ZEOFNUMM"));
    }
    qryTag.close();
    return rows;
}

void DryRunReport::Before(const TZeitDatSatz& satz) {
    vorher_ = Tagesbuchungen(satz);
}

// A new row that is identical in every printed column to a row from before the booking is not
// shown as added.
void DryRunReport::After(const TZeitDatSatz& satz, const TZeitDatErgebnis& ergebnis) {
    const std::string wer = "MINUMM " + satz.MINUMM + ", DATUM " + IsoDatum(satz.DATUM) + ", ";
    // Any result other than Gebucht prints one line with the mark and the reason, and no rows.
    if (ergebnis.Ergebnis != TBuchungsergebnis::Gebucht) {
        print_(kPrefix + std::string("abgewiesen: ") + wer + Uhrzeit(satz.ANFANG) + "-" +
               Uhrzeit(satz.ENDE) + ": " + RefusalMark(ergebnis.Ergebnis).Text() + " " +
               Grund(ergebnis));
        return;
    }
    // The rows the booking added: the day's rows now that were not there before it.
    for (const std::string& row : Tagesbuchungen(satz))
        if (std::find(vorher_.begin(), vorher_.end(), row) == vorher_.end())
            print_(kPrefix + std::string("ZEITERFA: ") + wer + row);
}

// For a download the line also says that nothing was stored and that deldata.php was not sent.
void DryRunReport::Ende(bool download) {
    print_(kPrefix + std::string(download ? "beendet: nichts gespeichert, deldata.php nicht "
                                            "gesendet"
                                          : "beendet: nichts gesendet"));
}

}  // namespace zs
