#pragma once

#include <string>
#include <string_view>

namespace zs {

/// `text` as a JSON string literal, quotes included, with what JSON requires escaped; the
/// bytes are taken as they are (no check of their encoding).
std::string JsonString(std::string_view text);

}  // namespace zs
