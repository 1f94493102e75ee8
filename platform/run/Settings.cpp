/*
 * Reads every ZEITSYNC_* environment variable named in a constant table, checks the numbers and
 * the service address, and keeps the results in one process-wide array indexed by the enumeration.
 * Load fills that array row by row. Text, Number and IsSet load it on first use, then raise a
 * malformed setting's stored problem instead of returning its value. Check gathers every stored
 * problem into one exception, so a start-up check names all bad settings at once, while code
 * asking for a sound setting is not stopped by another setting's fault. Table and Row hand out the
 * rows directly.
 */
#include "platform/run/Settings.h"

#include <array>
#include <cstddef>

#include "platform/http/UrlRedaction.h"
#include "platform/run/Environment.h"
#include "platform/run/Errors.h"
#include "platform/text/IntegerText.h"
#include "platform/text/TextCodec.h"

namespace zs {
namespace {

using enum Setting;
using enum SettingKind;

// A new setting is one row here and one name in the enumeration; the manual's UMGEBUNG section,
// the table of docs/install.md and zeitsync.env are checked against this table by a test.
constexpr SettingRow kTable[] = {
    {Password, "ZEITSYNC_PASSWORD", Text, nullptr, 0, 0, "",
     "Passwort beim Dienst, wenn -pw fehlt"},
    {PasswordFile, "ZEITSYNC_PASSWORD_FILE", Text, nullptr, 0, 0, "",
     "Datei, deren erste Zeile das Passwort ist, wenn weder -pw noch ZEITSYNC_PASSWORD es "
     "geben (etwa ein systemd-Credential); eine Byte-Order-Mark zählt nicht zum Passwort, "
     "UTF-16 mit Byte-Order-Mark wird gelesen; nur eine gewöhnliche Datei wird gelesen; dürfen"
     " andere Konten sie lesen (außer dem des Laufs, seiner Gruppe und der Gruppe zeitsync des "
     "Dienstes), sagt das eine Zeile "
     "\"Warnung:\""},
    {DbUser, "ZEITSYNC_DB_USER", Text, nullptr, 0, 0, "",
     "Benutzer der Datenbank (Standard: SYSDBA bei einer eingebetteten Datenbank, sonst der "
     "eigene Benutzer der Werkstatt-Software)"},
    {DbPassword, "ZEITSYNC_DB_PASSWORD", Text, nullptr, 0, 0, "",
     "Passwort des Benutzers der Datenbank (Standard: das des Standard-Benutzers)"},
    {DbConnectTimeout, "ZEITSYNC_DB_CONNECT_TIMEOUT", Number, "30", 1, 3600, "Anzahl Sekunden",
     "Sekunden, die ein Datenbankserver für die Antwort beim Verbinden hat (Standard 30, "
     "höchstens 3600)"},
    {ServiceUrl, "ZEITSYNC_SERVICE_URL", HttpsUrl, "https://online.orvex.de/zeit/", 0, 0, "",
     "Adresse des Dienstes (https, endet mit /)"},
    {CaFile, "ZEITSYNC_CA_FILE", Text, nullptr, 0, 0, "",
     "PEM-Datei der Zertifikate, denen statt den System-Zertifikaten vertraut wird"},
    {HttpTimeout, "ZEITSYNC_HTTP_TIMEOUT", Number, "120", 1, 3600, "Anzahl Sekunden",
     "Sekunden ohne Fortschritt, bevor eine Anfrage abbricht (Standard 120, höchstens 3600); "
     "eine Anfrage dauert insgesamt höchstens das Zehnfache"},
    {MaxReplyMb, "ZEITSYNC_MAX_REPLY_MB", Number, "256", 1, 4095, "Größe in MiB",
     "größte angenommene Antwort des Dienstes in MiB (Standard 256, höchstens 4095)"},
    {LockDir, "ZEITSYNC_LOCK_DIR", Text, nullptr, 0, 0, "",
     "Verzeichnis der Laufsperren für Konten, die /run/zeitsync nicht schreiben dürfen; es "
     "darf kein symbolischer Verweis sein (wie auch immer der Pfad geschrieben ist), muss "
     "root oder dem laufenden Konto gehören und nur sein Besitzer und seine Gruppe dürfen "
     "darin schreiben. root und das Dienstkonto sperren immer in /run/zeitsync (vom Paket "
     "angelegt, sonst vom ersten Lauf als root, zeitsync:zeitsync 2770), damit Dienst, cron "
     "und eine Shell einander ausschließen. Standard sonst: RUNTIME_DIRECTORY, sonst "
     "$XDG_RUNTIME_DIR/zeitsync, sonst ein privates Verzeichnis zeitsync-<uid> im temporären "
     "Verzeichnis; unter Windows %ProgramData%\\zeitsync"},
    {StateDir, "ZEITSYNC_STATE_DIR", Text, nullptr, 0, 0, "",
     "Zustandsverzeichnis mit den Quarantäne-Dateien (Standard: $STATE_DIRECTORY von systemd, "
     "sonst für root und das Dienstkonto /var/lib/zeitsync, das Verzeichnis des Dienstes, "
     "sonst $XDG_STATE_HOME/zeitsync oder ~/.local/state/zeitsync; unter Windows "
     "%ProgramData%\\zeitsync); ein symbolischer Verweis (auch mit / am Ende geschrieben), ein "
     "Verzeichnis eines anderen Kontos (/var/lib/zeitsync darf root oder dem Dienstkonto "
     "gehören), eines, in dem Gruppe oder andere schreiben dürfen, oder ein fehlendes, das "
     "sich nicht anlegen lässt, wird vor dem Abholen abgelehnt (Exit-Code 3); -check urteilt "
     "ebenso"},
    {LogMaxBytes, "ZEITSYNC_LOG_MAX_BYTES", Number, "10485760", 1, std::int64_t{1} << 40,
     "Anzahl Bytes",
     "Größe in Bytes, über der die Datei von --log vor dem Lauf in DATEI.1 umbenannt wird "
     "(Standard 10485760, 10 MiB)"},
    {Textfile, "ZEITSYNC_TEXTFILE", Text, nullptr, 0, 0, "",
     "Datei für den Textfile-Collector von node_exporter (Name auf .prom), nach jedem Lauf "
     "(nicht nach -check, -wartend oder -dry) ersetzt (neu geschrieben und umbenannt), lesbar "
     "für alle: die Zahlen der Zusammenfassung als Metriken zeitsync_*; lässt sie sich nicht "
     "schreiben, endet ein sonst gelungener Lauf mit 3"},
    {Trace, "ZEITSYNC_TRACE", Text, nullptr, 0, 0, "",
     "Datei, in die jede Anweisung an die Datenbank mit Parametern und Transaktion geschrieben "
     "wird (für die Messung; enthält die Daten des Laufs)",
     false},
    {Stats, "ZEITSYNC_STATS", Switch, nullptr, 0, 0, "",
     "gibt am Ende die Zahl der Anweisungen an die Datenbank auf der Fehlerausgabe aus (für die "
     "Messung)",
     false},
};
constexpr std::size_t kCount = std::size(kTable);

// Settings::Row and ValueOf index kTable and the value array by the enumerator's number. This
// compile-time check fails the build when a row is out of place, for example HttpTimeout (7)
// listed before CaFile (6).
constexpr bool InEnumerationOrder() {
    for (std::size_t i = 0; i < kCount; ++i)
        if (static_cast<std::size_t>(kTable[i].setting) != i)
            return false;
    return true;
}
static_assert(InEnumerationOrder(), "the rows follow the enumeration");

// What one setting holds after reading: whether the environment set it, its text (nullopt: not set
// and no default), its number and, for a malformed value, the error that asking for it raises.
struct Value {
    bool set = false;
    std::optional<std::string> text;
    std::int64_t number = 0;
    std::string problem;
};

// A function-local static, so the array comes into being on first use. It stays nullopt until Load
// has run, which ValueOf and Check test to decide whether to load.
std::optional<std::array<Value, kCount>>& Loaded() {
    static std::optional<std::array<Value, kCount>> values;
    return values;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Digits only: no sign, no blank; a number's range is the row's.
void ReadNumber(const SettingRow& row, Value& value) {
    const std::string& text = *value.text;
    // A leading '+', '-' or blank fails this first-character test before ParseInt64 is asked, so
    // "-5" and " 30" are rejected alike.
    const auto number = !text.empty() && text.front() >= '0' && text.front() <= '9'
                            ? ParseInt64(text)
                            : std::nullopt;
    if (number && *number >= row.min && *number <= row.max) {
        value.number = *number;
        return;
    }
    // On failure number stays 0 beside the problem. ValueOf raises the problem first, so that 0 is
    // never handed out.
    value.problem = std::string(row.name) + " ist keine " + row.unit + " (ganze Zahl von " +
                    std::to_string(row.min) + " bis " + std::to_string(row.max) +
                    "): " + Quoted(text);
}

// The password digest travels in the address: never in the clear.
void ReadHttpsUrl(const SettingRow& row, Value& value) {
    static constexpr std::string_view kScheme = "HTTPS://";
    const std::string& url = *value.text;
    if (url.size() <= kScheme.size() || AsciiUpperCase(url.substr(0, kScheme.size())) != kScheme ||
        url.back() != '/')
        value.problem = std::string(row.name) +
                        " ist keine https-Adresse mit \"/\" am Ende: " + WithoutUserInfo(url);
}

// An empty variable counts as unset and falls back to the row's default. Example:
// ZEITSYNC_HTTP_TIMEOUT="" gives text "120", number 120 and set false. Only Number and HttpsUrl
// rows are checked; Text and Switch rows keep their text as it is.
Value Read(const SettingRow& row) {
    Value value;
    if (auto text = GetEnv(row.name); text && !text->empty()) {
        value.set = true;
        value.text = std::move(text);
    } else if (row.defaultValue != nullptr)
        value.text = row.defaultValue;
    // With neither a value nor a default, for example ZEITSYNC_PASSWORD unset, text stays nullopt
    // and number 0, and there is no problem.
    if (!value.text)
        return value;
    if (row.kind == Number)
        ReadNumber(row, value);
    else if (row.kind == HttpsUrl)
        ReadHttpsUrl(row, value);
    return value;
}

// The stored problem is raised on every request for a malformed setting. Text, Number and IsSet
// therefore all fail alike for it, IsSet included, even though the variable is plainly set.
const Value& ValueOf(Setting setting) {
    if (!Loaded())
        Settings::Load();
    const Value& value = (*Loaded())[static_cast<std::size_t>(setting)];
    if (!value.problem.empty())
        throw Exception(value.problem);
    return value;
}

}  // namespace

// The span views the constant array, which lives for the whole program.
std::span<const SettingRow> Settings::Table() {
    return kTable;
}

const SettingRow& Settings::Row(Setting setting) {
    return kTable[static_cast<std::size_t>(setting)];
}

void Settings::Load() {
    // Every row is read into a local array, which then replaces any earlier reading as a whole.
    std::array<Value, kCount> values;
    for (std::size_t i = 0; i < kCount; ++i)
        values[i] = Read(kTable[i]);
    Loaded() = std::move(values);
}

// Problems are joined with "; " in table order. A bad connect timeout and a bad address give
// "ZEITSYNC_DB_CONNECT_TIMEOUT ist keine …; ZEITSYNC_SERVICE_URL ist keine …". Nothing is thrown
// when every setting is sound.
void Settings::Check() {
    if (!Loaded())
        Load();
    std::string problems;
    for (const Value& value : *Loaded())
        if (!value.problem.empty())
            problems += (problems.empty() ? "" : "; ") + value.problem;
    if (!problems.empty())
        throw Exception(problems);
}

std::optional<std::string> Settings::Text(Setting setting) {
    return ValueOf(setting).text;
}

std::int64_t Settings::Number(Setting setting) {
    return ValueOf(setting).number;
}

bool Settings::IsSet(Setting setting) {
    return ValueOf(setting).set;
}

}  // namespace zs
