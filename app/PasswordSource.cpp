#include "app/PasswordSource.h"

#include "platform/files/RegularFile.h"
#include "platform/run/Errors.h"
#include "platform/run/Settings.h"
#include "platform/text/TextCodec.h"

namespace zs {
namespace {

// More than any password's first line; a file larger than this is read only this far.
constexpr std::size_t kMostBytes = 64 * 1024;

// Notepad and other editors put a byte-order mark in front, and may save UTF-16: the mark tells
// the encoding and is no part of the password.
std::string AsUtf8(std::string bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return bytes.substr(3);
    const char* charset = bytes.starts_with("\xFF\xFE")   ? "utf-16le"
                          : bytes.starts_with("\xFE\xFF") ? "utf-16be"
                                                          : nullptr;
    if (charset == nullptr)
        return bytes;
    std::string utf8;
    if (!DecodeToUtf8(std::string_view(bytes).substr(2), charset, utf8))
        return bytes;
    return utf8;
}

}  // namespace

EnvironmentPassword PasswordFromEnvironment() {
    if (auto password = Settings::Text(Setting::Password))
        return {std::move(password), {}, {}};
    const auto file = Settings::Text(Setting::PasswordFile);
    if (!file)
        return {};
    std::string bytes;
    std::string warning;
    try {
        const RegularFile in = RegularFile::OpenToRead(*file, "ZEITSYNC_PASSWORD_FILE");
        std::string error;
        bytes = in.readAll(kMostBytes, error);
        if (!error.empty())
            return {std::nullopt,
                    "ZEITSYNC_PASSWORD_FILE " + *file + " lässt sich nicht lesen: " + error,
                    {}};
        if (in.readableByOthers())
            warning = "Warnung: ZEITSYNC_PASSWORD_FILE " + *file +
                      " dürfen auch andere Konten lesen; nur das Konto des Laufs, seine Gruppe "
                      "und die des Dienstes sollten es dürfen (für den Dienst: chown "
                      "root:zeitsync und chmod 640)";
    } catch (const Exception& e) {
        return {std::nullopt, e.what(), {}};
    }
    std::string line = AsUtf8(std::move(bytes));
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty())
        return {std::nullopt, "die erste Zeile von ZEITSYNC_PASSWORD_FILE " + *file + " ist leer",
                std::move(warning)};
    return {std::move(line), {}, std::move(warning)};
}

}  // namespace zs
