/*
 * Builds the RETURNING list each ZEITDAT write carries, turns the returned columns back into what
 * a replaced row held, and deletes the rows a shortened record left on later days. Read skips
 * inserts and unchanged rows and is reused on the delete's returned row. RemoveTail runs the
 * prepared delete one day at a time, feeding each result back through Read until a day holds no
 * matching row, the deleted row ends before midnight, or the day holds a row this download wrote.
 * Element and Text render a replaced row for the quarantine element and the log.
 */
#include "sync/download/ReplacedRows.h"

#include "platform/text/DateTime.h"
#include "platform/text/JsonString.h"
#include "platform/text/Locale.h"
#include "platform/text/TextCodec.h"
#include "sync/download/WrittenKeys.h"

namespace zs {
namespace {

// What a row held (`old` names it: "OLD." in an update, nothing in a deletion); `changed` tells
// an update from one that wrote the same values again.
std::string ReturningList(const std::string& old, const std::string& changed) {
    std::string list = "RETURNING ";
    // This order fixes the indexes Read uses: 0 MINUMM, 1 ENDE, 2 TANUMM, 3 ANUMM, 4 OFNUMM, 5
    // KENNZEICHEN, 6 FEHLER, then the changed flag at 7, the remark as text at 8 and the long
    // remark at 9, ten columns as kColumns says.
    for (const char* column :
         {"MINUMM", "ENDE", "TANUMM", "ANUMM", "OFNUMM", "KENNZEICHEN", "FEHLER"})
        list += old + column + ", ";
    // The IIF returns the blob only when the remark is over 8,000 characters, so a short remark
    // arrives once, as text at column 8.
    return list + "\r\n" + changed + ",\r\nCAST(SUBSTRING(" + old +
           "BEMERKUNG FROM 1 FOR 8000) AS VARCHAR(8000)),\r\nIIF(CHAR_LENGTH(" + old +
           "BEMERKUNG) > 8000, " + old + "BEMERKUNG, NULL)";
}

// A NULL column becomes nullopt, so it stays apart from an empty text in the log and in the JSON.
std::optional<std::string> Text(const fb::Field& f) {
    if (f.isNull())
        return std::nullopt;
    return f.asString();
}

std::string OrDash(const std::optional<std::string>& v) {
    return v ? *v : "-";
}

std::string Json(const std::optional<std::string>& v) {
    return v ? JsonString(*v) : std::string("null");
}

}  // namespace

// The delete uses no prefix, naming the deleted row's own columns, and the constant 1 as changed
// flag, so Read treats every deleted row as replaced; IS NOT DISTINCT FROM lets NULL match NULL.
ReplacedRows::ReplacedRows(fb::Connection& connection)
    : qryDelTail(connection,
                 "DELETE FROM ZEITDAT\r\n"
                 "WHERE MINUMM = :MINUMM AND DATUM = :DATUM AND ANFANG = 0\r\n"
                 "AND TANUMM IS NOT DISTINCT FROM :TANUMM AND ANUMM IS NOT DISTINCT FROM "
                 ":ANUMM\r\n"
                 "AND OFNUMM IS NOT DISTINCT FROM :OFNUMM AND KENNZEICHEN IS NOT DISTINCT "
                 "FROM :KENNZEICHEN\r\n"
                 "AND BEMERKUNG IS NOT DISTINCT FROM :BEMERKUNG\r\n" +
                     ReturningList("", "1")) {}

// OLD. names the row before the write; IS DISTINCT FROM counts NULL against NULL as equal, and
// FEHLER is not compared, so only a change of the written columns sets the flag.
std::string ReplacedRows::Returning() {
    return ReturningList(
        "OLD.",
        "IIF(OLD.ENDE IS DISTINCT FROM NEW.ENDE OR OLD.TANUMM IS DISTINCT FROM "
        "NEW.TANUMM OR OLD.ANUMM IS DISTINCT FROM NEW.ANUMM OR OLD.OFNUMM IS DISTINCT "
        "FROM NEW.OFNUMM OR OLD.KENNZEICHEN IS DISTINCT FROM NEW.KENNZEICHEN OR "
        "OLD.BEMERKUNG IS DISTINCT FROM NEW.BEMERKUNG, 1, 0)");
}

// `first` skips the columns ahead of the returned list, such as the batch's SLOT at column 0;
// DATUM and ANFANG come from `d`, since the key did not change, and ENDE from the old row.
std::optional<ReplacedRow> ReplacedRows::Read(const fb::Query& q, std::size_t first,
                                              const DaySpan& d) {
    const auto old = [&](std::size_t i) { return q.field(first + i); };
    // No old row (an insert), or one that held the same values.
    if (old(0).isNull() || old(7).asInteger() == 0)
        return std::nullopt;
    ReplacedRow row{.piece = {d.DATUM, d.ANFANG, old(1).asFloat()},
                    .MINUMM = Text(old(0)),
                    .TANUMM = Text(old(2)),
                    .ANUMM = Text(old(3)),
                    .OFNUMM = Text(old(4)),
                    .KENNZEICHEN = Text(old(5)),
                    .FEHLER = Text(old(6)),
                    .BEMERKUNG = Text(old(8))};
    // A remark longer than the text column comes whole as a blob.
    if (!old(9).isNull())
        row.BEMERKUNG = old(9).asString();
    return row;
}

std::vector<ReplacedRow> ReplacedRows::RemoveTail(const ReplacedRow& last, double newEnde,
                                                  const WrittenKeys& keys) {
    std::vector<ReplacedRow> removed;
    // Nothing to remove when the old row stopped before midnight, when the new row still reaches
    // 24.0, or when the old row had no employee number to match on.
    if (!last.EndsAtMidnight() || newEnde == 24.0 || !last.MINUMM)
        return removed;
    TimeRecord owner;
    owner.MINUMM = *last.MINUMM;
    // Each pass deletes the row at ANFANG 0 of the next day, e.g. day D ended at 24, so D+1 is
    // tried; if that row ended at 8.5 the loop stops after it. `last`'s values are bound
    // throughout, and any deleted row matched them.
    for (ReplacedRow before = last; before.EndsAtMidnight();) {
        const DaySpan next{before.piece.DATUM + 1, 0.0, 0.0};
        // A row this download wrote belongs to a record delivered now.
        if (keys.Meets(owner, {next}))
            break;
        qryDelTail.setString("MINUMM", owner.MINUMM);
        qryDelTail.setDateTime("DATUM", next.DATUM);
        qryDelTail.setValue("TANUMM", fb::Value::textOrNull(last.TANUMM));
        qryDelTail.setValue("ANUMM", fb::Value::textOrNull(last.ANUMM));
        qryDelTail.setValue("OFNUMM", fb::Value::textOrNull(last.OFNUMM));
        qryDelTail.setValue("KENNZEICHEN", fb::Value::textOrNull(last.KENNZEICHEN));
        qryDelTail.setValue("BEMERKUNG", fb::Value::textOrNull(last.BEMERKUNG));
        qryDelTail.execute();
        // Read yields nullopt when the returned MINUMM is NULL, which ends the chain.
        std::optional<ReplacedRow> row = Read(qryDelTail, 0, next);
        if (!row)
            break;
        removed.push_back(*row);
        before = std::move(*row);
    }
    return removed;
}

std::string ReplacedRow::Element() const {
    // DATUM counts whole days and the hours become a fraction of one: ANFANG 6.5 adds 6.5 / 24 day
    // (06:30), and ENDE 24 gives the next day's midnight.
    const auto at = [&](double hours) {
        return JsonString(IsoDateTime(DecodeDateTime(piece.DATUM + hours / 24.0)));
    };
    return "{\"ANFANG\":" + at(piece.ANFANG) + ",\"ENDE\":" + at(piece.ENDE) +
           ",\"MINUMM\":" + Json(MINUMM) + ",\"TANUMM\":" + Json(TANUMM) +
           ",\"OFNUMM\":" + Json(OFNUMM) + ",\"ANUMM\":" + Json(ANUMM) +
           ",\"BEMERKUNG\":" + Json(BEMERKUNG) + ",\"KENNZEICHEN\":" + Json(KENNZEICHEN) +
           ",\"FEHLER\":" + Json(FEHLER) + "}";
}

// The log shows a remark's first 80 characters; the file keeps it whole.
std::string ReplacedRow::Text(const std::string& by, bool removed) const {
    // `removed` picks the wording for a row deleted behind a shorter record rather than one
    // overwritten at the same key.
    std::string text = by + (removed ? " endet früher; entfernt ist" : " ersetzt") +
                       " die ZEITDAT-Zeile DATUM " + locale::FormatShortDate(piece.DATUM) +
                       ", ANFANG " + locale::FloatToStr(piece.ANFANG) +
                       " eines früheren Abrufs: sie hielt ENDE " + locale::FloatToStr(piece.ENDE) +
                       ", TANUMM " + OrDash(TANUMM) + ", ANUMM " + OrDash(ANUMM) + ", OFNUMM " +
                       OrDash(OFNUMM) + ", KENNZEICHEN " + OrDash(KENNZEICHEN) + ", BEMERKUNG \"" +
                       Utf8FirstCharacters(BEMERKUNG.value_or(""), 80) + "\"";
    // The download never writes FEHLER: a row that waited with a mark keeps it.
    if (FEHLER)
        text +=
            removed ? "; sie wartete mit " + *FEHLER : "; ihre Fehlermarke " + *FEHLER + " bleibt";
    return text;
}

}  // namespace zs
