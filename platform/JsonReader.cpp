/*
 * Holds a RapidJSON document behind JsonDocument and hands out JsonValue views, each an untyped
 * pointer into the document plus a path string. Every navigation step, member or at, checks the
 * kind of the value, builds the child's path and throws EJsonError naming that path on a mismatch
 * or absence. Numbers are parsed as strings, so text() returns them exactly as written. The
 * document sits behind a unique_ptr, so moving a JsonDocument does not move the values the views
 * point at.
 */
#include "platform/JsonReader.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "platform/Errors.h"

namespace zs {

struct JsonDocument::Impl {
    rapidjson::Document document;
};

namespace {

// Numbers stay the text they are in the document, so that "0.50" or a long employee number
// reaches the caller unchanged; iterative parsing keeps deeply nested input off the stack.
constexpr unsigned kParseFlags = rapidjson::kParseNumbersAsStringsFlag |
                                 rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseValidateEncodingFlag;

// Every JsonValue is constructed in this file from a pointer to a rapidjson::Value, so the cast
// restores the pointer's real type.
const rapidjson::Value& Raw(const void* value) {
    return *static_cast<const rapidjson::Value*>(value);
}

// The root's path is empty, so messages about it say "top level".
std::string Where(const std::string& path) {
    return path.empty() ? std::string("top level") : path;
}

// Numbers are held as strings after parsing, so a string here may also be a number.
const char* KindName(const rapidjson::Value& v) {
    switch (v.GetType()) {
        case rapidjson::kNullType:
            return "null";
        case rapidjson::kFalseType:
        case rapidjson::kTrueType:
            return "a Boolean";
        case rapidjson::kObjectType:
            return "an object";
        case rapidjson::kArrayType:
            return "an array";
        case rapidjson::kStringType:
            return "a string";
        case rapidjson::kNumberType:
            return "a number";
    }
    return "an unknown value";
}

// Produces messages such as "zeiten[3]: an object expected, found an array".
[[noreturn]] void Mismatch(const std::string& path, const char* expected,
                           const rapidjson::Value& found) {
    throw EJsonError(Where(path) + ": " + expected + " expected, found " + KindName(found));
}

// StringRef does not copy the name, which is fine because the key is used only within this call.
rapidjson::Value::ConstMemberIterator Find(const rapidjson::Value& object, std::string_view name) {
    // FindMember walks the members in document order, so the first of repeated names wins;
    // it compares lengths and bytes, so the match is exact and case-sensitive.
    const rapidjson::Value key(rapidjson::StringRef(name.data(), name.size()));
    return object.FindMember(key);
}

// For example, parent "zeiten[3]" and name "ANFANG" give "zeiten[3].ANFANG", and at the top level
// the result is just "ANFANG".
std::string MemberPath(const std::string& parent, std::string_view name) {
    return parent.empty() ? std::string(name) : parent + "." + std::string(name);
}

}  // namespace

bool JsonValue::isNull() const {
    return Raw(value_).IsNull();
}

bool JsonValue::isObject() const {
    return Raw(value_).IsObject();
}

bool JsonValue::isArray() const {
    return Raw(value_).IsArray();
}

JsonValue JsonValue::member(std::string_view name) const {
    const rapidjson::Value& v = Raw(value_);
    if (!v.IsObject())
        Mismatch(path_, "an object", v);
    const auto it = Find(v, name);
    if (it == v.MemberEnd())
        throw EJsonError(Where(path_) + ": member \"" + std::string(name) + "\" missing");
    return JsonValue(&it->value, MemberPath(path_, name));
}

// Unlike member, a value that is not an object gives false instead of throwing.
bool JsonValue::hasMember(std::string_view name) const {
    const rapidjson::Value& v = Raw(value_);
    return v.IsObject() && Find(v, name) != v.MemberEnd();
}

std::size_t JsonValue::size() const {
    const rapidjson::Value& v = Raw(value_);
    if (!v.IsArray())
        Mismatch(path_, "an array", v);
    return v.Size();
}

JsonValue JsonValue::at(std::size_t index) const {
    const rapidjson::Value& v = Raw(value_);
    if (!v.IsArray())
        Mismatch(path_, "an array", v);
    // The path is built before the range check so that the error names the index asked for, e.g.
    // "zeiten[5]: index out of range, the array has 3 elements".
    const std::string path = path_ + "[" + std::to_string(index) + "]";
    if (index >= v.Size())
        throw EJsonError(path + ": index out of range, the array has " + std::to_string(v.Size()) +
                         " elements");
    return JsonValue(&v[static_cast<rapidjson::SizeType>(index)], path);
}

std::string JsonValue::text() const {
    const rapidjson::Value& v = Raw(value_);
    // Numbers arrive through the string case because of the parse flags; objects and arrays fall
    // to default, and since Mismatch never returns, no return is needed after the switch.
    switch (v.GetType()) {
        case rapidjson::kNullType:
            return "null";
        case rapidjson::kFalseType:
            return "false";
        case rapidjson::kTrueType:
            return "true";
        case rapidjson::kStringType:
            return std::string(v.GetString(), v.GetStringLength());
        default:
            Mismatch(path_, "a text value", v);
    }
}

JsonDocument::JsonDocument() : impl_(std::make_unique<Impl>()) {}
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

JsonDocument JsonDocument::parse(std::string_view text) {
    JsonDocument doc;
    rapidjson::Document& d = doc.impl_->document;
    // The length is passed, so the text need not be NUL-terminated.
    d.Parse<kParseFlags>(text.data(), text.size());
    if (d.HasParseError())
        throw EJsonError(
            "not a JSON document: " + std::string(rapidjson::GetParseError_En(d.GetParseError())) +
            " (offset " + std::to_string(d.GetErrorOffset()) + ")");
    return doc;
}

JsonValue JsonDocument::root() const {
    // The Document is itself the root Value, so the root view points straight at it.
    return JsonValue(&impl_->document, std::string());
}

}  // namespace zs
