#pragma once

#include <cstddef>
#include <string_view>

namespace zs {

/// Walks a JSON text once and reports its values in document order, without building a tree:
/// a large document costs its text and what the handlers keep of it. A derived class says what
/// it keeps.
class JsonEventReader {
  public:
    enum class Kind { Null, Boolean, Number, String, Object, Array };
    /// "null", "a Boolean", "a number", "a string", "an object", "an array", for error texts.
    static const char* KindName(Kind kind);

    virtual ~JsonEventReader() = default;

    /// Reports every value of the UTF-8 `text` to the handlers. The whole text is walked, so a
    /// text that is not one JSON document raises EJsonError with the reason and the offset,
    /// whatever the handlers saw before.
    void read(std::string_view text);

  protected:
    JsonEventReader() = default;
    JsonEventReader(const JsonEventReader&) = default;
    JsonEventReader& operator=(const JsonEventReader&) = default;

    /// A value that holds no other: `text` is its text form, a string's content with escapes
    /// resolved, a number as written, "true" or "false", "null". Valid during the call only.
    virtual void scalar(Kind kind, std::string_view text) = 0;
    virtual void startObject() = 0;
    /// The name of the member whose value comes next; valid during the call only.
    virtual void key(std::string_view name) = 0;
    virtual void endObject() = 0;
    virtual void startArray() = 0;
    virtual void endArray() = 0;

    /// Where the value of the current event starts in the text: valid in `scalar`,
    /// `startObject` and `startArray`.
    std::size_t valueBegin() const { return valueBegin_; }
    /// Where the value of the current event ends in the text (one past its last byte): valid in
    /// `scalar`, `endObject` and `endArray`. So the text of an element, as it stands in the
    /// document, can be taken out without building it.
    std::size_t valueEnd() const { return valueEnd_; }

  private:
    class Adapter;
    std::size_t valueBegin_ = 0;
    std::size_t valueEnd_ = 0;
};

}  // namespace zs
