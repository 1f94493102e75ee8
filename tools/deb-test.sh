#!/usr/bin/env bash
# Builds the Debian package as a Debian admin would (dpkg-buildpackage -b from debian/) and
# checks it without installing it: lintian, the systemd units (systemd-analyze verify, and
# security with an exposure of at most 2.0; the check unit in the service's sandbox), the files
# with their modes, the conffiles, the maintainer scripts (purge keeps the quarantine files
# that hold records), the stripped program and its debug symbols, the man page and the guide it
# names, the bash completion and the alert script.
# Usage: tools/deb-test.sh [build directory, default build]; installs what it needs (the build
# dependencies of debian/control too), builds the package from a copy of the source in the
# build directory's deb/ folder (a fixed place, so that ccache finds the last build's objects)
# and leaves the .deb files there.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
mkdir -p "$build"
out="$(cd "$build" && pwd)/deb"

. tools/ensure-packages.sh
ensure_packages debhelper dpkg-dev lintian systemd bash-completion binutils file groff-base jq

fail() { echo "deb-test: $*" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The source as git sees it (committed or not, without what .gitignore leaves out).
rm -rf "$out" && mkdir -p "$out/src"
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$out/src"
if ! (cd "$out/src" && dpkg-checkbuilddeps 2>/dev/null); then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get build-dep -y -qq "$out/src" >/dev/null
fi
# ccache, with the cache named explicitly: debhelper gives the build a HOME of its own.
if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir)}"
fi
(cd "$out/src" && DEB_BUILD_OPTIONS="parallel=2 ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1) ||
    fail "dpkg-buildpackage failed:$(echo; tail -40 "$out/build.log")"
version="$(cd "$out/src" && dpkg-parsechangelog -S Version)"
arch="$(dpkg --print-architecture)"
deb="$out/zeitsync_${version}_${arch}.deb"
dbgsym="$out/zeitsync-dbgsym_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb"
[ -f "$dbgsym" ] || fail "no debug symbols package $dbgsym"

# Lintian: no errors and no warnings (overrides only with their reason, in debian/).
lintian --fail-on error,warning "$deb" "$dbgsym" >"$work/lintian" 2>&1 ||
    fail "lintian:$(echo; cat "$work/lintian")"

depends="$(dpkg-deb --field "$deb" Depends)"
packages="$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/ .*//')"
for needed in libfbclient2 firebird3.0-server-core libcurl4 libssl3 libstdc++6 libc6 jq adduser \
              ca-certificates; do
    grep -qxF "$needed" <<<"$packages" || fail "Depends lacks $needed: $depends"
done

# Every file with its mode, and nothing else; the settings are not readable by others (postinst
# gives them to the service's group).
unit_dir="$(pkg-config --variable=systemdsystemunitdir systemd 2>/dev/null || echo /lib/systemd/system)"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort >"$work/files"
sort >"$work/files.expected" <<EOF
-rw-r----- root/root ./etc/zeitsync/zeitsync.env
-rw-r--r-- root/root ./etc/zeitsync/firmen.ini
-rw-r--r-- root/root .$unit_dir/zeitsync.service
-rw-r--r-- root/root .$unit_dir/zeitsync-check.service
-rw-r--r-- root/root .$unit_dir/zeitsync.timer
-rw-r--r-- root/root .$unit_dir/zeitsync@.service
-rw-r--r-- root/root .$unit_dir/zeitsync-check@.service
-rw-r--r-- root/root .$unit_dir/zeitsync@.timer
-rwxr-xr-x root/root ./usr/bin/zeitsync
-rw-r--r-- root/root ./usr/lib/tmpfiles.d/zeitsync.conf
-rwxr-xr-x root/root ./usr/lib/nagios/plugins/check_zeitsync
-rwxr-xr-x root/root ./usr/libexec/zeitsync/zeitsync-alert
-rw-r--r-- root/root ./usr/share/bash-completion/completions/zeitsync
-rw-r--r-- root/root ./usr/share/doc/zeitsync/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/zeitsync/copyright
-rw-r--r-- root/root ./usr/share/doc/zeitsync/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/zeitsync/install.md.gz
-rw-r--r-- root/root ./usr/share/doc/zeitsync/operation.md.gz
-rw-r--r-- root/root ./usr/share/doc/zeitsync/faults.md.gz
-rw-r--r-- root/root ./usr/share/doc/zeitsync/windows.md.gz
-rw-r--r-- root/root ./usr/share/doc/zeitsync/benchmark.md.gz
-rw-r--r-- root/root ./usr/share/doc/zeitsync/layout.md.gz
-rw-r--r-- root/root ./usr/share/doc/zeitsync/examples/cron.d/zeitsync
-rw-r--r-- root/root ./usr/share/lintian/overrides/zeitsync
-rw-r--r-- root/root ./usr/share/man/man1/zeitsync.1.gz
EOF
diff -u "$work/files.expected" "$work/files" >"$work/files.diff" ||
    fail "files of the package (- expected, + found):$(echo; cat "$work/files.diff")"

root="$work/root" control="$work/control"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$control"
printf '%s\n' /etc/zeitsync/firmen.ini /etc/zeitsync/zeitsync.env >"$work/conffiles.expected"
sort "$control/conffiles" | diff -u "$work/conffiles.expected" - >"$work/conffiles.diff" ||
    fail "conffiles:$(echo; cat "$work/conffiles.diff")"

# The maintainer scripts: valid sh, and what they do, run as dpkg runs them in a private mount
# namespace: /etc, /usr and /var are overlays whose changes vanish with it (the account is made
# there, not in the system's user database), /run is empty but for the sign of a running
# systemd, and systemctl and deb-systemd-invoke only log their calls.
for script in preinst postinst prerm postrm; do
    [ ! -e "$control/$script" ] || sh -n "$control/$script" || fail "$script: syntax"
done
sandbox="$work/sandbox"
mkdir -p "$sandbox/bin"
for cmd in systemctl deb-systemd-invoke; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$cmd" "$sandbox" >"$sandbox/bin/$cmd"
    chmod +x "$sandbox/bin/$cmd"
done
unshare --mount --propagation private bash -euo pipefail -c '
    sandbox=$1 root=$2 control=$3
    for d in etc usr var; do
        mkdir -p "$sandbox/$d/up" "$sandbox/$d/work"
        mount -t overlay overlay \
            -o "lowerdir=/$d,upperdir=$sandbox/$d/up,workdir=$sandbox/$d/work" "/$d"
    done
    mount -t tmpfs tmpfs /run && mkdir -p /run/systemd/system
    export PATH="$sandbox/bin:$PATH"
    bad() { echo "$*" >&2; exit 1; }
    calls() { cat "$sandbox/calls" 2>/dev/null; : >"$sandbox/calls"; }
    run() {  # as dpkg runs a maintainer script
        [ ! -e "$control/$1" ] || DPKG_MAINTSCRIPT_PACKAGE=zeitsync DPKG_MAINTSCRIPT_NAME=$1 \
            DPKG_MAINTSCRIPT_ARCH=$(dpkg --print-architecture) DPKG_ROOT= sh "$control/$1" "${@:2}"
    }
    for d in etc usr lib; do cp -a "$root/$d/." "/$d/"; done

    run postinst configure ""
    IFS=: read -r _ _ uid _ _ home shell < <(getent passwd zeitsync) || bad "no account zeitsync"
    [ "$uid" -lt 1000 ] && [ "$home" = /var/lib/zeitsync ] && [ "${shell##*/}" = nologin ] ||
        bad "account zeitsync: uid $uid, home $home, shell $shell"
    [ "$(stat -c "%a %U %G" /etc/zeitsync/zeitsync.env)" = "640 root zeitsync" ] ||
        bad "zeitsync.env after install: $(stat -c "%a %U %G" /etc/zeitsync/zeitsync.env)"
    [ "$(stat -c "%a %U %G" /var/lib/zeitsync)" = "750 zeitsync zeitsync" ] ||
        bad "state directory after install: $(stat -c "%a %U %G" /var/lib/zeitsync)"
    # The lock directory root and the service share: setgid, so that what root makes there
    # is the group'"'"'s.
    [ "$(stat -c "%a %U %G" /run/zeitsync)" = "2770 zeitsync zeitsync" ] ||
        bad "lock directory after install: $(stat -c "%a %U %G" /run/zeitsync 2>&1)"
    [ ! -e /etc/systemd/system/timers.target.wants/zeitsync.timer ] || bad "install enables the timer"
    ! calls | grep -E "start|enable" || bad "install starts or enables a unit"

    run preinst upgrade 1.0.0
    run postinst configure 1.0.0
    got=$(calls)
    [ "$got" = "$(printf "systemctl --system daemon-reload\ndeb-systemd-invoke try-restart zeitsync.timer")" ] ||
        bad "upgrade: reload and restart the timer only, not: $got"

    run prerm remove
    got=$(calls)
    grep -qx "deb-systemd-invoke stop zeitsync.timer zeitsync.service zeitsync-check.service" <<<"$got" ||
        bad "remove does not stop the units"
    grep -qxF "deb-systemd-invoke stop zeitsync@*.timer zeitsync@*.service zeitsync-check@*.service" <<<"$got" ||
        bad "remove does not stop the firms'"'"' instances"
    run postrm remove
    [ -f /etc/zeitsync/zeitsync.env ] || bad "remove deletes the settings"

    # Purge deletes the settings and the state, but keeps a quarantine file that holds records
    # (their only copy) and says where it is; an empty one goes.
    state=/var/lib/zeitsync
    : >$state/summary.json && : >$state/zeitsync-alert.state && : >$state/quarantaene-5.jsonl
    echo "{\"MINUMM\":\"E1\"}" >$state/quarantaene-17.jsonl
    mkdir -p $state/.local/state
    said=$(run postrm purge 2>&1)
    [ ! -e /etc/zeitsync ] || bad "purge leaves /etc/zeitsync"
    [ "$(ls -A $state)" = quarantaene-17.jsonl ] || bad "purge leaves in $state: $(ls -A $state)"
    grep -qF "$state/quarantaene-17.jsonl" <<<"$said" || bad "purge does not say what it kept: $said"
    rm -r $state
    run postrm purge
    [ ! -e $state ] || bad "purge leaves $state"
' maintainer-scripts "$sandbox" "$root" "$control" >"$work/maintainer" 2>&1 ||
    fail "maintainer scripts:$(echo; cat "$work/maintainer")"

# The units as systemd reads them from the package's tree (the system's own units beside them
# for the targets they name): no complaint, an existing program at every Exec line.
verify_root="$work/verify"
cp -a "$root" "$verify_root"
cp -an "$unit_dir/." "$verify_root$unit_dir/"
# The templates with two firms, as an admin of several would enable them.
for instance in firma1 firma2; do
    for template in zeitsync@.service zeitsync-check@.service zeitsync@.timer; do
        ln -s "$template" "$verify_root$unit_dir/${template/@./@$instance.}"
    done
done
systemd-analyze verify --man=no --root="$verify_root" "$verify_root$unit_dir/zeitsync.service" \
    "$verify_root$unit_dir/zeitsync-check.service" "$verify_root$unit_dir/zeitsync.timer" \
    "$verify_root$unit_dir/zeitsync@firma1.service" "$verify_root$unit_dir/zeitsync@firma2.service" \
    "$verify_root$unit_dir/zeitsync-check@firma1.service" "$verify_root$unit_dir/zeitsync@firma2.timer" \
    >"$work/verify.log" 2>&1 || true
[ ! -s "$work/verify.log" ] || fail "systemd-analyze verify:$(echo; cat "$work/verify.log")"
for unit in zeitsync.service zeitsync-check.service zeitsync@firma1.service \
    zeitsync-check@firma2.service; do
    security="$(systemd-analyze security --offline=true --threshold=20 --root="$verify_root" \
        "$verify_root$unit_dir/$unit" 2>&1)" ||
        fail "$unit: exposure above 2.0:$(echo; grep -E '✗|Overall' <<<"$security")"
    exposure="$(sed -n "s/.*Overall exposure level for $unit: \([0-9.]*\).*/\1/p" \
        <<<"$security")"
    [ -n "$exposure" ] || fail "systemd-analyze security gave no exposure for $unit: $security"
done
grep -q '^User=zeitsync$' "$root$unit_dir/zeitsync.service" || fail "service not run as zeitsync"
# The check runs as the service will: the same lines but for what it runs.
own_lines() { grep -vE '^(#|$|Description=|ExecStart=|ExecStopPost=|SuccessExitStatus=|TimeoutStartSec=)' "$1"; }
diff -u <(own_lines "$root$unit_dir/zeitsync.service") \
    <(own_lines "$root$unit_dir/zeitsync-check.service") >"$work/check-unit.diff" ||
    fail "zeitsync-check.service differs from zeitsync.service:$(echo; cat "$work/check-unit.diff")"
# A firm's template runs as the single firm's unit does, but for its settings file and the state
# directory of its own.
template_lines() { own_lines "$1" | grep -vE '^(EnvironmentFile|StateDirectory)='; }
for pair in zeitsync.service:zeitsync@.service zeitsync-check.service:zeitsync-check@.service; do
    diff -u <(template_lines "$root$unit_dir/${pair%%:*}") \
        <(template_lines "$root$unit_dir/${pair#*:}") >"$work/template.diff" ||
        fail "${pair#*:} differs from ${pair%%:*}:$(echo; cat "$work/template.diff")"
done
grep -qx 'EnvironmentFile=/etc/zeitsync/%i.env' "$root$unit_dir/zeitsync@.service" ||
    fail "zeitsync@.service does not read the instance's settings"
grep -qx 'ExecStart=/usr/bin/zeitsync -s -g -z -fid ${FIRMEN_ID} -fnr ${FIRMEN_NR} -summary /var/lib/zeitsync/%i/summary.json' \
    "$root$unit_dir/zeitsync@.service" || fail "zeitsync@.service does not run the instance's firm"
grep -qE '^ExecStart=/usr/bin/zeitsync -check -fid \$\{FIRMEN_ID\}$' \
    "$root$unit_dir/zeitsync-check.service" || fail "zeitsync-check.service does not run -check"
grep -qx 'SuccessExitStatus=4 75' "$root$unit_dir/zeitsync.service" || fail "exit code 4 or 75 fails the service"
grep -qx 'ExecStopPost=/usr/libexec/zeitsync/zeitsync-alert -exit ${EXIT_STATUS} /var/lib/zeitsync/summary.json' \
    "$root$unit_dir/zeitsync.service" || fail "the alert does not follow every run"

# The program: stripped, its debug information in the dbgsym package under its build id.
program="$root/usr/bin/zeitsync"
! readelf -S "$program" | grep -q '\.debug_info' || fail "program keeps its debug information"
build_id="$(readelf -n "$program" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')"
dpkg-deb --contents "$dbgsym" | grep "/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" >/dev/null ||
    fail "dbgsym lacks the debug file of build id $build_id"
out_version="$("$program" --version | tr -d '\r')"
[ "$out_version" = "zeitsync $version" ] || fail "--version says: $out_version"
help="$("$program" --help | tr -d '\r')"
grep -q -- '-summary DATEI' <<<"$help" || fail "--help lacks -summary"
warnings="$(zcat "$root/usr/share/man/man1/zeitsync.1.gz" | groff -k -man -ww -z 2>&1)"
[ -z "$warnings" ] || fail "man page: $warnings"
# Every guide the man page points to is installed, the install guide with its section on the
# install.
guides="$(zcat "$root/usr/share/man/man1/zeitsync.1.gz" | grep -o '/usr/share/doc/zeitsync/[^ ]*' |
    sed 's/\\//g; s/[),.;]*$//' | sort -u)"
