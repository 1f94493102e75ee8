#include "platform/text/JsonEventReader.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <string>

#include "platform/run/Errors.h"

namespace zs {

// The same reading rules as a parsed document: numbers keep the text they have in the
// document, so that "0.50" or a long employee number reaches the caller unchanged; iterative
// parsing keeps deeply nested input off the stack.
namespace {
constexpr unsigned kParseFlags = rapidjson::kParseNumbersAsStringsFlag |
                                 rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseValidateEncodingFlag;
}  // namespace

using InputStream = rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream>;

// Turns RapidJSON's handler calls into the reader's events; never stops the walk. It also
// tells where each value stands in the text: the stream's position when a handler is called
// lies just past a scalar, and at or just past a bracket, so the text is looked at to tell.
class JsonEventReader::Adapter {
  public:
    Adapter(JsonEventReader& reader, std::string_view text, const InputStream& in)
        : r_(reader), text_(text), in_(in) {}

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
        opening('{');
        r_.startObject();
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        tokenEnd_ = in_.Tell();
        r_.key({s, n});
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        closing('}');
        r_.endObject();
        return true;
    }
    bool StartArray() {
        opening('[');
        r_.startArray();
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        closing(']');
        r_.endArray();
        return true;
    }

  private:
    bool scalar(Kind kind, std::string_view text) {
        // A scalar starts after the separators that follow the token before it.
        std::size_t begin = tokenEnd_;
        while (begin < text_.size() && IsSeparator(text_[begin]))
            ++begin;
        tokenEnd_ = in_.Tell();
        r_.valueBegin_ = begin;
        r_.valueEnd_ = tokenEnd_;
        r_.scalar(kind, text);
        return true;
    }
    bool number(const std::string& text) { return scalar(Kind::Number, text); }

    void opening(char bracket) {
        const std::size_t at = at_(bracket);
        r_.valueBegin_ = at;
        tokenEnd_ = at + 1;
    }
    void closing(char bracket) {
        tokenEnd_ = at_(bracket) + 1;
        r_.valueEnd_ = tokenEnd_;
    }
    // The bracket the parser stands at or has just taken.
    std::size_t at_(char bracket) const {
        const std::size_t pos = in_.Tell();
        return pos < text_.size() && text_[pos] == bracket ? pos : pos - 1;
    }
    static bool IsSeparator(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ':';
    }

    JsonEventReader& r_;
    std::string_view text_;
    const InputStream& in_;
    std::size_t tokenEnd_ = 0;
};

const char* JsonEventReader::KindName(Kind kind) {
    switch (kind) {
        case Kind::Null:
            return "null";
        case Kind::Boolean:
            return "ein Wahrheitswert";
        case Kind::Number:
            return "eine Zahl";
        case Kind::String:
            return "ein Text";
        case Kind::Object:
            return "ein Objekt";
        case Kind::Array:
            return "eine Liste";
    }
    return "ein unbekannter Wert";
}

void JsonEventReader::read(std::string_view text) {
    rapidjson::MemoryStream memory(text.data(), text.size());
    InputStream in(memory);
    rapidjson::Reader reader;
    Adapter adapter(*this, text, in);
    const rapidjson::ParseResult result = reader.Parse<kParseFlags>(in, adapter);
    if (result.IsError())
        throw EJsonError(
            "kein JSON-Dokument: " + std::string(rapidjson::GetParseError_En(result.Code())) +
            " (Stelle " + std::to_string(result.Offset()) + ")");
}

}  // namespace zs
