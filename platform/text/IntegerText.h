#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zs {

/// Reads a decimal integer written as an optional sign ('+' or '-') followed by digits and
/// nothing else: no blanks, no second sign ("+-17" is no number), no hexadecimal. nullopt when
/// the text is not such a number or lies outside the type's range. Callers that accept blanks
/// around a number trim them first.
std::optional<std::int32_t> ParseInt32(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);

}  // namespace zs
