// The INI reader: any file content is read without a crash or an error. A value comes back
// trimmed and on one line, names match without regard to case, and no line, however broken,
// hides a section written after it.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/text/IniFile.h"
#include "platform/text/TextCodec.h"

namespace {

using zs::fuzz::Require;

std::string& IniPath() {
    static std::string path;
    return path;
}

void WriteIni(std::string_view content) {
    std::ofstream out(IniPath(), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// The first "[section]" and "key=" pair of the input, when it has such simple lines.
void CheckFirstPair(const zs::IniFile& ini, std::string_view content) {
    const auto open = content.find('[');
    const auto close = content.find(']', open);
    const auto eq = content.find('=', close);
    if (open == std::string_view::npos || close == std::string_view::npos ||
        eq == std::string_view::npos)
        return;
    const std::string section(zs::TrimBlanks(content.substr(open + 1, close - open - 1)));
    const auto keyStart = content.rfind('\n', eq);
    if (keyStart == std::string_view::npos || keyStart < close)
        return;
    const std::string key(zs::TrimBlanks(content.substr(keyStart + 1, eq - keyStart - 1)));
    const std::string value = ini.ReadString(section, key, "\n");
    Require(value == ini.ReadString(Lower(section), zs::AsciiUpperCase(key), "\n"),
            "names match without regard to case");
    if (value != "\n") {
        Require(value == zs::TrimBlanks(value), "a value comes back without surrounding blanks");
        Require(value.find('\n') == std::string::npos, "a value stays on its line");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    IniPath() = zs::fuzz::PrivateDirectory() + "/firmen.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    WriteIni(content);
    const zs::IniFile ini(IniPath());
    CheckFirstPair(ini, content);

    // A section of the input named like the probe would answer for it: then skip the probe.
    if (zs::AsciiUpperCase(content).find("ZSPROBE") != std::string::npos)
        return 0;
    WriteIni(std::string(content) + "\n[ZsProbe]\nkey = the value \n");
    const zs::IniFile probed(IniPath());
    Require(probed.SectionExists("zsprobe"), "a section after any content is found");
    Require(probed.ReadString("ZSPROBE", "Key", "-") == "the value",
            "a key after any content is read");
    return 0;
}
