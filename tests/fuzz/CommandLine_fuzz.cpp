// The switches: arguments (separated by NUL bytes in the input, as no argument can hold one)
// are read without a crash, any refusal is one of the program's own errors, and both ways of
// building the command line agree. A flag is set exactly when an argument names it, and a
// value given first with `-name:value` is the one read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "app/CommandLine.h"
#include "platform/run/Errors.h"
#include "platform/text/TextCodec.h"

namespace {

using zs::fuzz::Require;

std::vector<std::string> SplitAtNul(std::string_view data) {
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t nul; (nul = data.find('\0', start)) != std::string_view::npos; start = nul + 1)
        args.emplace_back(data.substr(start, nul - start));
    args.emplace_back(data.substr(start));
    return args;
}

bool NamesFlag(const std::vector<std::string>& args, std::string_view name) {
    for (const auto& a : args)
        if (!a.empty() && (a[0] == '-' || a[0] == '/') &&
            zs::AsciiUpperCase(std::string_view(a).substr(1)) == zs::AsciiUpperCase(name))
            return true;
    return false;
}

bool Same(const zs::RunSwitches& a, const zs::RunSwitches& b) {
    return a.s == b.s && a.g == b.g && a.v == b.v && a.fnr == b.fnr && a.fid == b.fid &&
           a.pw == b.pw && a.z == b.z && a.oFertAbg == b.oFertAbg;
}

// Every refusal must be one of the program's errors with a message to show.
template <typename Read>
bool TryRead(Read read, zs::RunSwitches& out) {
    try {
        out = read();
        return true;
    } catch (const zs::Error& e) {
        Require(*e.what() != '\0', "a refused switch says why");
        return false;
    }
}

void CheckFlags(const std::vector<std::string>& args, const zs::RunSwitches& r) {
    Require(r.s == NamesFlag(args, "s"), "-s is set exactly when given");
    Require(r.g == NamesFlag(args, "g"), "-g is set exactly when given");
    Require(r.v == NamesFlag(args, "v"), "-v is set exactly when given");
    Require(r.z == NamesFlag(args, "z"), "-z is set exactly when given");
    Require(r.oFertAbg == NamesFlag(args, "oFertAbg"), "-oFertAbg is set exactly when given");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args =
        SplitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));

    zs::RunSwitches fromVector;
    const bool read =
        TryRead([&] { return zs::RunSwitches::From(zs::CommandLine(args)); }, fromVector);

    std::vector<std::string> argvStore{"zeitsync"};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    zs::RunSwitches fromArgv;
    const bool readArgv = TryRead(
        [&] {
            return zs::RunSwitches::From(
                zs::CommandLine(static_cast<int>(argvStore.size()), argv.data()));
        },
        fromArgv);
    Require(read == readArgv, "argv and an argument list are refused alike");
    if (!read)
        return 0;
    Require(Same(fromVector, fromArgv), "argv and an argument list read alike");
    CheckFlags(args, fromVector);

    // The first occurrence of a value switch counts, whatever follows it.
    const std::string pw = args.front();
    const std::int32_t fnr = static_cast<std::int32_t>(size * 7919) - 1'000'000;
    std::vector<std::string> given{"-pw:" + pw, "/FNR:" + std::to_string(fnr)};
    given.insert(given.end(), args.begin(), args.end());
    zs::RunSwitches first;
    if (TryRead([&] { return zs::RunSwitches::From(zs::CommandLine(given)); }, first)) {
        // -wartend needs no password and keeps none.
        Require(first.pw == (first.wartend ? std::string() : pw),
                "-pw:<text> given first reads as <text>");
        Require(first.fnr == fnr, "/FNR:<number> given first reads as the number");
    }
    return 0;
}
