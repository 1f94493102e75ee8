/*
 * Keeps registry integers as files under the configuration directory. KeyDirectory turns a
 * backslash-separated key into nested directories, ValuePath appends the value's name, and
 * ReadInteger and WriteInteger read or replace the single decimal number in that file.
 */
#include "platform/run/Registry.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/run/Environment.h"
#include "platform/run/Errors.h"
#include "platform/text/IntegerText.h"
#include "platform/text/TextCodec.h"

namespace zs {
namespace {

// XDG_CONFIG_HOME when set and non-empty, else $HOME/.config, else ./.config under the working
// directory when HOME is unset.
std::filesystem::path Root() {
    if (auto xdg = GetEnv("XDG_CONFIG_HOME"); xdg && !xdg->empty())
        return *xdg;
    const auto home = GetEnv("HOME");
    return std::filesystem::path(home ? *home : ".") / ".config";
}

// The "Software\" prefix matches in any letter case. Empty parts are skipped, so
// "Software\Holvik\\Orvex\" gives <root>/Holvik/Orvex.
std::filesystem::path KeyDirectory(std::string_view key) {
    constexpr std::string_view kSoftware = "Software\\";
    if (AsciiEqualsNoCase(key.substr(0, kSoftware.size()), kSoftware))
        key.remove_prefix(kSoftware.size());
    std::filesystem::path dir = Root();
    std::string part;
    for (char c : key) {
        if (c == '\\') {
            if (!part.empty())
                dir /= part;
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        dir /= part;
    return dir;
}

}  // namespace

std::string Registry::ValuePath(std::string_view key, std::string_view name) {
    return (KeyDirectory(key) / std::string(name)).string();
}

std::optional<std::int32_t> Registry::ReadInteger(std::string_view key, std::string_view name) {
    const std::string path = ValuePath(key, name);
    std::ifstream in(path, std::ios::binary);
    // A file that is missing or cannot be opened counts as an absent value, not as an error.
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    // Surrounding blanks, such as the newline WriteInteger writes after the number, are trimmed
    // before parsing.
    const std::string text(TrimBlanks(content.str()));
    const auto value = ParseInt32(text);
    if (!value)
        throw ERegistryError("Registrierungswert " + std::string(name) + " (" + path +
                             ") ist keine 32-Bit-Ganzzahl: '" + text + "'");
    return *value;
}

void Registry::WriteInteger(std::string_view key, std::string_view name, std::int32_t value) {
    const std::filesystem::path dir = KeyDirectory(key);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        throw ERegistryError("Registrierungsschlüssel kann nicht angelegt werden: " + dir.string() +
                             ": " + ec.message());
    const std::string path = (dir / std::string(name)).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << value << '\n';
    // Closing flushes the stream, so a failed write shows in its state on the next line.
    out.close();
    if (!out)
        throw ERegistryError("Registrierungswert kann nicht geschrieben werden: " + path + ": " +
                             std::strerror(errno));
}

}  // namespace zs
