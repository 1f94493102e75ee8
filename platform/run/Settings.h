#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zs {

/// Every ZEITSYNC_* variable of the environment the program reads; one row each in the table
/// of Settings.cpp.
enum class Setting {
    Password,
    PasswordFile,
    DbUser,
    DbPassword,
    DbConnectTimeout,
    ServiceUrl,
    CaFile,
    HttpTimeout,
    MaxReplyMb,
    LockDir,
    StateDir,
    LogMaxBytes,
    Textfile,
    Trace,
    Stats,
};

/// How a setting's value is read.
enum class SettingKind {
    Text,      ///< any text (a path, a name, a password)
    HttpsUrl,  ///< an https address that ends with "/"
    Number,    ///< a whole number of decimal digits within [min, max]
    Switch,    ///< on when set
};

/// One row of the table: what the manual, --help, docs/install.md and zeitsync.env say about the
/// setting, and how its value is checked.
struct SettingRow {
    Setting setting;
    const char* name;
    SettingKind kind;
    /// The value when the setting is not set; nullptr when the reader decides (or none).
    const char* defaultValue;
    std::int64_t min = 0;
    std::int64_t max = 0;
    /// What a number counts, for the error line ("Anzahl Sekunden").
    const char* unit = "";
    /// The manual's text (UMGEBUNG), German as the manual.
    const char* help = "";
    /// False for the settings of the tools (the benchmark's trace and statement count), which
    /// the user's documentation does not list.
    bool forUsers = true;
};

/// The settings of the environment, read and checked once at start-up. A variable that is set
/// to the empty text counts as not set, for every setting. A malformed value does not end the
/// reading: `Check` names every one, and asking for such a setting raises the same error.
class Settings {
  public:
    /// The table, in the order of the enumeration.
    static std::span<const SettingRow> Table();
    static const SettingRow& Row(Setting setting);

    /// Reads (again) every setting from the environment. Asking for a setting reads them once
    /// when nobody did; a test that changes the environment reads them again.
    static void Load();
    /// Raises Exception naming every setting whose value is malformed or out of its range.
    static void Check();

    /// The text of a setting; its default when it is not set (nullopt without one). Raises
    /// Exception for a malformed value.
    static std::optional<std::string> Text(Setting setting);
    /// The number of a Number setting, or its default. Raises Exception for a malformed value.
    static std::int64_t Number(Setting setting);
    /// True when the setting is set to a non-empty text.
    static bool IsSet(Setting setting);
};

}  // namespace zs
