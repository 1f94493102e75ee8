#include "platform/files/StateDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/LockDirectory.h"
#include "platform/run/Environment.h"
#include "platform/run/Errors.h"
#include "platform/run/posix/ServiceAccount.h"

namespace zs {

std::string StateDirectory::ServicePath() {
    return ZEITSYNC_SERVICE_STATE_DIR;
}

std::string StateDirectory::DefaultPath() {
    // Root and the service account lock in one place; the alert's command, run by root, must
    // list what the service set aside.
    if (SharesMachinePlaces())
        return ServicePath();
    // The XDG base directories must be absolute; a relative value is to be ignored.
    if (const auto xdg = GetEnv("XDG_STATE_HOME"); xdg && xdg->starts_with('/'))
        return *xdg + "/zeitsync";
    const auto home = GetEnv("HOME");
    if (!home || home->empty())
        throw Exception(
            "Kein Zustandsverzeichnis: weder ZEITSYNC_STATE_DIR, STATE_DIRECTORY, "
            "XDG_STATE_HOME noch HOME ist gesetzt");
    return *home + "/.local/state/zeitsync";
}

void StateDirectory::Create(const std::string& path) {
    // Each missing level is made here, private to the user; levels that exist are left as
    // they are.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string level = path.substr(0, end);
        if (!level.empty() && mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            const int error = errno;
            throw Exception("Das Zustandsverzeichnis " + path + " lässt sich nicht anlegen (" +
                            level + "): " + std::strerror(error));
        }
        if (end == std::string::npos)
            break;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Exception("Das Zustandsverzeichnis " + path + " lässt sich nicht anlegen");
    // Root's first run on an install without the package makes the service's directory as
    // the package does, so that the service account's runs can use it too.
    const auto service = ServiceAccount::Find();
    if (path == ServicePath() && geteuid() == 0 && st.st_uid == 0 && service &&
        (chown(path.c_str(), service->uid, service->gid) != 0 || chmod(path.c_str(), 0750) != 0)) {
        const int error = errno;
        throw Exception("Das Zustandsverzeichnis " + path +
                        " lässt sich nicht dem Dienstkonto übergeben: " + std::strerror(error));
    }
}

}  // namespace zs
