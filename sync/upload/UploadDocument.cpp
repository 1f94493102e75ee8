/*
 * Builds the master-data upload document as one JSON text: a header with the firm id and a
 * password digest, then the employee, activity and order lists. AppendList fills each list from
 * one SQL query on the single shared query object, JsonQuote and JsonDateTime give each column its
 * JSON form, and the three counts are kept in listed_ for LastListed.
 */
#include "sync/upload/UploadDocument.h"

#include "platform/firebird/FbConnection.h"
#include "platform/text/DateTime.h"
#include "sync/ServiceClient.h"

namespace zs {

UploadDocument::UploadDocument(fb::Connection& connection)
    : connection_(connection), query(connection) {}

// Walks the text byte by byte, so bytes of 0x80 and above, and with them multibyte UTF-8
// sequences, pass through unchanged; only ASCII specials and control bytes are rewritten.
std::string UploadDocument::JsonQuote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '/':
                out += "\\/";
                break;
            case '\t':
                break;
            // Control characters left raw would make the document invalid JSON.
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (const auto b = static_cast<unsigned char>(c); b < 0x20) {
                    out += "\\u00";
                    out += "0123456789abcdef"[b >> 4];
                    out += "0123456789abcdef"[b & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string UploadDocument::JsonDateTime(const fb::Field& field) {
    if (field.isNull())
        return "null";
    const DateTimeParts t = DecodeDateTime(field.asDateTime());
    auto digits = [](int value, std::size_t width) {
        std::string text = std::to_string(value);
        // Left-pads with zeros to the width and never cuts: year 987 becomes 0987, while a value
        // already longer than the width stays whole.
        return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
    };
    return "\"" + digits(t.year, 4) + "-" + digits(t.month, 2) + "-" + digits(t.day, 2) + " " +
           digits(t.hour, 2) + ":" + digits(t.minute, 2) + ":" + digits(t.second, 2) + "\"";
}

template <typename Members>
std::size_t UploadDocument::AppendList(std::string& doc, std::string sql, const Members& members) {
    query.setSql(std::move(sql));
    query.open();
    std::size_t count = 0;
    while (!query.eof()) {
        // members() reads the current row through the shared query, so it must run before next()
        // moves on.
        doc += "{" + members() + "}";
        ++count;
        query.next();
        // The comma is written only when another row follows, so there is no trailing comma, and
        // an empty result leaves the brackets empty with a count of 0.
        if (!query.eof())
            doc += ",";
    }
    query.close();
    return count;
}

std::string UploadDocument::BuildSyncData(std::int32_t FirmenID, const std::string& Passwort,
                                          bool OhneFertigungAbgeschl) {
    const fb::Connection::Scope connected(connection_);

    // The password goes into the document only as a star followed by its digest.
    std::string doc = "{\"FirmenID\": " + std::to_string(FirmenID) + ",\"Passwort\": \"*" +
                      ServiceClient::PasswordHash(Passwort) + "\",\"mitarbeiter\": [";
    // Both helpers read from the one shared query, so they only make sense inside a members
    // callback of AppendList while a row is current.
    auto text = [this](const char* column) { return JsonQuote(query.field(column).asString()); };
    auto dateTime = [this](const char* column) { return JsonDateTime(query.field(column)); };

    // Reset first: if a later list's query throws, the lists read before it keep their counts and
    // the rest stay 0.
    listed_ = {};
    listed_.employees = AppendList(
        doc,
        "Select MINUMM,MINAME,MITATSTART,MIARBSTART,MIZTLASTTS\r\n"
        "from MITARBEI WHERE MIONLINEZEIT=1 and \r\n"
        "((MIAUSTR is NULL) or (MIAUSTR>current_timestamp)) order by MINUMM",
        [&] {
            return "\"Numm\": " + text("MINUMM") + ",\"Name\": " + text("MINAME") +
                   ",\"Arbst\": " + dateTime("MIARBSTART") +
                   ",\"Tatst\": " + dateTime("MITATSTART") + ",\"TS\": " + dateTime("MIZTLASTTS");
        });
    doc += "],\"tat\": [";
    listed_.activities = AppendList(
        doc, "Select TaNumm,TaName,Tatart from taetigke where TARMTAT=TANUMM and TAONLINEZEIT=1",
        [&] {
            return "\"Numm\": " + text("TANUMM") + ",\"Name\": " + text("TANAME") +
                   ",\"Art\": " + text("TATART");
        });
    doc += "],\"auftraege\": [";
    std::string orders =
        "Select AOfNumm,ANumm,AKdNumm,AsGegenSt from auftrag where AsAbgeschl is null";
    // The extra condition joins the same where clause, narrowing the open orders further.
    if (OhneFertigungAbgeschl)
        orders += "\r\n and AsFertAbg is Null";
    listed_.orders = AppendList(doc, std::move(orders), [&] {
        return "\"Of\": " + text("AOFNUMM") + ",\"A\": " + text("ANUMM") +
               ",\"Ge\": " + text("ASGEGENST") + ",\"Kd\": " + text("AKDNUMM");
    });
    doc += "]}";
    return doc;
}

}  // namespace zs
