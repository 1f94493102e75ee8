#include "platform/text/ControlEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace zs {
namespace {

using std::string_literals::operator""s;

TEST(ControlEscape, ControlsBecomeTextAndEverythingElseStays) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"Montag\n2026-12-13 08:00:00  Fertig GetData",
         "Montag\\n2026-12-13 08:00:00  Fertig GetData"},
        {"a\r\nb", "a\\r\\nb"},
        {"\x1b[31mrot\x1b[0m", "\\e[31mrot\\e[0m"},
        {"Nul\0da"s, "Nul\\x00da"},
        {"Glocke\a Rück\b Entf\x7f", "Glocke\\x07 Rück\\x08 Entf\\x7F"},
        {"Tab\tbleibt", "Tab\tbleibt"},
        {"Müller, Öl, Straße, €", "Müller, Öl, Straße, €"},
        {"C1 \xC2\x9B"
         "31m und \xC2\x85",
         "C1 \\u009B31m und \\u0085"},
        {"Zeilen\xE2\x80\xA8trenner\xE2\x80\xA9", "Zeilen\\u2028trenner\\u2029"},
        {"C:\\Daten\\eins.fdb", "C:\\Daten\\eins.fdb"},
        {"halb \xC2", "halb \xC2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeControls(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zs
