#include "app/PasswordSource.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/files/FileSystem.h"
#include "platform/run/Settings.h"

namespace zs {

EnvironmentPassword PasswordFromEnvironment() {
    if (auto password = Settings::Text(Setting::Password))
        return {std::move(password), {}};
    const auto file = Settings::Text(Setting::PasswordFile);
    if (!file)
        return {};
    errno = 0;
    std::ifstream in(PathFromUtf8(*file), std::ios::binary);
    if (!in) {
        const int error = errno;
        return {std::nullopt, "ZEITSYNC_PASSWORD_FILE " + *file + " lässt sich nicht lesen" +
                                  (error != 0 ? ": " + std::string(std::strerror(error)) : "")};
    }
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty())
        return {std::nullopt, "die erste Zeile von ZEITSYNC_PASSWORD_FILE " + *file + " ist leer"};
    return {std::move(line), {}};
}

}  // namespace zs
