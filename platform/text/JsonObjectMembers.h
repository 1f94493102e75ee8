#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/JsonEventReader.h"

namespace zs {

/// The members of one JSON object at its top level, read in one walk without recursion and
/// without building a tree (JsonEventReader): a value nested however deep costs its text, not
/// the stack. Where a name occurs more than once, the first occurrence counts, as the download
/// reads an element.
class JsonObjectMembers {
  public:
    struct Member {
        JsonEventReader::Kind kind = JsonEventReader::Kind::Null;
        /// A string's content with its escapes resolved; any other value as it stands in the
        /// text.
        std::string text;
        /// Where the value stands in the text: [begin, end).
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    /// The members of the UTF-8 `text`; nullopt when it is not one JSON object.
    static std::optional<JsonObjectMembers> Read(std::string_view text);

    /// The member `name`; null when the object has none.
    const Member* find(std::string_view name) const;

  private:
    class Walk;
    std::map<std::string, Member, std::less<>> members_;
};

}  // namespace zs
