/*
 * Reads the top-level members of a JSON object in one event pass, keeping for each its kind, its
 * text and its byte range in the document. Read runs a Walk over the text and returns nullopt when
 * the text is not JSON or its root is not an object; find then looks a member up by its name.
 */
#include "platform/text/JsonObjectMembers.h"

#include "platform/run/Errors.h"

namespace zs {

using Kind = JsonEventReader::Kind;

// Keeps the members of the top level only: a value below it is counted into and out of, never
// looked at, so that its depth costs a counter.
class JsonObjectMembers::Walk final : public JsonEventReader {
  public:
    explicit Walk(std::string_view text) : text_(text) {}

    bool isObject() const { return rootKind_ == Kind::Object; }
    // Moves the members out, so the Walk holds none afterwards.
    JsonObjectMembers take() { return std::move(members_); }

  private:
    // Depth 0 is the root itself; at depth 1 a scalar is a member's value and is kept only when
    // its key set keep_.
    void scalar(Kind kind, std::string_view text) override {
        if (depth_ == 0)
            rootKind_ = kind;
        else if (depth_ == 1 && keep_)
            keep(kind, std::string(text), valueBegin(), valueEnd());
    }
    void startObject() override { start(Kind::Object); }
    void startArray() override { start(Kind::Array); }
    void endObject() override { end(); }
    void endArray() override { end(); }
    void key(std::string_view name) override {
        if (depth_ != 1)
            return;
        name_ = name;
        // Only the first occurrence of a duplicate name is kept.
        keep_ = !members_.members_.contains(name_);
    }

    // At depth 1 an opening object or array notes its kind and start; its text is taken once it
    // closes.
    void start(Kind kind) {
        if (depth_ == 0)
            rootKind_ = kind;
        else if (depth_ == 1) {
            kind_ = kind;
            begin_ = valueBegin();
        }
        ++depth_;
    }
    void end() {
        --depth_;
        // Back at depth 1 the member's object or array has just closed; its text is cut from the
        // document between the noted start and this end, so {"a":[1,2]} gives "[1,2]".
        if (depth_ == 1 && keep_)
            keep(kind_, std::string(text_.substr(begin_, valueEnd() - begin_)), begin_, valueEnd());
    }
    void keep(Kind kind, std::string text, std::size_t begin, std::size_t end) {
        members_.members_.emplace(
            name_, Member{.kind = kind, .text = std::move(text), .begin = begin, .end = end});
        // Cleared so that nothing is stored until the next key sets it again.
        keep_ = false;
    }

    std::string_view text_;
    JsonObjectMembers members_;
    Kind rootKind_ = Kind::Null;
    std::size_t depth_ = 0;
    std::string name_;
    bool keep_ = false;
    Kind kind_ = Kind::Null;
    std::size_t begin_ = 0;
};

std::optional<JsonObjectMembers> JsonObjectMembers::Read(std::string_view text) {
    Walk walk(text);
    try {
        walk.read(text);
    } catch (const EJsonError&) {
        // A parse error is not passed on; it gives the same nullopt as a root that is not an
        // object.
        return std::nullopt;
    }
    if (!walk.isObject())
        return std::nullopt;
    return walk.take();
}

const JsonObjectMembers::Member* JsonObjectMembers::find(std::string_view name) const {
    const auto m = members_.find(name);
    return m == members_.end() ? nullptr : &m->second;
}

}  // namespace zs
