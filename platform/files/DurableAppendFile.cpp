#include "platform/files/DurableAppendFile.h"

#include "platform/files/RegularFile.h"
#include "platform/run/Errors.h"

namespace zs {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& what, const std::string& why) {
    throw Exception("Die Datei " + path + " " + what + ": " + why);
}

}  // namespace

// What was appended before this call stays as it was: a write or flush that fails (a full
// disk) is cut back to the old end, so that no half entry is left for the next append to run
// into. The callers append under the run lock, so no other process appends meanwhile.
void DurableAppendFile::Append(const std::string& path, std::string_view bytes) {
    RegularFile file = RegularFile::Open(path, RegularFile::Access::Append, "Die Datei");
    if (!file.ownedByAccount())
        throw Exception("Die Datei " + path +
                        " ist keine gewöhnliche Datei dieses Benutzers; nichts angehängt");
    const std::uint64_t before = file.size();
    std::string why = file.writeAll(bytes);
    const char* what = "lässt sich nicht schreiben";
    if (why.empty()) {
        why = file.sync();
        what = "lässt sich nicht auf die Platte schreiben";
    }
    if (!why.empty()) {
        const std::string cut = file.truncate(before);
        (void)file.sync();
        Fail(path, what,
             why + (cut.empty() ? "; nichts angehängt"
                                : "; das Angefangene ließ sich nicht entfernen: " + cut));
    }
    if (const std::string closed = file.close(); !closed.empty())
        Fail(path, "lässt sich nicht schließen", closed);
    if (file.created())
        if (const std::string synced = RegularFile::SyncDirectoryOf(path); !synced.empty())
            Fail(path, "ist angelegt, ihr Verzeichnis aber nicht auf die Platte geschrieben",
                 synced);
}

}  // namespace zs
