#!/usr/bin/env bash
# Network round trips of the download ("zeitsync -g") and of the download with the transfer run
# ("-g -z") against a database of the demo workshop on a private Firebird server, for N recorded
# spans served by the local stand-in. The program reaches the server through
# tools/bench/roundtrip_proxy.py, which counts how often the traffic turns (each turn costs one
# round trip on a real network) and puts each round trip down to the statement it served. Each
# run has a fresh database. Prints per run the wall time, the statements executed (counted by
# the program when ZEITSYNC_STATS is set) and the round trips, then the round trips per
# downloaded span (the "-g" run) and per booked ZEITDAT row (the "-g -z" run less the "-g" run),
# by statement. Nothing is asserted.
#
# The program's client sends its packets unencrypted here (a client configuration of its own
# with WireCrypt = Disabled), so that the proxy can read which statement each round trip
# served; encryption changes the bytes, not the round trips.
#
#   tools/bench/roundtrips.sh [-d MS] [N ...]
#     N       span counts (default: 1000)
#     -d MS   the proxy holds back each direction MS milliseconds, as a network link with that
#             latency would (default 0); the wall times then show what the round trips cost
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
. tools/private-firebird-log.sh
keep_firebird_log_private build/bench-firebird-log "$root/tools/bench/roundtrips.sh" "$@"

delay=0
while getopts "d:" opt; do
    case "$opt" in
        d) delay="$OPTARG" ;;
        *) sed -n '2,19p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000)

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target zeitsync zeitsync-standin

. tools/bench/workshop.sh

# The server's user, as the program uses it by default and tools/firebird-server.sh makes it.
user="${ZEITSYNC_DB_USER:-HOLVIK}"
password="${ZEITSYNC_DB_PASSWORD:-tmrQebk4}"

bench="$root/build/roundtrips"
rm -rf "$bench" && mkdir -p "$bench/config" "$bench/client"

# The client's own configuration root: the installed client's modules and wire encryption off.
modules="$(dirname "$(readlink -f "$(ls -d /usr/lib/*/firebird/3.0/firebird.msg | head -1)")")"
for part in plugins lib firebird.msg plugins.conf intl; do
    ln -s "$modules/$part" "$bench/client/$part"
done
echo "WireCrypt = Disabled" >"$bench/client/firebird.conf"

