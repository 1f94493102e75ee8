#include "platform/text/Sha1.h"

#include <gtest/gtest.h>

namespace zs {
namespace {

TEST(Sha1, KnownDigests) {
    struct Case {
        std::string input;
        std::string hex;
    };
    const Case cases[] = {
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"The quick brown fox jumps over the lazy dog", "2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12"},
        {std::string("\0\xFF", 2), "AA3E5DCDD77B153F2E59BD0D8794FDE33CB4E486"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexUpper(Sha1(c.input)), c.hex) << c.input;
}

TEST(Sha1, HexKeepsLeadingZeros) {
    EXPECT_EQ(HexUpper(std::string("\x00\x0F\xF0\xA5", 4)), "000FF0A5");
    EXPECT_EQ(HexUpper(""), "");
}

}  // namespace
}  // namespace zs