[ -n "$guides" ] || fail "the man page points to no guide"
for guide in $guides; do
    [ -f "$root$guide" ] || fail "the man page points to '$guide', which is not installed"
done
grep -qx '/usr/share/doc/zeitsync/install.md.gz' <<<"$guides" || fail "the man page lacks install.md"
zgrep -q '^## Install and schedule' "$root/usr/share/doc/zeitsync/install.md.gz" ||
    fail "install.md lacks the install section"

# Bash completion, as bash-completion loads it: the switches, and after -fnr the connections
# of the firmen.ini named by --config (sections in any case, commented ones left out).
printf '; [CONNECTION9]\r\n[CONNECTION1]\r\nServer=EMBEDDED\r\n[ connection12 ]\r\nServer=x\r\n' \
    >"$work/firmen.ini"
complete_line() {
    bash --norc --noprofile -c '
        . /usr/share/bash-completion/bash_completion
        . "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _zeitsync zeitsync "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "
    ' completion "$root/usr/share/bash-completion/completions/zeitsync" "$@"
}
while IFS='|' read -r line expected; do
    read -r -a words <<<"$line"
    [ "${line: -1}" = " " ] && words+=("")
    got="$(complete_line "${words[@]}")"
    [ "$got" = "$expected" ] || fail "completion of '$line': got '$got', expected '$expected'"
