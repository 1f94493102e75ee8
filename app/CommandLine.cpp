#include "app/CommandLine.h"

#include "platform/IntegerText.h"
#include "platform/TextCodec.h"

namespace zs {
namespace {

bool IsSwitchChar(char c) {
    return c == '-' || c == '/';
}

}  // namespace

CommandLine::CommandLine(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (!a.empty())
            args_.push_back(a);
}

CommandLine::CommandLine(int argc, char** argv)
    : CommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)) {}

bool CommandLine::Flag(std::string_view name) const {
    for (const auto& a : args_)
        if (IsSwitchChar(a[0]) && AsciiEqualsNoCase(std::string_view(a).substr(1), name))
            return true;
    return false;
}

std::string CommandLine::Value(std::string_view name) const {
    for (std::size_t i = 0; i < args_.size(); ++i) {
        const std::string_view a = args_[i];
        if (!IsSwitchChar(a[0]) || !AsciiEqualsNoCase(a.substr(1, name.size()), name))
            continue;
        if (a.size() > 1 + name.size()) {
            std::string_view rest = a.substr(1 + name.size());
            if (rest.front() == ':')
                rest.remove_prefix(1);
            return std::string(rest);
        }
        if (i + 1 < args_.size() && !IsSwitchChar(args_[i + 1][0]))
            return args_[i + 1];
        return {};
    }
    return {};
}

std::int32_t CommandLine::Integer(std::string_view name, std::int32_t defaultValue) const {
    const std::string text = Value(name);
    // Blanks in front of the number are read over, as the switches always did; any other
    // stray character leaves the default.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return defaultValue;
    return ParseInt32(std::string_view(text).substr(first)).value_or(defaultValue);
}

RunSwitches RunSwitches::From(const CommandLine& commandLine) {
    RunSwitches r;
    r.s = commandLine.Flag("s");
    r.g = commandLine.Flag("g");
    r.v = commandLine.Flag("v");
    r.fnr = commandLine.Integer("fnr", 1);
    r.fid = commandLine.Integer("fid", 0);
    r.pw = commandLine.Value("pw");
    r.z = commandLine.Flag("z");
    r.oFertAbg = commandLine.Flag("oFertAbg");
    return r;
}

}  // namespace zs
