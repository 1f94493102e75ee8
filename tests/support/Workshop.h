#pragma once

namespace zs::test {

/// The smallest workshop a whole run can book into: no allowance, one activity WART, one
/// employee E1 on the day shift TAG (Mondays 7.00-16.00) from 2026-01-01, one order A1.
inline constexpr const char* kOneEmployeeWorkshop =
    "INSERT INTO TABZL (ZLKENNZ, ZLEINHEIT) VALUES ('...', '');\n"
    "INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, "
    "TAWEGZUL) VALUES ('WART', 'Wartung', 'A', 'WART', 1, 0, '...');\n"
    "INSERT INTO MITARBEI (MINUMM, MINAME, MIONLINEZEIT) VALUES ('E1', 'Eins', 1);\n"
    "INSERT INTO AUFTRAG (ANUMM, AOFNUMM) VALUES ('A1', 'O1');\n"
    "INSERT INTO SCHICHTEN (SCSCHICHT, SCTAG, SCVON, SCBIS, SCUEVOR, SCUENACH, "
    "SCUEKENNZ) VALUES ('TAG', 1, 7.0, 16.0, 7.0, 16.0, 'UE1');\n"
    "INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('E1', '2026-01-01', "
    "'TAG');\n";

}  // namespace zs::test
