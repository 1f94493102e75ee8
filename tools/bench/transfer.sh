#!/usr/bin/env bash
# Benchmark of one download-and-transfer run: N raw time records (default 5000) in an embedded
# database of the demo workshop are booked by "zeitsync -g -z". Prints the wall time, the
# peak memory and the counts. Speed and memory only; nothing is asserted.
#   tools/bench/transfer.sh [N]
set -euo pipefail
cd "$(dirname "$0")/../.."
records="${1:-5000}"

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target zeitsync zeitsync-standin

bench="$PWD/build/bench"
rm -rf "$bench" && mkdir -p "$bench/service" "$bench/config" "$bench/lock"
export FIREBIRD_LOCK="$bench/lock"
{
    echo "SET NAMES UTF8;"
    echo "CREATE DATABASE '$bench/werkstatt.fdb' USER 'SYSDBA' DEFAULT CHARACTER SET ISO8859_1;"
    cat tests/sql/schema.sql
    echo "COMMIT;"
    cat tools/demo/workshop.sql
    cat <<SQL
INSERT INTO SCHICHTEN (SCSCHICHT, SCTAG, SCVON, SCBIS, SCP1VON, SCP1BIS, SCP1BEZ, SCP2VON, SCP2BIS, SCP2BEZ, SCUEVOR, SCUENACH, SCUEKENNZ)
    SELECT 'BENCH', r.RDB\$RELATION_ID, 7.0, 16.0, 9.0, 9.25, 1, 12.0, 12.5, 0, 7.0, 16.0, 'UE1'
    FROM RDB\$RELATIONS r WHERE r.RDB\$RELATION_ID BETWEEN 1 AND 7;
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('1001', '2000-01-01', 'BENCH');
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('1002', '2000-01-01', 'BENCH');
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('1003', '2000-01-01', 'BENCH');
SET TERM ^;
EXECUTE BLOCK AS
DECLARE i INTEGER = 0;
BEGIN
  WHILE (i < $records) DO
  BEGIN
    -- Two records a day per employee: a morning cut at the overtime boundary, an afternoon.
    INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, ANUMM, BEMERKUNG, KENNZEICHEN)
    VALUES ('100' || (1 + MOD(:i / 2, 3)), DATEADD((:i / 6) DAY TO DATE '2001-01-01'),
            IIF(MOD(:i, 2) = 0, 6.5, 13.0), IIF(MOD(:i, 2) = 0, 12.75, 16.75),
            IIF(MOD(:i, 2) = 0, 'FERT', 'MONT'), 'A26-101', 'Serie ' || :i, 'B');
    i = i + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL
} | isql-fb -q -user SYSDBA >/dev/null

cp build/zeitsync "$bench/zeitsync"
printf '[CONNECTION1]\r\nServer=EMBEDDED\r\nDataBase=%s\r\n' "$bench/werkstatt.fdb" >"$bench/firmen.ini"
build/zeitsync-standin --dir "$bench/service" --firm 1 --password bench >/dev/null 2>&1 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$bench/service/port" ] && break; sleep 0.1; done

echo "== $records raw time records: zeitsync -g -z -v"
ZEITSYNC_SERVICE_URL="https://127.0.0.1:$(cat "$bench/service/port")/" \
ZEITSYNC_CA_FILE="$bench/service/cert.pem" XDG_CONFIG_HOME="$bench/config" \
    /usr/bin/time -f "wall %e s, user %U s, system %S s, peak memory %M KiB" \
    "$bench/zeitsync" -g -z -v -fid 1 -pw bench 2>&1 | tail -2
isql-fb -q -user SYSDBA "$bench/werkstatt.fdb" <<<"SELECT COUNT(*) AS ZEITERFA_ROWS FROM ZEITERFA; SELECT COUNT(*) AS ZEITDAT_LEFT FROM ZEITDAT;"
