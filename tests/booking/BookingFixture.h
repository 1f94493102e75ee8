#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "booking/dmZeiterfa.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "platform/text/DateTime.h"
#include "support/TestDatabase.h"

namespace zs::test {

// Duty roster and shifts:
// - employee 100: shift A from 2024-03-01, shift B from 2024-03-10. A is defined on Saturdays,
//   B on Mondays and Sundays with SCVON equal to the weekday; a shift with an empty id exists
//   on Thursdays only.
// - employee 200: shift K with a paid window 9.00-9.25 and an unpaid one 12.00-12.50; windows 3
//   and 4 start at 0 (with ends that would overlap if they counted); overtime before 7, from 16.
// - employee 300: shift S, 7.00 to 16.00, unpaid window 12.00-12.50, overtime code "UE1".
// Activities: P1/O1/I1 by kind; WSTK, WSTD, TXX, TMISS with travel allowances of unit STK, STD,
// another unit and a code TABZL lacks; MONT and MONTSTD (assembly, travel allowance STK or STD),
// MONTNOZL (assembly without travel allowance).
inline const char* const kBookingFixture = R"(
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('100', DATE '2024-03-01', 'A');
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('100', DATE '2024-03-10', 'B');
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('200', DATE '2024-01-01', 'K');
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('300', DATE '2024-01-01', 'S');
INSERT INTO SCHICHTEN (SCSCHICHT, SCTAG, SCVON, SCBIS, SCP1VON, SCP1BIS, SCP1BEZ, SCP2VON, SCP2BIS, SCP2BEZ, SCP3VON, SCP3BIS, SCP3BEZ, SCP4VON, SCP4BIS, SCP4BEZ, SCUEVOR, SCUENACH, SCUEKENNZ, SCKERNANF, SCKERNEND) VALUES ('A', 6, 6, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 14, 'UEA', 0, 0);
INSERT INTO SCHICHTEN (SCSCHICHT, SCTAG, SCVON, SCBIS, SCP1VON, SCP1BIS, SCP1BEZ, SCP2VON, SCP2BIS, SCP2BEZ, SCP3VON, SCP3BIS, SCP3BEZ, SCP4VON, SCP4BIS, SCP4BEZ, SCUEVOR, SCUENACH, SCUEKENNZ, SCKERNANF, SCKERNEND) VALUES ('B', 1, 1, 17, 9, 9.5, 1, 10, 10.5, 1, 11, 11.5, 1, 13, 13.5, 1, 5, 18, 'UEB', 8, 15);
INSERT INTO SCHICHTEN (SCSCHICHT, SCTAG, SCVON, SCBIS, SCP1VON, SCP1BIS, SCP1BEZ, SCP2VON, SCP2BIS, SCP2BEZ, SCP3VON, SCP3BIS, SCP3BEZ, SCP4VON, SCP4BIS, SCP4BEZ, SCUEVOR, SCUENACH, SCUEKENNZ, SCKERNANF, SCKERNEND) VALUES ('B', 7, 7, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 17, 'UEB', 0, 0);
INSERT INTO SCHICHTEN (SCSCHICHT, SCTAG, SCVON, SCBIS, SCP1VON, SCP1BIS, SCP1BEZ, SCP2VON, SCP2BIS, SCP2BEZ, SCP3VON, SCP3BIS, SCP3BEZ, SCP4VON, SCP4BIS, SCP4BEZ, SCUEVOR, SCUENACH, SCUEKENNZ, SCKERNANF, SCKERNEND) VALUES ('', 4, 4, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 12, 'UEL', 0, 0);
INSERT INTO SCHICHTEN (SCSCHICHT, SCTAG, SCVON, SCBIS, SCP1VON, SCP1BIS, SCP1BEZ, SCP2VON, SCP2BIS, SCP2BEZ, SCP3VON, SCP3BIS, SCP3BEZ, SCP4VON, SCP4BIS, SCP4BEZ, SCUEVOR, SCUENACH, SCUEKENNZ, SCKERNANF, SCKERNEND) VALUES ('K', 1, 7, 16, 9, 9.25, 1, 12, 12.5, 0, 0, 13, 0, 0, 14, 1, 7, 16, 'UEK', 0, 0);
INSERT INTO SCHICHTEN (SCSCHICHT, SCTAG, SCVON, SCBIS, SCP1VON, SCP1BIS, SCP1BEZ, SCP2VON, SCP2BIS, SCP2BEZ, SCP3VON, SCP3BIS, SCP3BEZ, SCP4VON, SCP4BIS, SCP4BEZ, SCUEVOR, SCUENACH, SCUEKENNZ, SCKERNANF, SCKERNEND) VALUES ('S', 1, 7, 16, 12, 12.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 16, 'UE1', 0, 0);
INSERT INTO TABZL (ZLKENNZ, ZLEINHEIT) VALUES ('...', '');
INSERT INTO TABZL (ZLKENNZ, ZLEINHEIT) VALUES ('M1', 'STD');
INSERT INTO TABZL (ZLKENNZ, ZLEINHEIT) VALUES ('WZ', 'STK');
INSERT INTO TABZL (ZLKENNZ, ZLEINHEIT) VALUES ('WS', 'STD');
INSERT INTO TABZL (ZLKENNZ, ZLEINHEIT) VALUES ('PR', '%');
INSERT INTO TABZL (ZLKENNZ, ZLEINHEIT) VALUES ('ST', 'STK');
INSERT INTO TABZL (ZLKENNZ, ZLEINHEIT) VALUES ('ZS', 'STD');
INSERT INTO TABZL (ZLKENNZ, ZLEINHEIT) VALUES ('XX', 'H');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('P1', 'Fertigung', 'P', 'P1', 1, 0, '...');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('R1', 'Reparatur', 'R', 'R1', 1, 0, '...');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('O1', 'Offerte', 'O', 'O1', 1, 0, '...');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('I1', 'Intern', 'I', 'I1', 1, 0, '...');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('WSTK', 'Fahrt', 'P', 'WSTK', 1, 0, 'WZ');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('WSTD', 'Fahrt', 'P', 'WSTD', 1, 0, 'WS');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('TXX', 'Andere', 'P', 'TXX', 1, 0, 'XX');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('TMISS', 'Fehlt', 'P', 'TMISS', 1, 0, 'QQ');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('MONT', 'Montage', 'P', 'MONT', 1, 1, 'WZ');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('MONTSTD', 'Montage', 'P', 'MONTSTD', 1, 1, 'WS');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('MONTNOZL', 'Montage', 'P', 'MONTNOZL', 1, 1, '...');
INSERT INTO AUFTRAG (ANUMM, AOFNUMM, AKDNUMM, ASGEGENST, ASMONTZULG) VALUES ('A100', 'OF100', 'K1', 'Tor', 'PR');
INSERT INTO AUFTRAG (ANUMM, AOFNUMM, AKDNUMM, ASGEGENST, ASMONTZULG) VALUES ('A200', 'OF200', 'K1', 'Zaun', 'WS');
)";

