#include "platform/JsonEventReader.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <string>

#include "platform/Errors.h"

namespace zs {

// The same reading rules as a parsed document: numbers keep the text they have in the
// document, so that "0.50" or a long employee number reaches the caller unchanged; iterative
// parsing keeps deeply nested input off the stack.
namespace {
constexpr unsigned kParseFlags = rapidjson::kParseNumbersAsStringsFlag |
                                 rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseValidateEncodingFlag;
}  // namespace

// Turns RapidJSON's handler calls into the reader's events; never stops the walk.
class JsonEventReader::Adapter {
  public:
    explicit Adapter(JsonEventReader& reader) : r_(reader) {}

    bool Null() { return scalar(Kind::Null, "null"); }
    bool Bool(bool b) { return scalar(Kind::Boolean, b ? "true" : "false"); }
    // With numbers read as text only RawNumber is called; the others complete the interface.
    bool Int(int i) { return number(std::to_string(i)); }
    bool Uint(unsigned u) { return number(std::to_string(u)); }
    bool Int64(std::int64_t i) { return number(std::to_string(i)); }
    bool Uint64(std::uint64_t u) { return number(std::to_string(u)); }
    bool Double(double d) { return number(std::to_string(d)); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        return scalar(Kind::Number, {s, n});
    }
    bool String(const char* s, rapidjson::SizeType n, bool) { return scalar(Kind::String, {s, n}); }
    bool StartObject() {
        r_.startObject();
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        r_.key({s, n});
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        r_.endObject();
        return true;
    }
    bool StartArray() {
        r_.startArray();
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        r_.endArray();
        return true;
    }

  private:
    bool scalar(Kind kind, std::string_view text) {
        r_.scalar(kind, text);
        return true;
    }
    bool number(const std::string& text) { return scalar(Kind::Number, text); }

    JsonEventReader& r_;
};

const char* JsonEventReader::KindName(Kind kind) {
    switch (kind) {
        case Kind::Null:
            return "null";
        case Kind::Boolean:
            return "a Boolean";
        case Kind::Number:
            return "a number";
        case Kind::String:
            return "a string";
        case Kind::Object:
            return "an object";
        case Kind::Array:
            return "an array";
    }
    return "an unknown value";
}

void JsonEventReader::read(std::string_view text) {
    rapidjson::MemoryStream memory(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(memory);
    rapidjson::Reader reader;
    Adapter adapter(*this);
    const rapidjson::ParseResult result = reader.Parse<kParseFlags>(in, adapter);
    if (result.IsError())
        throw EJsonError(
            "not a JSON document: " + std::string(rapidjson::GetParseError_En(result.Code())) +
            " (offset " + std::to_string(result.Offset()) + ")");
}

}  // namespace zs
