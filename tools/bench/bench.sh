#!/usr/bin/env bash
# Speed and memory of the download ("zeitsync -g") and of the download with the transfer run
# ("-g -z") on an embedded database of the demo workshop, for N recorded spans served by the
# local stand-in. Prints per run the wall time, the CPU time, the peak memory (and the peak of
# a run that only connects), the reply size, the statements executed (counted by the program
# when ZEITSYNC_STATS is set; "-" for a build without the counter) and the commits (transaction
# numbers the database used, read from its header before and after). Nothing is asserted.
#
# The floor: each run is traced once more (ZEITSYNC_TRACE, untimed) and tools/bench/floor.cpp
# replays the trace on a fresh copy of the database — the same statements with the same
# parameters, transactions and commits, and nothing else — so that the ratio of the two wall
# times is what the program costs over the database work it asks for.
#
#   tools/bench/bench.sh [-k K] [-d DIR] [-c EXE] [-r REV] [N ...]
#     N        span counts (default: 1000 10000; 50000 takes some minutes more)
#     -k K     run every measurement K times and report the run with the median wall time
#              (default 1; wall times of single runs on a shared machine swing by 10-20 %)
#     -d DIR   keep the databases, traces and runs in a fresh directory under DIR, removed at
#              the end (default: build/bench, kept); e.g. -d /dev/shm to take the disk's commit
#              latency out of the figures
#     -c EXE   also measure this zeitsync executable, and print the speed-up over it
#     -r REV   build zeitsync of this commit in a temporary worktree and use it as with -c
#              (e.g. -r 7c676d0 for the first version)
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"

other=""
rev=""
place=""
repeats=1
while getopts "k:d:c:r:" opt; do
    case "$opt" in
        k) repeats="$OPTARG" ;;
        d) place="$(realpath "$OPTARG")" ;;
        c) other="$(realpath "$OPTARG")" ;;
        r) rev="$OPTARG" ;;
        *) sed -n '2,26p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000)

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target zeitsync zeitsync-standin zeitsync-floor

. tools/bench/workshop.sh

tree=""
scratch=""
cleanup() {
    if [ -n "$tree" ]; then git -C "$root" worktree remove --force "$tree" >/dev/null 2>&1 || true; fi
    if [ -n "$scratch" ]; then rm -rf "$scratch"; fi
}
trap cleanup EXIT
if [ -n "$place" ]; then
    scratch="$(mktemp -d "$place/zeitsync-bench.XXXXXX")"
    bench="$scratch"
else
    bench="$root/build/bench"
    rm -rf "$bench"
fi
mkdir -p "$bench/lock" "$bench/config"
export FIREBIRD_LOCK="$bench/lock"

if [ -n "$rev" ]; then
    tree="$bench/rev-tree"
    git worktree add --detach "$tree" "$rev" >/dev/null
    cmake -S "$tree" -B "$bench/rev-build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZEITSYNC_TESTS=OFF >/dev/null
    cmake --build "$bench/rev-build" -j2 --target zeitsync
    other="$bench/rev-build/zeitsync"
fi

table_counts() {
    isql-fb -q -user SYSDBA "$1" <<<"SELECT 'ZEITDAT ' || (SELECT COUNT(*) FROM ZEITDAT) || ', ZEITERFA ' || (SELECT COUNT(*) FROM ZEITERFA) FROM RDB\$DATABASE;" | awk 'NF > 1 && $1 == "ZEITDAT" { sub(/ +$/, ""); print }'
}

next_transaction() {
    fbstat -h "$1" | awk '/Next transaction/ { print $3 }'
}

# What the run in directory `run` took (its /usr/bin/time file) and left in its database since
# transaction `before`: sets wall, cpu, rss, commits and booked.
collect() {
    local run="$1" before="$2" user sys
    read -r wall user sys rss <"$run/time"
    cpu="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')"
    commits=$(($(next_transaction "$run/werkstatt.fdb") - before))
    booked="$(table_counts "$run/werkstatt.fdb")"
}

# One run of `exe` with `switches` on a fresh copy of the database; sets the result variables.
# With `trace` set, the run writes its trace there.
measure() {
    local exe="$1" n="$2"
    shift 2
    local run="$bench/run"
    local tracing=()
    [ -n "${trace:-}" ] && tracing=(ZEITSYNC_TRACE="$trace")
    rm -rf "$run" && mkdir -p "$run/service"
    cp "$exe" "$run/zeitsync"
    cp "$bench/template.fdb" "$run/werkstatt.fdb"
    printf '[CONNECTION1]\r\nServer=EMBEDDED\r\nDataBase=%s\r\n' "$run/werkstatt.fdb" \
        >"$run/firmen.ini"
    build/zeitsync-standin --dir "$run/service" --firm 1 --password bench \
        --scenario "$bench/scenario-$n.json" >/dev/null 2>&1 &
    local service_pid=$!
    for _ in $(seq 100); do [ -s "$run/service/port" ] && break; sleep 0.1; done
    local before
    before="$(next_transaction "$run/werkstatt.fdb")"
    env "${tracing[@]}" ZEITSYNC_STATS=1 ZEITSYNC_SERVICE_URL="https://127.0.0.1:$(cat "$run/service/port")/" \
    ZEITSYNC_CA_FILE="$run/service/cert.pem" XDG_CONFIG_HOME="$bench/config" \
        /usr/bin/time -o "$run/time" -f "%e %U %S %M" \
        "$run/zeitsync" "$@" -fid 1 -pw bench >"$run/out" 2>"$run/err" || true
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
    collect "$run" "$before"
    statements="$(sed -n 's/^zeitsync-stats: statements=//p' "$run/err")"
    statements="${statements:--}"
    if grep -q "Exception\|Error" "$run/out"; then booked="$booked, $(tail -1 "$run/out")"; fi
}