done <<EOF
zeitsync --config $work/firmen.ini -fnr |-1 1 12 |
zeitsync --config $work/firmen.ini -FNR 1|1 12 |
zeitsync --ver|--version |
zeitsync -fid |
zeitsync -summary $work/firmen.i|$work/firmen.ini |
zeitsync -dr|-dry |
EOF
# Every switch of --help (the manual's list) is offered, also those of other branches' work.
offered=" $(complete_line zeitsync '') "
mapfile -t switches < <(sed -n '/^Schalter:/,/^[^ ]/p' <<<"$help" |
    grep -oE '^ +-[-?A-Za-z]+(, -[-?A-Za-z]+)*' | tr ',' '\n' | tr -d ' ')
[ ${#switches[@]} -gt 3 ] || fail "no switches found in --help: $help"
for switch in "${switches[@]}" --config --log; do
    [[ $offered == *" $switch "* ]] || fail "completion lacks $switch (offers:$offered)"
done

# The alert script: quiet for a clean run, loud (exit 1) for a failure or refused records.
alert="$root/usr/libexec/zeitsync/zeitsync-alert"
summary() {
    printf '{"start":"2026-12-07T08:00:00Z","dryRun":%s,"exitCode":%s,"error":%s,"counts":{"recordsRefused":%s,"refusedByCode":{"ZEIT(1)":%s,"ZEIT(3)":0}}}\n' \
        "${4:-false}" "$1" "$2" "$3" "$3" >"$work/summary.json"
}
summary 0 null 0
"$alert" "$work/summary.json" >/dev/null || fail "alert on a clean run"
summary 0 null 2
out_text="$("$alert" "$work/summary.json")" && fail "no alert for refused records"
grep -q 'ZEIT(1): 2' <<<"$out_text" || fail "alert text: $out_text"
summary 0 null 2 true
"$alert" "$work/summary.json" >/dev/null || fail "alert on a dry run's refusals"
summary 3 '"EFirebirdError: weg"' 0
out_text="$("$alert" "$work/summary.json")" && fail "no alert for a failed run"
grep -q 'EFirebirdError: weg' <<<"$out_text" || fail "alert text: $out_text"

# The monitoring plugin where the agents look for it: OK for a fresh success, UNKNOWN (3)
# without a summary.
plugin="$root/usr/lib/nagios/plugins/check_zeitsync"
just_now="$(date -u +%Y-%m-%dT%H:%M:%SZ)"
printf '{"start":"%s","end":"%s","lastSuccess":"%s","dryRun":false,"exitCode":0,"error":null,"failure":null,"counts":{"recordsBooked":3}}\n' \
    "$just_now" "$just_now" "$just_now" >"$work/summary.json"
out_text="$("$plugin" -f "$work/summary.json")" || fail "plugin on a fresh success: $out_text"
[[ $out_text == "ZEITSYNC OK: "*"'booked'=3;;;0;"* ]] || fail "plugin text: $out_text"
plugin_code=0
"$plugin" -f "$work/fehlt.json" >/dev/null || plugin_code=$?
[ "$plugin_code" -eq 3 ] || fail "plugin without a summary: exit code $plugin_code"

echo "deb-test: $(basename "$deb") ok: lintian clean, units verified, exposure $exposure"
