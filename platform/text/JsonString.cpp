/*
 * Escapes text into a JSON string literal by writing it as a single string value through a
 * rapidjson Writer into a buffer.
 */
#include "platform/text/JsonString.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace zs {

std::string JsonString(std::string_view text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace zs
