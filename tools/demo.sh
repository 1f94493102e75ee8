#!/usr/bin/env bash
# The main job on a demo workshop: builds zeitsync, creates an embedded database with the
# suite's tables and a small joinery, starts the local stand-in for the time-recording service
# with a week of recorded times, runs "zeitsync -s -g -z -v", shows what was booked and what was
# refused, and stops the service. Everything lives in build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
. tools/private-firebird-log.sh
keep_firebird_log_private build/demo-firebird-log "$PWD/tools/demo.sh" "$@"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target zeitsync zeitsync-standin

demo="$PWD/build/demo"
rm -rf "$demo" && mkdir -p "$demo/service" "$demo/config"
export FIREBIRD_LOCK="$demo/lock"
mkdir -p "$FIREBIRD_LOCK"

# The suite's database, as the workshop suite would have created and filled it.
{
    echo "SET NAMES UTF8;"
    echo "CREATE DATABASE '$demo/werkstatt.fdb' USER 'SYSDBA' DEFAULT CHARACTER SET ISO8859_1;"
    cat tests/sql/schema.sql
    echo "COMMIT;"
    cat tools/demo/workshop.sql
} | isql-fb -q -user SYSDBA >/dev/null

# zeitsync as installed at the workshop: the executable with its firmen.ini beside it.
cp build/zeitsync "$demo/zeitsync"
printf '[CONNECTION1]\r\nText=Schreinerei Beispiel\r\nServer=EMBEDDED\r\nDataBase=%s\r\n' \
    "$demo/werkstatt.fdb" >"$demo/firmen.ini"

build/zeitsync-standin --dir "$demo/service" --firm 4711 --password 'Hobel&Span' \
    --scenario tools/demo/scenario.json >"$demo/service/log.txt" 2>&1 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$demo/service/port" ] && break; sleep 0.1; done

echo "== zeitsync -s -g -z -v -fid 4711 -pw ..."
status=0
ZEITSYNC_SERVICE_URL="https://127.0.0.1:$(cat "$demo/service/port")/" \
ZEITSYNC_CA_FILE="$demo/service/cert.pem" \
XDG_CONFIG_HOME="$demo/config" \
    "$demo/zeitsync" -s -g -z -v -fid 4711 -pw 'Hobel&Span' || status=$?
echo "== exit code $status"

show() {
    isql-fb -q -ch UTF8 -user SYSDBA "$demo/werkstatt.fdb" <<<"$1"
}
echo
echo "== Booked entries (ZEITERFA)"
show "SELECT ZEMINUMM AS MA, ZEAUFZDAT AS TAG, CAST(ZEANFANG AS NUMERIC(5,2)) AS VON,
       CAST(ZEENDE AS NUMERIC(5,2)) AS BIS, CAST(ZEPAUSEN AS NUMERIC(4,2)) AS PAUSE,
       CAST(ZEPAUBEZ AS NUMERIC(4,2)) AS PAUBEZ, ZETARMTAT AS TAT, ZEUESTDKZ AS UE,
       ZEZUKZ AS ZL, CAST(ZEZUME AS NUMERIC(6,2)) AS MENGE, ZEOFNUMM AS OFFERT
  FROM ZEITERFA ORDER BY ZEMINUMM, ZEAUFZDAT, ZEANFANG;"
echo "== Refused records (ZEITDAT with an error mark)"
show "SELECT MINUMM AS MA, DATUM AS TAG, CAST(ANFANG AS NUMERIC(5,2)) AS VON,
       CAST(ENDE AS NUMERIC(5,2)) AS BIS, TANUMM AS TAT, ANUMM AS AUFTRAG, FEHLER
  FROM ZEITDAT ORDER BY MINUMM, DATUM, ANFANG;"
echo "== Start states (MITARBEI)"
show "SELECT MINUMM AS MA, MINAME AS NAME, MIARBSTART, MITATSTART FROM MITARBEI ORDER BY MINUMM;"
echo "== What the service received (upload document)"
cat "$demo/service/upload.json"; echo
exit "$status"
