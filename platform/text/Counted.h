#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zs {

/// A count with its noun as German has it: "1 Zeitensatz", "2 Zeitensätze", "0 Zeitensätze".
inline std::string Counted(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace zs
