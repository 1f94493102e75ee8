#include "platform/text/TextCodec.h"

#include <gtest/gtest.h>

namespace zs {
namespace {

TEST(TextCodec, Latin1RoundTripsAndReplacesWhatItLacks) {
    EXPECT_EQ(Utf8ToLatin1("Grüße"),
              "Gr\xFC\xDF"
              "e");
    EXPECT_EQ(Latin1ToUtf8("Gr\xFC\xDF"
                           "e"),
              "Grüße");
    EXPECT_EQ(Utf8ToLatin1("5 €, Łódź"),
              "5 ?, ?\xF3"
              "d?");
    EXPECT_EQ(Utf8ToLatin1("a\xFF"
                           "b"),
              "a?b");
}

TEST(TextCodec, Cp1252HasTheEuroSign) {
    EXPECT_EQ(Utf8ToCp1252("€ä"), "\x80\xE4");
    EXPECT_EQ(Utf8ToCp1252("Ł"), "?");
}

TEST(TextCodec, DecodingByCharsetReplacesInvalidBytes) {
    std::string out;
    ASSERT_TRUE(DecodeToUtf8("a\xC3\xA4\xFF", "UTF-8", out));
    EXPECT_EQ(out, "aä\xEF\xBF\xBD");
    ASSERT_TRUE(DecodeToUtf8("\xE4", "ISO-8859-1", out));
    EXPECT_EQ(out, "ä");
    ASSERT_TRUE(DecodeToUtf8("\x80", "windows-1252", out));
    EXPECT_EQ(out, "€");
    ASSERT_TRUE(DecodeToUtf8("\xA4", "ISO-8859-15", out));
    EXPECT_EQ(out, "€");
    EXPECT_FALSE(DecodeToUtf8("x", "no-such-charset", out));
}

TEST(TextCodec, UpperCasingCoversUmlauts) {
    EXPECT_EQ(UpperCase("def_lohn äöü ß"), "DEF_LOHN ÄÖÜ ß");
    EXPECT_EQ(AsciiUpperCase("embedded äb"), "EMBEDDED äB");
}

}  // namespace
}  // namespace zs
