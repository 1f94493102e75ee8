#include "booking/RefusalMark.h"

#include <gtest/gtest.h>

#include <string>

namespace zs {
namespace {

TEST(RefusalMark, EveryCodeReadsBackFromItsTextAndHasAMeaningOfItsOwn) {
    std::string meanings;
    for (int code = 1; code <= 5; ++code) {
        const RefusalMark mark(static_cast<TBuchungsergebnis>(code));
        EXPECT_EQ(mark.Text(), "ZEIT(" + std::to_string(code) + ")");
        EXPECT_EQ(RefusalMark::Parse(mark.Text()), mark) << code;
        EXPECT_TRUE(mark.Text().starts_with(RefusalMark::kPrefix));
        // The five meanings differ: the person clearing a mark must tell them apart.
        EXPECT_EQ(meanings.find(std::string(mark.Meaning())), std::string::npos) << code;
        meanings += std::string(mark.Meaning()) + "|";
    }
}

// FEHLER may hold the suite's own texts: only the exact mark of a refusal is ours.
TEST(RefusalMark, ParseTakesOnlyTheExactMarkOfARefusal) {
    const char* notOurs[] = {"",         "ZEIT(0)",  "ZEIT(6)",  "ZEIT(9)",  "ZEIT()",
                             "ZEIT(12)", "ZEIT(3",   "ZEIT(3) ", " ZEIT(3)", "zeit(3)",
                             "ZEIT(a)",  "ZEIT(3)x", "ZEIT",     "Fehler 3", "ZEIT(-1)"};
    for (const char* text : notOurs)
        EXPECT_FALSE(RefusalMark::Parse(text)) << '"' << text << '"';
    EXPECT_EQ(RefusalMark::Parse("ZEIT(3)")->Code(), TBuchungsergebnis::Kollision);
    EXPECT_EQ(RefusalMark::Parse("ZEIT(5)")->Code(), TBuchungsergebnis::Fehler);
}

}  // namespace
}  // namespace zs
