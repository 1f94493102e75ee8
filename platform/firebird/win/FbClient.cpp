#include "platform/firebird/detail/FbClient.h"

#include "platform/run/Errors.h"
#include "platform/text/win/WideText.h"

namespace zs::fb::detail {
namespace {

constexpr const wchar_t* kClientDll = L"fbclient.dll";

// The client stays loaded for the life of the process: the engine's own threads run in it.
class ClientLibrary {
  public:
    ClientLibrary() : module_(LoadLibraryW(kClientDll)) {
        if (module_ == nullptr)
            throw EDatabaseError(
                "Die Firebird-Client-Bibliothek fbclient.dll konnte nicht "
                "geladen werden (Windows-Fehler " +
                win::ErrorText(GetLastError()) +
                "); sie gehört neben zeitsync.exe oder in ein Verzeichnis des PATH");
        master_ = reinterpret_cast<MasterFn>(entry("fb_get_master_interface"));
        sqlCode_ = reinterpret_cast<SqlCodeFn>(entry("isc_sqlcode"));
    }
    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

    Firebird::IMaster* master() const { return master_(); }
    ISC_LONG sqlCode(const ISC_STATUS* status) const { return sqlCode_(status); }

  private:
    using MasterFn = Firebird::IMaster*(ISC_EXPORT*)();
    using SqlCodeFn = ISC_LONG(ISC_EXPORT*)(const ISC_STATUS*);

    void* entry(const char* name) const {
        void* fn = reinterpret_cast<void*>(GetProcAddress(module_, name));
        if (fn == nullptr)
            throw EDatabaseError(std::string("fbclient.dll enthält ") + name +
                                 " nicht (Firebird 3 oder neuer wird gebraucht)");
        return fn;
    }

    HMODULE module_;
    MasterFn master_ = nullptr;
    SqlCodeFn sqlCode_ = nullptr;
};

const ClientLibrary& Library() {
    static const ClientLibrary library;
    return library;
}

}  // namespace

Firebird::IMaster* ClientMaster() {
    return Library().master();
}

ISC_LONG ClientSqlCode(const ISC_STATUS* status) {
    return Library().sqlCode(status);
}

}  // namespace zs::fb::detail
