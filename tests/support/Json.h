#pragma once

#include <rapidjson/document.h>

#include <string>

namespace zs::test {

/// The JSON document `text` holds; a text that is not one fails the test that asked, naming it.
rapidjson::Document ParsedJson(const std::string& text);

/// The JSON document in the file `path` (a run summary).
rapidjson::Document ReadJson(const std::string& path);

}  // namespace zs::test