proxy_pid=""
service_pid=""
server_started=""
stop_child() {
    local pid="$1"
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
cleanup() {
    stop_child "$proxy_pid"
    stop_child "$service_pid"
    [ -z "$server_started" ] || tools/firebird-server.sh stop
}
trap cleanup EXIT

address="$(tools/firebird-server.sh start | tail -1)"
server_started=1
host_port="${address%%:*}"
server_port="${host_port#*/}"
data_dir="$(dirname "${address#*:}")"
server_root="$(dirname "$data_dir")"

table_counts() {
    isql-fb -q -user "$user" -password "$password" "localhost/$server_port:$1" \
        <<<"SELECT 'ZEITDAT ' || (SELECT COUNT(*) FROM ZEITDAT) || ' ZEITERFA ' || (SELECT COUNT(*) FROM ZEITERFA) FROM RDB\$DATABASE;" |
        awk '$1 == "ZEITDAT" { print $2, $4 }'
}

# One run of zeitsync with `switches` on a fresh server database, through the proxy or `direct`;
# sets wall, statements, zeitdat and zeiterfa, and through the proxy round_trips, with the
# proxy's counts in $bench/counts$tag.json.
measure() {
    local way="$1" n="$2" tag="$3"
    shift 3
    local run="$bench/run$tag-$way"
    local database="$data_dir/bench-$n$tag-$way.fdb"
    rm -rf "$run" && mkdir -p "$run/service"
    make_database "localhost/$server_port:$database" "$user" "$password"
    # The server asks every client for wire encryption unless the database says otherwise.
    printf '%s = %s\n{\n    WireCrypt = Enabled\n}\n' "$database" "$database" \
        >>"$server_root/databases.conf"

    build/zeitsync-standin --dir "$run/service" --firm 1 --password bench \
        --scenario "$bench/scenario-$n.json" >/dev/null 2>&1 &
    service_pid=$!
    if [ "$way" = direct ]; then
        echo "$server_port" >"$run/port"
    else
        python3 tools/bench/roundtrip_proxy.py --target-port "$server_port" --port-file "$run/port" \
            --delay-ms "$delay" --max-seconds 7200 --out "$bench/counts$tag.json" &
        proxy_pid=$!
    fi
    for _ in $(seq 100); do [ -s "$run/service/port" ] && [ -s "$run/port" ] && break; sleep 0.1; done

    cp build/zeitsync "$run/zeitsync"
    printf '[CONNECTION1]\r\nServer=127.0.0.1\r\nPort=%s\r\nDataBase=%s\r\n' \
        "$(cat "$run/port")" "$database" >"$run/firmen.ini"
    env FIREBIRD="$bench/client" ZEITSYNC_STATS=1 \
        ZEITSYNC_SERVICE_URL="https://127.0.0.1:$(cat "$run/service/port")/" \
        ZEITSYNC_CA_FILE="$run/service/cert.pem" XDG_CONFIG_HOME="$bench/config" \
        /usr/bin/time -o "$run/time" -f "%e" \
        "$run/zeitsync" "$@" -fid 1 -pw bench >"$run/out" 2>"$run/err" || true

    stop_child "$proxy_pid"
    proxy_pid=""
    stop_child "$service_pid"
    service_pid=""
    wall="$(tail -1 "$run/time")"
    statements="$(sed -n 's/^zeitsync-stats: statements=//p' "$run/err")"
    statements="${statements:--}"
    read -r zeitdat zeiterfa <<<"$(table_counts "$database")"
    if grep -q "Exception\|Error" "$run/out"; then echo "  $tag $way: $(tail -1 "$run/out")"; fi
    round_trips="-"
    [ "$way" = direct ] && return
    round_trips="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["round_trips"])' \
        "$bench/counts$tag.json")"
}

# The numbers and names of the database's tables, for the blobs the proxy saw read.
relations() {
    isql-fb -q -user "$user" -password "$password" "localhost/$server_port:$1" \
        <<<"SELECT RDB\$RELATION_ID, TRIM(RDB\$RELATION_NAME) FROM RDB\$RELATIONS;" |
        awk 'NF == 2 && $1 ~ /^[0-9]+$/ { print $1, $2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a != "-") printf "%.2f", a / b; else printf "-" }'; }
line() { printf '  %-6s %-7s %8s %11s %12s %8s %9s\n' "$@"; }

for n in "${counts[@]}"; do
    make_scenario "$n" >"$bench/scenario-$n.json"
    echo
    echo "$n spans; through the proxy with ${delay} ms per direction, and directly to the server"
    line run way "wall s" statements "round trips" ZEITDAT ZEITERFA
    measure proxy "$n" -g -g
    g_statements="$statements" g_round_trips="$round_trips" g_zeitdat="$zeitdat"
    relations "$data_dir/bench-$n-g-proxy.fdb" >"$bench/relations"
    line -g proxy "$wall" "$statements" "$round_trips" "$zeitdat" "$zeiterfa"
    measure direct "$n" -g -g
    line -g direct "$wall" "$statements" "$round_trips" "$zeitdat" "$zeiterfa"
    measure proxy "$n" -g-z -g -z
    z_statements="$statements" z_round_trips="$round_trips" z_zeitdat="$zeitdat"
    line "-g -z" proxy "$wall" "$statements" "$round_trips" "$zeitdat" "$zeiterfa"
    measure direct "$n" -g-z -g -z
    line "-g -z" direct "$wall" "$statements" "$round_trips" "$zeitdat" "$zeiterfa"

    booked=$((g_zeitdat - z_zeitdat))
    booking_statements="-"
    [ "$z_statements" = - ] || [ "$g_statements" = - ] ||
        booking_statements=$((z_statements - g_statements))
    echo
    printf '  per downloaded span (-g):               %s round trips, %s statements\n' \
        "$(ratio "$g_round_trips" "$n")" "$(ratio "$g_statements" "$n")"
    printf '  per booked ZEITDAT row (-g -z less -g): %s round trips, %s statements (%d rows booked)\n' \
        "$(ratio $((z_round_trips - g_round_trips)) "$booked")" \
        "$(ratio "$booking_statements" "$booked")" "$booked"
    echo
    python3 tools/bench/roundtrip_proxy.py report "$n" "$booked" "$bench/counts-g.json" \
        "$bench/counts-g-z.json" "$bench/relations" | sed 's/^/  /'
done
