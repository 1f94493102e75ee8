/*
 * Implements a settings store with an INI-file interface over the Firebird tables INIFILE and
 * LISTENINI. The store type chooses three statement texts once, at construction. Every read goes
 * through LocateValue, which answers from the rows held by FetchWholeSection when the section
 * matches and otherwise runs a one-row query. Every write goes through Write, with section and
 * name upper-cased. The typed readers tell a missing row, a NULL value and an unconvertible text
 * apart.
 */
#include "config/CIniFile.h"

#include <string_view>

#include "platform/firebird/FbConnection.h"
#include "platform/run/Errors.h"
#include "platform/text/IntegerText.h"
#include "platform/text/Locale.h"
#include "platform/text/TextCodec.h"

namespace zs {
namespace {

// The three statement texts of a store type: one value, all rows of a section, one write.
struct Statements {
    const char* readValue;
    const char* readSection;
    const char* write;
};

// Type 1 updates only: an UPDATE of a row that does not exist changes nothing, so such a store
// changes existing settings only. Type 2 inserts a missing row.
Statements StatementsOf(std::int32_t typ) {
    switch (typ) {
        case 1:
            return {"Select WERT from inifile where SECTION=:SECTION and NAME=:NAME",
                    "Select NAME,WERT from inifile where SECTION=:SECTION order by NAME",
                    "Update inifile SET WERT=:WERT where SECTION=:SECTION and NAME=:NAME"};
        case 2:
            // IDENT is renamed NAME so that FetchWholeSection reads the same column name for both
            // store types.
            return {"Select WERT from listenini where SECTION=:SECTION and IDENT=:NAME",
                    "Select IDENT as NAME,WERT from listenini where SECTION=:SECTION order by NAME",
                    "Update or Insert into listenini(SECTION,IDENT,WERT) "
                    "Values(:SECTION,:NAME,:WERT)"};
        default:
            // Statements without text: every read, write and fetch fails in the data layer.
            return {"", "", ""};
    }
}

constexpr fb::QueryOptions kOptions{.emptyStringAsNull = true, .booleanDomains = false};

// Suffix for error messages, for example " (setting RATE of section MAIN)".
std::string Where(const std::string& Section, const std::string& Name) {
    return " (setting " + UpperCase(Name) + " of section " + UpperCase(Section) + ")";
}

// Runs a conversion of a stored text and names the setting in a conversion error.
template <typename Convert>
auto Converted(const std::string& Section, const std::string& Name, Convert convert) {
    try {
        // Only EConvertError gets the setting's name added; any other exception passes through
        // unchanged.
        return convert();
    } catch (const EConvertError& e) {
        throw EConvertError(e.what() + Where(Section, Name));
    }
}

}  // namespace

// StatementsOf is called once per query, and each call returns the same texts for a type.
TDBIniFile::TDBIniFile(std::int32_t IniFileTyp, fb::Connection& connection)
    : FConnection(connection),
      FIniTyp(IniFileTyp),
      qryReadINI(connection, StatementsOf(IniFileTyp).readValue, kOptions),
      qryReadSection(connection, StatementsOf(IniFileTyp).readSection, kOptions),
      qryWriteINI(connection, StatementsOf(IniFileTyp).write, kOptions) {}

TDBIniFile::~TDBIniFile() {
    // Drops the held rows and closes the section query before the queries themselves are
    // destroyed.
    CloseSection();
}

// Leaves FetchedSection alone; each caller clears it so that the held rows and their section name
// are dropped together.
void TDBIniFile::CloseSection() noexcept {
    qryReadSection.close();
    FetchedRows.clear();
}

std::optional<std::optional<std::string>> TDBIniFile::LocateValue(const std::string& Section,
                                                                  const std::string& Name) {
    if (Section.empty())
        throw Exception("Kein Abschnitt angegeben beim Lesen der Einstellung " + Name);
    // Stored names are upper-case, so the held rows are searched with the upper-cased name; the
    // section must match FetchedSection exactly as spelled.
    const std::string name = UpperCase(Name);
    if (Section == FetchedSection) {
        for (const auto& [rowName, wert] : FetchedRows)
            if (rowName == name)
                return wert;
        // A held section is complete, so a name missing from it has no row and needs no query.
        return std::nullopt;
    }
    // A read of any other section drops the held rows, so later reads of the held section query
    // one row at a time again.
    if (!FetchedSection.empty()) {
        FetchedSection.clear();
        CloseSection();
    }
    qryReadINI.setString("SECTION", UpperCase(Section));
    qryReadINI.setString("NAME", name);
    qryReadINI.open();
    // Stays empty (no row) at end of data; otherwise it holds either a text or an empty optional
    // for NULL.
    std::optional<std::optional<std::string>> result;
    try {
        if (!qryReadINI.eof()) {
            const fb::Field wert = qryReadINI.field("WERT");
            result.emplace(wert.isNull() ? std::nullopt
                                         : std::optional<std::string>(wert.asString()));
        }
    } catch (...) {
        // Closes the query on a failed field read too, so the next read can open it again.
        qryReadINI.close();
        throw;
    }
    qryReadINI.close();
    return result;
}

std::string TDBIniFile::ReadString(const std::string& Section, const std::string& Name,
                                   const std::string& Default) {
    const auto found = LocateValue(Section, Name);
    if (!found)
        return Default;
    // A NULL value gives the empty text and not Default; only a missing row gives Default.
    return found->value_or(std::string());
}

std::int32_t TDBIniFile::ReadInteger(const std::string& Section, const std::string& Name,
                                     std::int32_t Default) {
    const auto found = LocateValue(Section, Name);
    if (!found || !*found)
        return Default;
    const std::string& text = **found;
    // Blanks around the digits are removed first, so " 42 " reads as 42; an empty text gives no
    // value and raises the error.
    const auto value = ParseInt32(TrimBlanks(text));
    if (!value)
        throw EConvertError("'" + text + "' ist keine gültige ganze Zahl" + Where(Section, Name));
    return *value;
}

double TDBIniFile::ReadFloat(const std::string& Section, const std::string& Name, double Default) {
    const auto found = LocateValue(Section, Name);
    // Unlike ReadInteger, the empty text also falls back to Default instead of failing to convert.
    if (!found || !*found || (*found)->empty())
        return Default;
    return Converted(Section, Name, [&] { return locale::StrToFloat(**found); });
}

bool TDBIniFile::ReadBool(const std::string& Section, const std::string& Name, bool Default) {
    const auto found = LocateValue(Section, Name);
    if (!found)
        return Default;
    // A NULL value gives false and not Default; any text other than "1", such as "true", is false.
    return found->has_value() && **found == "1";
}

TDateTime TDBIniFile::ReadDate(const std::string& Section, const std::string& Name,
                               TDateTime Default) {
    const auto found = LocateValue(Section, Name);
    if (!found)
        return Default;
    // A NULL value reads as the empty text, which is no date.
    const std::string text = found->value_or(std::string());
    return Converted(Section, Name, [&] { return locale::StrToDate(text); });
}

void TDBIniFile::ReadCBX(const std::string& Section, TCheckBox& aCBX, bool Default) {
    aCBX.Checked = ReadBool(Section, aCBX.Name, Default);
}

void TDBIniFile::Write(const std::string& Section, const std::string& Name,
                       const std::string& text) {
    qryWriteINI.setString("SECTION", UpperCase(Section));
    qryWriteINI.setString("NAME", UpperCase(Name));
    qryWriteINI.setString("WERT", text);
    // Closing right after the execution leaves the query ready for the next write.
    qryWriteINI.execute();
    qryWriteINI.close();
}

void TDBIniFile::WriteString(const std::string& Section, const std::string& Name,
                             const std::string& NewValue) {
    Write(Section, Name, NewValue);
}

void TDBIniFile::WriteInteger(const std::string& Section, const std::string& Name,
                              std::int32_t NewValue) {
    Write(Section, Name, std::to_string(NewValue));
}

void TDBIniFile::WriteFloat(const std::string& Section, const std::string& Name, double NewValue) {
    Write(Section, Name, locale::FloatToStr(NewValue));
}

void TDBIniFile::WriteBool(const std::string& Section, const std::string& Name, bool NewValue) {
    Write(Section, Name, NewValue ? "1" : "0");
}

void TDBIniFile::WriteDate(const std::string& Section, const std::string& Name,
                           TDateTime NewValue) {
    Write(Section, Name, locale::FormatShortDate(NewValue));
}

void TDBIniFile::WriteCBX(const std::string& Section, const TCheckBox& aCBX) {
    WriteBool(Section, aCBX.Name, aCBX.Checked);
}

void TDBIniFile::EraseSection(const std::string& Section) {
    if (FIniTyp != 2)
        throw Exception("EraseSection ist nur bei listen.ini erlaubt!");
    // Prepared on each call, because only type 2 stores ever use it.
    fb::Query erase(FConnection, "Delete from listenini where SECTION=:SECTION", kOptions);
    erase.setString("SECTION", UpperCase(Section));
    erase.execute();
}

void TDBIniFile::FetchWholeSection(const std::string& Section) {
    // A second call for the same section keeps the held rows and runs no statement.
    if (Section == FetchedSection)
        return;
    CloseSection();
    // Cleared before the query, so a failure part-way leaves no section marked as held.
    FetchedSection.clear();
    qryReadSection.setString("SECTION", UpperCase(Section));
    qryReadSection.open();
    // The rows are held here so that repeated reads can search them from the first again.
    try {
        for (; !qryReadSection.eof(); qryReadSection.next()) {
            const fb::Field wert = qryReadSection.field("WERT");
            FetchedRows.emplace_back(
                qryReadSection.field("NAME").asString(),
                wert.isNull() ? std::nullopt : std::optional<std::string>(wert.asString()));
        }
    } catch (...) {
        CloseSection();
        throw;
    }
    qryReadSection.close();
    // Set only after the last row, so that LocateValue never searches a section held only in part.
    FetchedSection = Section;
}

}  // namespace zs