# The floor's replay of `trace` on a fresh copy of the database; sets the result variables.
measure_floor() {
    local run="$bench/run"
    rm -rf "$run" && mkdir -p "$run"
    cp "$bench/template.fdb" "$run/werkstatt.fdb"
    local before
    before="$(next_transaction "$run/werkstatt.fdb")"
    /usr/bin/time -o "$run/time" -f "%e %U %S %M" \
        build/zeitsync-floor "$1" "$run/werkstatt.fdb" 2>"$run/err" || true
    collect "$run" "$before"
    statements="$(sed -n 's/^zeitsync-floor: statements=\([0-9]*\).*/\1/p' "$run/err")"
    statements="${statements:--}"
    if grep -q "failed=[1-9]\|^zeitsync-floor: [^s]" "$run/err"; then booked="$booked, $(tail -1 "$run/err")"; fi
}

# The results of one run, and back.
result() { echo "$wall|$cpu|$rss|$statements|$commits|$booked"; }
take() { IFS='|' read -r wall cpu rss statements commits booked <<<"$1"; }

# The run with the median wall time among the results given.
median() {
    take "$(printf '%s\n' "$@" | sort -t'|' -k1,1g | sed -n "$((($# + 1) / 2))p")"
}

declare -A wall_of
report() {
    local label="$1" n="$2" mode="$3"
    wall_of["$label/$n/$mode"]="$wall"
    printf '%-8s %6s %-6s %8s %8s %9s %9s %9s %10s %8s  %s\n' "$label" "$n" "$mode" "$wall" \
        "$cpu" "$((rss / 1024))" "$((${rss_conn[$label]:-0} / 1024))" "$((reply / 1024))" \
        "$statements" "$commits" "$booked"
}

exes=("this:$root/build/zeitsync")
[ -n "$other" ] && exes+=("other:$other")
declare -A rss_conn
printf '%-8s %6s %-6s %8s %8s %9s %9s %9s %10s %8s  %s\n' build spans run "wall s" "cpu s" \
    "peak MiB" "conn MiB" "reply KiB" statements commits "after the run"
for n in "${counts[@]}"; do
    rm -f "$bench/template.fdb"
    make_database "$bench/template.fdb"
    make_scenario "$n" >"$bench/scenario-$n.json"
    reply="$(stat -c %s "$bench/scenario-$n.json")"
    for entry in "${exes[@]}"; do
        measure "${entry#*:}" "$n"
        rss_conn["${entry%%:*}"]="$rss"
    done
    for mode in "-g" "-g -z"; do
        tag="${mode// /}"
        trace="$bench/trace$tag"
        # shellcheck disable=SC2086
        measure "$root/build/zeitsync" "$n" $mode
        unset trace
        # The builds take turns, so that a slow moment of the machine does not fall on one
        # build only.
        declare -A runs=()
        for _ in $(seq "$repeats"); do
            measure_floor "$bench/trace$tag"
            runs[floor]+="$(result);"
            for entry in "${exes[@]}"; do
                # shellcheck disable=SC2086
                measure "${entry#*:}" "$n" $mode
                runs["${entry%%:*}"]+="$(result);"
            done
        done
        for label in floor "${exes[@]%%:*}"; do
            IFS=';' read -ra list <<<"${runs[$label]}"
            median "${list[@]}"
            report "$label" "$n" "$tag"
        done
        unset runs
    done
done

# One line per span count and run: the wall time of build $2 over that of build $3.
ratios() {
    echo
    echo "$1"
    for n in "${counts[@]}"; do
        for mode in -g -g-z; do
            awk -v a="${wall_of[$2/$n/$mode]}" -v b="${wall_of[$3/$n/$mode]}" -v n="$n" -v m="$mode" \
                'BEGIN { printf "  %6s %-5s %6.2fx\n", n, m, (b > 0 ? a / b : 0) }'
        done
    done
}

ratios "this build over the floor (wall time of this / of the floor):" this floor
if [ -n "$other" ]; then
    ratios "speed-up of this build over the other (wall time of the other / of this):" other this
fi
