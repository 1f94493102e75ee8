/*
 * Runs a Windows program to its end and hands back its exit code and all it wrote to standard
 * output and error. RunChild builds the command line from Quoted arguments and the environment
 * from EnvironmentBlock, and sends both output handles of the child to one file in a
 * ScratchDirectory. It reads that file only after the child has ended, and the directory goes when
 * RunChild returns.
 */
#include "support/win/ChildProcess.h"

#include <windows.h>

#include <stdexcept>

#include "platform/text/TextCodec.h"
#include "platform/text/win/WideText.h"
#include "support/win/ScratchDirectory.h"

namespace zs::test {
namespace {

// One argument as the C runtime of the child splits its command line again.
std::wstring Quoted(const std::wstring& arg) {
    // An argument with no blank, tab or quote passes as it is; an empty one still gets quotes, or
    // the child would not see it.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote each pending backslash is doubled and one more escapes the quote: x, one
        // backslash, a quote, y gives three backslashes and the quote.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// This process's environment with the changes, as the block CreateProcessW takes: sorted,
// names compared without regard to case.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& changes) {
    // The case-blind order makes Path and PATH one entry, so a change given as PATH replaces the
    // inherited Path instead of adding a second one.
    std::map<std::wstring, std::wstring, bool (*)(const std::wstring&, const std::wstring&)> merged(
        [](const std::wstring& a, const std::wstring& b) {
            return _wcsicmp(a.c_str(), b.c_str()) < 0;
        });
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* e = block; *e != L'\0'; e += wcslen(e) + 1) {
        const std::wstring entry(e);
        // Searching from the second character keeps a leading '=' in the name: =C:=C:\work gives
        // the name =C: and the value C:\work.
        const auto eq = entry.find(L'=', 1);
        if (eq != std::wstring::npos)
            merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    FreeEnvironmentStringsW(block);
    for (const auto& [name, value] : changes) {
        if (value.empty())
            merged.erase(win::Widen(name));
        else
            merged[win::Widen(name)] = win::Widen(value);
    }
    std::wstring out;
    for (const auto& [name, value] : merged)
        out += name + L"=" + value + L'\0';
    return out + L'\0';
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, const std::string& workingDir) {
    const ScratchDirectory scratch;
    const std::string outputFile = scratch.file("ausgabe.txt");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE output =
        CreateFileW(win::Widen(outputFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + outputFile);

    std::wstring commandLine = Quoted(win::Widen(program));
    for (const auto& arg : args)
        commandLine += L" " + Quoted(win::Widen(arg));
    std::wstring environment = EnvironmentBlock(env);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    const std::wstring dir = win::Widen(workingDir);
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                        dir.empty() ? nullptr : dir.c_str(), &startup, &process);
    // The parent's copy of the output handle is closed at once; the child keeps its own inherited
    // one until it ends.
    CloseHandle(output);
    if (!started)
        throw std::runtime_error("cannot start " + program + ": " + win::ErrorText(GetLastError()));
    WaitForSingleObject(process.hProcess, INFINITE);
    ChildResult result;
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    result.output = ReadBytes(outputFile);
    return result;
}

}  // namespace zs::test
