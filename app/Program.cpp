#include "app/Program.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "app/CommandLine.h"
#include "platform/Console.h"
#include "platform/Errors.h"
#include "platform/Locale.h"
#include "sync/DMain.h"

namespace zs {
namespace {

// Exit code of a run that ended with the error line: a scheduler must see that it failed.
constexpr int kExitError = 3;

std::string TypeNameOf(const std::exception& e) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? name.get() : typeid(e).name();
}

void Run(const RunSwitches& sw) {
    auto dmMain = std::make_unique<TdmMain>();
    if (sw.v)
        dmMain->OnLogString = &TMyLog::Log2Console;
    dmMain->Initialize(sw.fid, sw.pw, sw.z, sw.oFertAbg);
    dmMain->ConnectToDB(sw.fnr);
    if (sw.s)
        dmMain->DoSyncData();
    if (sw.g)
        dmMain->DoGetData();
}

}  // namespace

int RunProgram(int argc, char** argv) {
    locale::Initialize();
    const RunSwitches sw = RunSwitches::From(CommandLine(argc, argv));
    if (sw.fid == 0) {
        console::WriteLine("FirmenID (Parameter fid) fehlt");
        return 1;
    }
    if (sw.pw.empty()) {
        console::WriteLine("Passwort (Parameter pw) fehlt");
        return 2;
    }
    try {
        Run(sw);
        return 0;
    } catch (const Error& e) {
        console::WriteLine(e.typeName() + ": " + e.what());
    } catch (const std::exception& e) {
        console::WriteLine(TypeNameOf(e) + ": " + e.what());
    }
    return kExitError;
}

}  // namespace zs