/// One booked entry with its thirteen columns; NULL texts are nullopt.
struct Zeile {
    std::string ZEMINUMM;
    double ZEAUFZDAT = 0;
    double ZEANFANG = 0;
    double ZEENDE = 0;
    double ZEPAUSEN = 0;
    double ZEPAUBEZ = 0;
    std::optional<std::string> ZETARMTAT;
    std::optional<std::string> ZEBEMER;
    std::optional<std::string> ZEUESTDKZ;
    std::optional<std::string> ZEZUKZ;
    double ZEZUME = 0;
    std::int32_t ZESTUECK = 0;
    std::optional<std::string> ZEOFNUMM;
};

inline std::optional<std::string> Text(const fb::Field& f) {
    return f.isNull() ? std::nullopt : std::optional<std::string>(f.asString());
}

/// A fresh database with the fixture, connected, and a booking module on it.
class BookingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db.exec(kBookingFixture);
        db.configure(connection);
        connection.connect();
    }
    void TearDown() override {
        modul.reset();
        connection.disconnect();
    }

    TZeiterfassung& Modul() {
        if (!modul)
            modul = std::make_unique<TZeiterfassung>(connection);
        return *modul;
    }

    /// Sets the day context to an employee and a date.
    TZeiterfassung& Tag(const std::string& mitarbeiter, int y, int m, int d) {
        Modul().Mitarbeiter(mitarbeiter);
        Modul().Datum(static_cast<std::int32_t>(EncodeDate(y, m, d)));
        return Modul();
    }

    /// The stored entries of an employee, ordered by start.
    std::vector<Zeile> Zeilen(const std::string& mitarbeiter) {
        fb::Query q(connection,
                    "select ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZEPAUSEN, ZEPAUBEZ, ZETARMTAT, "
                    "ZEBEMER, ZEUESTDKZ, ZEZUKZ, ZEZUME, ZESTUECK, ZEOFNUMM from ZEITERFA "
                    "where ZEMINUMM=:M order by ZEANFANG");
        q.setString("M", mitarbeiter);
        std::vector<Zeile> rows;
        for (q.open(); !q.eof(); q.next()) {
            rows.push_back({q.field("ZEMINUMM").asString(), q.field("ZEAUFZDAT").asDateTime(),
                            q.field("ZEANFANG").asFloat(), q.field("ZEENDE").asFloat(),
                            q.field("ZEPAUSEN").asFloat(), q.field("ZEPAUBEZ").asFloat(),
                            Text(q.field("ZETARMTAT")), Text(q.field("ZEBEMER")),
                            Text(q.field("ZEUESTDKZ")), Text(q.field("ZEZUKZ")),
                            q.field("ZEZUME").asFloat(), q.field("ZESTUECK").asInteger(),
                            Text(q.field("ZEOFNUMM"))});
        }
        return rows;
    }

    TestDatabase db;
    fb::Connection connection;
    std::unique_ptr<TZeiterfassung> modul;
};

}  // namespace zs::test
