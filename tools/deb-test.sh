#!/usr/bin/env bash
# Builds the .deb with CPack from a configured build directory and checks it without
# installing it: its dependencies, its files, the extracted program's --version, the man page
# and the alert example. Usage: tools/deb-test.sh [build directory, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target zeitsync zeitsync_manual >/dev/null
fail() { echo "deb-test: $*" >&2; exit 1; }
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
    fail "cpack failed: $(cat "$work/cpack.log")"
deb="$(ls "$work"/package/zeitsync_*.deb)"

depends="$(dpkg-deb --field "$deb" Depends)"
packages="$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')"
for needed in libfbclient2 firebird3.0-server-core libcurl4 libssl3 libstdc++6 libc6; do
    grep -qxF "$needed" <<<"$packages" || fail "Depends lacks $needed: $depends"
done

contents="$(dpkg-deb --contents "$deb" | awk '{print $NF}')"
for path in ./usr/bin/zeitsync ./usr/share/man/man1/zeitsync.1 \
            ./usr/share/doc/zeitsync/examples/zeitsync.service \
            ./usr/share/doc/zeitsync/examples/zeitsync.timer \
            ./usr/share/doc/zeitsync/examples/zeitsync.env \
            ./usr/share/doc/zeitsync/examples/zeitsync.cron \
            ./usr/share/doc/zeitsync/examples/zeitsync-alert; do
    grep -qxF "$path" <<<"$contents" || fail "package lacks $path"
done

# cmake --install puts the same files under any prefix.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for path in bin/zeitsync share/man/man1/zeitsync.1 share/doc/zeitsync/examples/zeitsync-alert; do
    [ -f "$work/prefix/$path" ] || fail "cmake --install lacks $path"
done

dpkg-deb -x "$deb" "$work/root"
version="$("$work/root/usr/bin/zeitsync" --version | tr -d '\r')"
[ "$version" = "zeitsync $(dpkg-deb --field "$deb" Version)" ] || fail "--version says: $version"
"$work/root/usr/bin/zeitsync" --help | grep -q -- '-summary DATEI' || fail "--help lacks -summary"
warnings="$(groff -k -man -ww -z "$work/root/usr/share/man/man1/zeitsync.1" 2>&1)"
[ -z "$warnings" ] || fail "man page: $warnings"

# The alert example: quiet for a clean run, loud (exit 1) for a failure or refused records.
alert="$work/root/usr/share/doc/zeitsync/examples/zeitsync-alert"
summary() {
    printf '{"start":"2026-12-07T08:00:00Z","dryRun":%s,"exitCode":%s,"error":%s,"counts":{"recordsRefused":%s,"refusedByCode":{"ZEIT(1)":%s,"ZEIT(3)":0}}}\n' \
        "${4:-false}" "$1" "$2" "$3" "$3" >"$work/summary.json"
}
summary 0 null 0
"$alert" "$work/summary.json" >/dev/null || fail "alert on a clean run"
summary 0 null 2
out="$("$alert" "$work/summary.json")" && fail "no alert for refused records"
grep -q 'ZEIT(1): 2' <<<"$out" || fail "alert text: $out"
summary 0 null 2 true
"$alert" "$work/summary.json" >/dev/null || fail "alert on a dry run's refusals"
summary 3 '"EFirebirdError: weg"' 0
out="$("$alert" "$work/summary.json")" && fail "no alert for a failed run"
grep -q 'EFirebirdError: weg' <<<"$out" || fail "alert text: $out"

echo "deb-test: $(basename "$deb") ok ($depends)"
