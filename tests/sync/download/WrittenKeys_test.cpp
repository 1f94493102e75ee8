/*
 * Checks WrittenKeys, which remembers the records one delivery has already written, keyed by
 * employee number together with the day and start of each day piece. Remember stores a record with
 * its pieces and mark; Holds reports that an identical record under a remembered key is already
 * stored; Find returns the earlier record and its piece when any value under that key differs.
 */
#include "sync/download/WrittenKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zs {
namespace {

// Builds a record with just the values the keys compare; `where` is the place that a later
// conflict reports back.
TimeRecord Record(const std::string& where, const std::string& minumm, const std::string& tanumm,
                  const std::string& bemerkung = {}) {
    TimeRecord r;
    r.where = where;
    r.MINUMM = minumm;
    r.TANUMM = tanumm;
    r.BEMERKUNG = bemerkung;
    return r;
}

// DATUM holds whole day numbers, so 46001 is the day after 46000, and kNight's second piece
// {46001, 0.0, 3.0} shares its day and start with kTuesday although its end differs.
const std::vector<DaySpan> kMonday{{46000, 8.0, 10.0}};
// A night span: its second piece starts where kTuesday's does.
const std::vector<DaySpan> kNight{{46000, 22.0, 24.0}, {46001, 0.0, 3.0}};
const std::vector<DaySpan> kTuesday{{46001, 0.0, 1.0}};

TEST(WrittenKeys, ARecordDeliveredAgainUnchangedIsHeldAndNoConflict) {
    WrittenKeys keys;
    const TimeRecord first = Record("zeiten[0]", "E1", "WART", "Bemerkung");
    EXPECT_FALSE(keys.Holds(first, kMonday, false));
    keys.Remember(first, kMonday, false);
    // The same values from another place in the reply: the place does not take part in the match.
    const TimeRecord again = Record("zeiten[7]", "E1", "WART", "Bemerkung");
    EXPECT_TRUE(keys.Holds(again, kMonday, false));
    EXPECT_FALSE(keys.Find(again, kMonday, false));
}

// Any value that differs, the mark included, would overwrite the row another record wrote.
TEST(WrittenKeys, AnyOtherValueUnderTheSameKeyIsAConflictNamingTheOtherRecord) {
    WrittenKeys keys;
    keys.Remember(Record("zeiten[12]", "E1", "WART", "Bemerkung"), kMonday, false);
    const struct {
        const char* what;
        TimeRecord r;
        std::vector<DaySpan> pieces;
        bool marked;
    } cases[] = {
        {"activity", Record("zeiten[13]", "E1", "MONT", "Bemerkung"), kMonday, false},
        {"remark", Record("zeiten[13]", "E1", "WART", "Bemerkung!"), kMonday, false},
        {"end", Record("zeiten[13]", "E1", "WART", "Bemerkung"), {{46000, 8.0, 11.0}}, false},
        {"mark", Record("zeiten[13]", "E1", "WART", "Bemerkung"), kMonday, true},
        // The same row in the database, which ignores trailing blanks, written with another
        // employee number.
        {"blanks", Record("zeiten[13]", "E1 ", "WART", "Bemerkung"), kMonday, false},
    };
    for (const auto& c : cases) {
        const auto conflict = keys.Find(c.r, c.pieces, c.marked);
        ASSERT_TRUE(conflict) << c.what;
        EXPECT_EQ(conflict->where, "zeiten[12]") << c.what;
        EXPECT_FALSE(keys.Holds(c.r, c.pieces, c.marked)) << c.what;
    }
    // Another employee number makes another key, so nothing conflicts.
    EXPECT_FALSE(keys.Find(Record("zeiten[13]", "E2", "WART", "Bemerkung"), kMonday, false));
}

TEST(WrittenKeys, EachPieceOfASpanOverMidnightIsMatched) {
    WrittenKeys keys;
    keys.Remember(Record("zeiten[3]", "E2", "WART"), kTuesday, false);
    // Only the night span's second piece meets the remembered key, and the conflict names that
    // piece.
    const auto conflict = keys.Find(Record("zeiten[4]", "E2", "WART"), kNight, false);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->where, "zeiten[3]");
    EXPECT_EQ(conflict->piece.DATUM, 46001);
    EXPECT_EQ(conflict->piece.ANFANG, 0.0);
}

}  // namespace
}  // namespace zs
