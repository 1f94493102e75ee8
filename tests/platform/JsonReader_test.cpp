/*
 * Checks the JSON reader against fixed inputs. A parsed JsonDocument hands out JsonValue views
 * that walk members and array elements and render scalars as text. Each view carries a path such
 * as "zeiten[2].ANFANG", and every EJsonError message begins with that path. The tests cover the
 * text form of each kind of value, exact and first-wins member lookup, the error wording for wrong
 * kinds and missing parts, refusal of input that is not JSON, very deep nesting, and views that
 * stay usable after their document is moved.
 */
#include "platform/JsonReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/Errors.h"

namespace zs {
namespace {

using ::testing::HasSubstr;

// Runs `f` and returns the message of the EJsonError it raises.
template <typename F>
std::string JsonErrorOf(F f) {
    // Only EJsonError is caught here, so any other exception escapes and fails the test on its
    // own.
    try {
        f();
    } catch (const EJsonError& e) {
        return e.what();
    }
    // Returning an empty string also makes every HasSubstr check on the result fail.
    ADD_FAILURE() << "no EJsonError raised";
    return {};
}

struct TextCase {
    const char* json;  // the value of member "v"
    std::string expected;
};

// Strings come back unescaped as UTF-8. Numbers come back as their literal text, so "0.50" keeps
// its zero and a 23-digit integer beyond 64 bits survives whole. true, false and null give their
// own words.
TEST(JsonReaderText, ValuesGiveTheirTextForm) {
    const TextCase cases[] = {
        {R"("plain")", "plain"},
        {R"("")", ""},
        {R"("a\"b\\c\/d\n\t")", "a\"b\\c/d\n\t"},
        {R"("\u00e4\u20ac")", "\xC3\xA4\xE2\x82\xAC"},  // ä €
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},      // surrogate pair
        {R"("x\u0000y")", std::string("x\0y", 3)},
        {"\"Gr\xC3\xBC\xC3\x9F"
         "e\"",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"42", "42"},
        {"-0", "-0"},
        {"0.50", "0.50"},
        {"1E3", "1E3"},
        {"45123.25", "45123.25"},
        {"12345678901234567890123", "12345678901234567890123"},
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
    };
    for (const auto& c : cases) {
        // Each case is wrapped as the value of member "v", because member lookup starts from an
        // object.
        const std::string doc = std::string(R"({"v":)") + c.json + "}";
        SCOPED_TRACE(doc);
        const JsonDocument d = JsonDocument::parse(doc);
        EXPECT_EQ(d.root().member("v").text(), c.expected);
    }
}

// Objects and arrays have no text form; the error names the path and the kind that was found.
TEST(JsonReaderText, ObjectsAndArraysHaveNoTextForm) {
    const JsonDocument d = JsonDocument::parse(R"({"zeiten":[{"ANFANG":{"x":1},"ENDE":[1]}]})");
    const JsonValue e = d.root().member("zeiten").at(0);
    EXPECT_THAT(JsonErrorOf([&] { (void)e.member("ANFANG").text(); }),
                HasSubstr("zeiten[0].ANFANG: a text value expected, found an object"));
    EXPECT_THAT(JsonErrorOf([&] { (void)e.member("ENDE").text(); }),
                HasSubstr("zeiten[0].ENDE: a text value expected, found an array"));
}

// Names are matched exactly and case-sensitively. Of the two "MINUMM" members, the first one wins,
// and a member whose value is null still counts as present.
TEST(JsonReaderMembers, ExactNameFirstOccurrenceCounts) {
    const JsonDocument d =
        JsonDocument::parse(R"({"MINUMM":"first","minumm":"lower","MINUMM":"second","M":null})");
    const JsonValue r = d.root();
    EXPECT_EQ(r.member("MINUMM").text(), "first");
    EXPECT_EQ(r.member("minumm").text(), "lower");
    EXPECT_TRUE(r.member("M").isNull());
    EXPECT_FALSE(r.member("MINUMM").isNull());
    EXPECT_TRUE(r.hasMember("M"));
    EXPECT_FALSE(r.hasMember("Minumm"));
    EXPECT_FALSE(r.hasMember("MINUMM "));
    // hasMember on a value that is not an object answers false, whereas member() on one throws, as
    // the zeiten[1] case shows.
    EXPECT_FALSE(r.member("M").hasMember("x"));  // not an object: no members, no error
}

TEST(JsonReaderMembers, NameWithEmbeddedZeroIsMatchedWhole) {
    // The name is compared over its full length, so "A" does not match "A\0B".
    const JsonDocument d = JsonDocument::parse(R"({"A\u0000B":1,"A":2})");
    EXPECT_EQ(d.root().member("A").text(), "2");
    EXPECT_EQ(d.root().member(std::string_view("A\0B", 3)).text(), "1");
}

