/*
 * Parses JSON with RapidJSON. Text that fails to parse records a non-fatal test failure and yields
 * an empty object, so the test can go on.
 */
#include "support/Json.h"

#include <gtest/gtest.h>

#include "support/Process.h"

namespace zs::test {

rapidjson::Document ParsedJson(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    EXPECT_FALSE(document.HasParseError()) << "no JSON document: " << text;
    if (document.HasParseError())
        document.SetObject();
    return document;
}

rapidjson::Document ReadJson(const std::string& path) {
    return ParsedJson(ReadFile(path));
}

}  // namespace zs::test
