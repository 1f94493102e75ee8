#include "sync/download/QuarantineFile.h"

#include <gtest/gtest.h>

#include <string>

namespace zs {
namespace {

// What one line of the file says, and which lines cannot be read: those stay in the file
// (listed as unreadable) and are never tried.
TEST(QuarantineFileLine, ReadsWhatALineSaysAndNothingThatIsNoLine) {
    const std::string element = R"({"MINUMM":"E1", "ANFANG":[1,{"a":null}]})";
    const std::string written = R"({"id":"3F","time":"2026-12-07T06:15:00Z","firmId":17,)"
                                R"("where":"zeiten[3]","retry":false,"reason":"ersetzt \"x\"",)"
                                R"("element":)" +
                                element + "}";
    const QuarantineFile::Line line = QuarantineFile::ReadLine(written);
    EXPECT_TRUE(line.readable);
    EXPECT_EQ(line.text, written);
    EXPECT_EQ(line.id, "3F");
    EXPECT_EQ(line.time, "2026-12-07T06:15:00Z");
    EXPECT_EQ(line.firmId, 17);
    EXPECT_EQ(line.where, "zeiten[3]");
    EXPECT_FALSE(line.retry);
    EXPECT_EQ(line.reason, "ersetzt \"x\"");
    // As it stands in the line, blanks and all: its identity is that of this text.
    EXPECT_EQ(line.element, element);

    const struct {
        const char* name;
        std::string text;
        bool readable;
        std::int32_t firmId;
        bool retry;
    } cases[] = {
        {"the first of two names counts",
         R"({"firmId":5,"firmId":6,"retry":false,)"
         R"("retry":true,"element":1})",
         true, 5, false},
        {"a firm id that is no 32-bit integer", R"({"firmId":17.0,"element":{}})", true, 0, true},
        {"a firm id out of range", R"({"firmId":2147483648,"element":{}})", true, 0, true},
        {"a firm id as text", R"({"firmId":"17","element":{}})", true, 0, true},
        {"a retry that is no Boolean", R"({"retry":"false","element":{}})", true, 0, true},
        {"an element nested deep",
         R"({"element":)" + std::string(100000, '[') + std::string(100000, ']') + "}", true, 0,
         true},
        {"cut off deep", R"({"element":)" + std::string(100000, '['), false, 0, true},
        {"no element", R"({"id":"3F","firmId":17})", false, 0, true},
        {"an element below the top level", R"({"x":{"element":{}}})", false, 0, true},
        {"no object", R"([{"element":{}}])", false, 0, true},
        {"two values", R"({"element":{}} {})", false, 0, true},
        {"not UTF-8", "{\"element\":\"\xff\"}", false, 0, true},
        {"two lines run into one", R"({"element":{}}{"element":{}})", false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QuarantineFile::Line l = QuarantineFile::ReadLine(c.text);
        EXPECT_EQ(l.readable, c.readable);
        EXPECT_EQ(l.text, c.text);
        EXPECT_EQ(l.firmId, c.firmId);
        EXPECT_EQ(l.retry, c.retry);
    }

    // A line written before lines carried an id is known by its element's identity.
    const QuarantineFile::Line old = QuarantineFile::ReadLine(R"({"firmId":17,"element":{"a":1}})");
    EXPECT_EQ(old.id, QuarantineFile::Identity(17, R"({"a":1})"));
}

}  // namespace
}  // namespace zs