TEST(JsonReaderErrors, MismatchesNameArrayElementAndMember) {
    const JsonDocument d = JsonDocument::parse(
        R"({"zeiten":[{"ANFANG":"x"},[1],{"ANFANG":"y"}],"mitzeiten":"no array"})");
    const JsonValue r = d.root();
    const JsonValue zeiten = r.member("zeiten");
    EXPECT_EQ(zeiten.path(), "zeiten");
    EXPECT_EQ(zeiten.size(), 3u);
    EXPECT_TRUE(zeiten.isArray());
    EXPECT_EQ(zeiten.at(2).member("ANFANG").path(), "zeiten[2].ANFANG");

    EXPECT_THAT(JsonErrorOf([&] { (void)zeiten.at(2).member("ENDE"); }),
                HasSubstr("zeiten[2]: member \"ENDE\" missing"));
    EXPECT_THAT(JsonErrorOf([&] { (void)zeiten.at(1).member("ANFANG"); }),
                HasSubstr("zeiten[1]: an object expected, found an array"));
    // The array has three elements, so index 3 is the first one out of range.
    EXPECT_THAT(JsonErrorOf([&] { (void)zeiten.at(3); }),
                HasSubstr("zeiten[3]: index out of range"));
    EXPECT_THAT(JsonErrorOf([&] { (void)r.member("mitzeiten").size(); }),
                HasSubstr("mitzeiten: an array expected, found a string"));
    EXPECT_THAT(JsonErrorOf([&] { (void)r.member("mitzeiten").at(0); }),
                HasSubstr("mitzeiten: an array expected"));
    // The root has no name of its own, so its errors say "top level".
    EXPECT_THAT(JsonErrorOf([&] { (void)r.member("fehlt"); }),
                HasSubstr("top level: member \"fehlt\" missing"));
}

TEST(JsonReaderErrors, TopLevelThatIsNoObjectIsNamed) {
    for (const char* text : {"[]", "\"zeiten\"", "12", "null"}) {
        SCOPED_TRACE(text);
        const JsonDocument d = JsonDocument::parse(text);
        EXPECT_FALSE(d.root().isObject());
        EXPECT_THAT(JsonErrorOf([&] { (void)d.root().member("zeiten"); }),
                    HasSubstr("top level: an object expected"));
    }
}

TEST(JsonReaderParse, TextThatIsNotJsonIsRefused) {
    const char* cases[] = {
        "",
        "Passwortfehler",
        "Passwortfehler\r\n",
        "{\"zeiten\":[]",
        "{\"zeiten\":[]} trailing",
        "{\"zeiten\":[],}",
        "{'zeiten':[]}",
        "{\"v\":NaN}",
        "{\"v\":0012}",
        "{\"v\":\"\\ud800\"}",  // lone surrogate
        "{\"v\":\"\xC3\"}",     // broken UTF-8
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THAT(JsonErrorOf([&] { (void)JsonDocument::parse(text); }),
                    HasSubstr("not a JSON document"));
    }
    // Offset 7 is the '}' that follows the trailing comma in {"a":1,}.
    EXPECT_THAT(JsonErrorOf([] { (void)JsonDocument::parse("{\"a\":1,}"); }),
                HasSubstr("offset 7"));
}

TEST(JsonReaderParse, DeepNestingNeitherCrashesNorOverflows) {
    // 200000 nested arrays must parse without exhausting the stack. The root is the outermost
    // array, whose only element is the next array, so its size is 1.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const JsonDocument d = JsonDocument::parse(deep);
    EXPECT_EQ(d.root().size(), 1u);
    // The same depth left unclosed must fail with EJsonError, not crash.
    EXPECT_THROW(JsonDocument::parse(std::string(200000, '[')), EJsonError);
}

// v was taken before the document moved, both by construction and by assignment, and it must still
// read its value, so the values it points to survive both moves.
TEST(JsonReaderDocument, ValuesStayValidWhenTheDocumentMoves) {
    JsonDocument d = JsonDocument::parse(R"({"zeiten":[{"MINUMM":"007"}]})");
    const JsonValue v = d.root().member("zeiten").at(0).member("MINUMM");
    JsonDocument moved = std::move(d);
    EXPECT_EQ(v.text(), "007");
    JsonDocument other = JsonDocument::parse("{}");
    other = std::move(moved);
    EXPECT_EQ(v.text(), "007");
}

}  // namespace
}  // namespace zs
