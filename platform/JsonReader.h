#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zs {

class JsonDocument;

/// A value inside a parsed JSON document. It knows its path ("zeiten[3].ANFANG") so that a
/// type mismatch can say which array, element and member it concerns. Valid while its
/// document lives.
class JsonValue {
  public:
    bool isNull() const;
    bool isObject() const;
    bool isArray() const;
    const std::string& path() const { return path_; }

    /// Member by exact name; the first occurrence counts when a name repeats. Throws EJsonError
    /// naming the path when this is not an object or the member is missing.
    JsonValue member(std::string_view name) const;
    bool hasMember(std::string_view name) const;

    /// Array access; throws EJsonError when this is not an array.
    std::size_t size() const;
    JsonValue at(std::size_t index) const;

    /// Text form: a string's content with escapes resolved, a number's text as it stands in
    /// the document, "true"/"false", and "null". Objects and arrays raise EJsonError.
    std::string text() const;

  private:
    friend class JsonDocument;
    JsonValue(const void* value, std::string path) : value_(value), path_(std::move(path)) {}
    const void* value_;
    std::string path_;
};

/// One parsed JSON document (RapidJSON underneath).
class JsonDocument {
  public:
    /// Parses UTF-8 text; throws EJsonError with the offset and reason when it is not JSON.
    static JsonDocument parse(std::string_view text);
    ~JsonDocument();
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;

    JsonValue root() const;

    struct Impl;

  private:
    JsonDocument();
    std::unique_ptr<Impl> impl_;
};

}  // namespace zs
