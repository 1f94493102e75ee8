// The upload document's text quoting: for any text from the database (UTF-8, as the data
// layer hands it over) the quoted form is one valid JSON string, and a JSON reader gets the
// text back without its tabs, which the document drops. Raw bytes that are no UTF-8 still
// give a string that reads back byte for byte when the reader does not check the encoding.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/text/TextCodec.h"
#include "sync/upload/UploadDocument.h"

namespace {

using zs::fuzz::Require;

std::string WithoutTabs(std::string_view text) {
    std::string r;
    for (const char c : text)
        if (c != '\t')
            r += c;
    return r;
}

template <unsigned Flags>
void CheckQuoted(std::string_view text) {
    const std::string quoted = zs::UploadDocument::JsonQuote(text);
    rapidjson::Document doc;
    doc.Parse<Flags>(quoted.data(), quoted.size());
    if (doc.HasParseError())
        std::fprintf(stderr, "%s at %zu\n", rapidjson::GetParseError_En(doc.GetParseError()),
                     doc.GetErrorOffset());
    Require(!doc.HasParseError(), "the quoted text is valid JSON");
    Require(doc.IsString(), "the quoted text is one JSON string");
    Require(std::string_view(doc.GetString(), doc.GetStringLength()) == WithoutTabs(text),
            "the JSON string reads back as the text without its tabs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckQuoted<rapidjson::kParseValidateEncodingFlag>(zs::SanitizeUtf8(bytes));
    CheckQuoted<rapidjson::kParseValidateEncodingFlag>(zs::Latin1ToUtf8(bytes));
    CheckQuoted<rapidjson::kParseDefaultFlags>(bytes);
    return 0;
}
