#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zs::test {

class TestDatabase;

/// Deliveries of the time-data download and the workshop they are booked into, made from a
/// seed: the same seed and size give the same texts, byte for byte, on every machine, so that a
/// difference two ways of storing or booking them leave can be found again from the seed.
///
/// The workshop (`WorkshopSql`) has employees on two shifts with breaks paid and unpaid and
/// overtime boundaries, a shift change during the year, no shift on Sundays, an employee without
/// a roster, one whose roster starts late, and one with an empty employee number; activities
/// with and without orders, offers, travel and assembly allowances; bookings already in
/// ZEITERFA; and triggers that refuse some rows: a raw row starting at 05:30 on its way into
/// ZEITDAT, a booked row starting at 13:15 into ZEITERFA, and the deletion of a raw row starting
/// at 14:45.
///
/// A delivery (`DownloadReply`) holds spans within a day, across midnight and over several days,
/// spans of no length, remarks of every length (across the lengths at which a remark is read or
/// written another way) with quotes, backslashes, line breaks and accented letters, spans that
/// meet the bookings already there or each other, spans that the triggers refuse, elements with
/// time-only values (stored on day zero, 1899-12-30) and spans on the last valid days of the
/// calendar (December 9999), unknown activities and orders, and start states of employees. A
/// later delivery delivers some spans of the one before it again (the same employee and start,
/// other values) beside new ones.
class GeneratedDeliveries {
  public:
    explicit GeneratedDeliveries(std::uint32_t seed);

    /// Statements for `TestDatabase::exec` that fill a fresh database of the suite's tables with
    /// the workshop: allowance kinds, activities, orders, employees, shifts, the duty roster, the
    /// rounding settings, the bookings already there, the exception and triggers that refuse.
    std::string WorkshopSql() const;

    /// The reply of the time-data download (getdata4.php) for delivery number `delivery` (0 for
    /// the first): `size` elements of "zeiten" and some of "mitzeiten".
    std::string DownloadReply(std::size_t size, int delivery = 0) const;

    /// Every stored column of ZEITDAT, ZEITERFA and MITARBEI, each table ordered by its key, as
    /// `TestDatabase::rows` reads them, one list of rows per table. MITARBEI.MIZTLASTTS is left
    /// out: applying a start state sets it to the database's current time.
    static std::vector<std::vector<std::vector<std::string>>> StoredRows(const TestDatabase& db);

    /// One span of a delivery, as the generator plans it before it writes the element.
    struct Span {
        std::string minumm;
        std::int32_t anfangTag = 0;  ///< days since 1899-12-30
        int anfangSekunde = 0;       ///< of the day
        std::int32_t endeTag = 0;
        int endeSekunde = 0;
        bool timeOnly = false;  ///< written without its date (day zero)
        std::string tanumm;
        std::string ofnumm;  ///< empty: JSON null
        std::string anumm;   ///< empty: JSON null
        std::string bemerkung;
        std::string kennzeichen;  ///< empty: JSON null
    };

  private:
    /// The spans of delivery `delivery`, in the order the reply lists them.
    std::vector<Span> Spans(std::size_t size, int delivery) const;

    std::uint32_t seed_;
    /// The bookings already in ZEITERFA, which some spans meet.
    std::vector<Span> bookings_;
};

}  // namespace zs::test
