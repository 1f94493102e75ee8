#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/firebird/FbQuery.h"
#include "platform/text/DateTime.h"

namespace zs {

namespace fb {
class Connection;
}

/// A named control with a checked state: the name is the setting, the state its value.
struct TCheckBox {
    std::string Name;
    bool Checked = false;
};

/// Settings kept in the database with an INI-file interface: type 1 reads and updates the
/// single values of INIFILE, type 2 the lists of LISTENINI. Values are stored as text;
/// section and setting names are upper-cased before they reach a statement.
class TDBIniFile {
  public:
    /// Prepares nothing yet; the connection must be open when the store reads or writes.
    TDBIniFile(std::int32_t IniFileTyp, fb::Connection& connection);
    ~TDBIniFile();
    TDBIniFile(const TDBIniFile&) = delete;
    TDBIniFile& operator=(const TDBIniFile&) = delete;

    /// The stored text; NULL reads as the empty text.
    std::string ReadString(const std::string& Section, const std::string& Name,
                           const std::string& Default);
    /// `Default` for a missing setting or a NULL value; EConvertError for a non-integer text.
    std::int32_t ReadInteger(const std::string& Section, const std::string& Name,
                             std::int32_t Default);
    /// `Default` for a missing setting, NULL or the empty text; the locale's decimal separator.
    double ReadFloat(const std::string& Section, const std::string& Name, double Default);
    /// True exactly for the text "1".
    bool ReadBool(const std::string& Section, const std::string& Name, bool Default);
    /// A date in the locale's short date form; NULL does not convert.
    TDateTime ReadDate(const std::string& Section, const std::string& Name, TDateTime Default);
    /// Sets the check box to the Boolean setting named like it.
    void ReadCBX(const std::string& Section, TCheckBox& aCBX, bool Default);

    void WriteString(const std::string& Section, const std::string& Name,
                     const std::string& NewValue);
    void WriteInteger(const std::string& Section, const std::string& Name, std::int32_t NewValue);
    /// 15 significant digits with the locale's decimal separator.
    void WriteFloat(const std::string& Section, const std::string& Name, double NewValue);
    /// "1" or "0".
    void WriteBool(const std::string& Section, const std::string& Name, bool NewValue);
    /// The date part only, in the locale's short date form.
    void WriteDate(const std::string& Section, const std::string& Name, TDateTime NewValue);
    /// Stores the check box's state under its name.
    void WriteCBX(const std::string& Section, const TCheckBox& aCBX);

    /// Deletes a whole section of LISTENINI; refused on a store of type 1.
    void EraseSection(const std::string& Section);
    /// Holds all rows of a section, so that reads of it (spelled exactly so) need no statement.
    void FetchWholeSection(const std::string& Section);

  private:
    /// The stored value of a setting: nullopt when there is no row, an empty optional inside
    /// when the row's value is NULL.
    std::optional<std::optional<std::string>> LocateValue(const std::string& Section,
                                                          const std::string& Name);
    void Write(const std::string& Section, const std::string& Name, const std::string& text);
    void CloseSection() noexcept;

    fb::Connection& FConnection;
    std::int32_t FIniTyp;
    fb::Query qryReadINI;
    fb::Query qryReadSection;
    fb::Query qryWriteINI;
    std::string FetchedSection;
    /// NAME and WERT of the fetched section, in the statement's order.
    std::vector<std::pair<std::string, std::optional<std::string>>> FetchedRows;
};

}  // namespace zs
