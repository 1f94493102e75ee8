// The registry value: the stored text is a decimal 32-bit integer (blanks around it allowed)
// or the read is refused with ERegistryError naming the file; a written value reads back.
// ParseInt32/ParseInt64, which turn the text into the number, are checked against a plain
// digit-by-digit reading of the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/run/Errors.h"
#include "platform/run/Registry.h"
#include "platform/text/IntegerText.h"
#include "platform/text/TextCodec.h"

namespace {

using zs::fuzz::Require;

constexpr std::string_view kKey = "Software\\Holvik\\Orvex\\";
constexpr std::string_view kName = "FuzzValue";

// An optional sign, then one or more digits, in the type's range.
template <typename T>
std::optional<T> DecimalOf(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    __int128 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > static_cast<__int128>(std::numeric_limits<T>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<T>::max())
        return std::nullopt;
    return static_cast<T>(value);
}

void CheckParse(std::string_view text) {
    Require(zs::ParseInt32(text) == DecimalOf<std::int32_t>(text),
            "ParseInt32 reads exactly a signed decimal in range");
    Require(zs::ParseInt64(text) == DecimalOf<std::int64_t>(text),
            "ParseInt64 reads exactly a signed decimal in range");
}

void CheckRegistry(std::string_view stored) {
    const std::string path = zs::Registry::ValuePath(kKey, kName);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(stored.data(), static_cast<std::streamsize>(stored.size()));
    }
    const auto expected = DecimalOf<std::int32_t>(zs::TrimBlanks(stored));
    try {
        const auto value = zs::Registry::ReadInteger(kKey, kName);
        Require(value.has_value() && value == expected, "a stored number reads as itself");
    } catch (const zs::ERegistryError& e) {
        Require(!expected, "only a text that is no number is refused");
        Require(std::string(e.what()).find(path) != std::string::npos,
                "a refused value names its file");
        return;
    }
    zs::Registry::WriteInteger(kKey, kName, *expected);
    Require(zs::Registry::ReadInteger(kKey, kName) == expected, "a written value reads back");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("XDG_CONFIG_HOME", zs::fuzz::PrivateDirectory().c_str(), 1);
    // The key must exist so that every input reaches the value's parsing.
    zs::Registry::WriteInteger(kKey, kName, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckParse(text);
    CheckRegistry(text);
    return 0;
}
