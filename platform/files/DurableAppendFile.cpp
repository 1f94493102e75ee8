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
void DurableAppendFile::AppendLines(const std::string& path, std::string_view lines) {
    RegularFile file = RegularFile::Open(path, RegularFile::Access::ReadAppend, "Die Datei");
    if (!file.ownedByAccount())
        throw Exception("Die Datei " + path +
                        " ist keine gewöhnliche Datei dieses Benutzers; nichts angehängt");
    const std::uint64_t before = file.size();
    // An end that cannot be read gets a line break too: an empty line is harmless, two lines
    // in one are not.
    std::string unused;
    const bool onItsOwn = before == 0 || file.readAt(before - 1, 1, unused) == "\n";
    std::string why = file.writeAll(onItsOwn ? std::string(lines) : "\n" + std::string(lines));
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
