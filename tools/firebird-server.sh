#!/usr/bin/env bash
# Starts or stops a private Firebird 3 server on localhost for the tests that need a real
# server. It never touches the machine's own Firebird installation: its root (firebird.conf,
# databases.conf), security database, lock directory and data directory live in a fresh
# temporary directory, it listens on a free port of 127.0.0.1 only, and it is stopped by its own
# process id. No systemd and no system security database. Debian's build of the server writes
# its log to a fixed system directory whatever its root, so the server and the script's own isql
# calls run in a private mount namespace in which the instance's log directory stands over that
# one; where no such namespace can be made, the script refuses to start a server rather than
# write to the machine's log.
# The server user and its password are those the program uses by default for server
# connections (overridable with ZEITSYNC_DB_USER / ZEITSYNC_DB_PASSWORD).
#   tools/firebird-server.sh start   -> prints host/port:path of a database the server serves
#   tools/firebird-server.sh pid     -> prints the server's process id (tests stop and continue it)
#   tools/firebird-server.sh stop
set -euo pipefail

user="${ZEITSYNC_DB_USER:-HOLVIK}"
password="${ZEITSYNC_DB_PASSWORD:-tmrQebk4}"
repo="$(cd "$(dirname "$0")/.." && pwd)"
tmp="${TMPDIR:-/tmp}"
# One private server per user and checkout; the file holds its pid and its root directory.
state_file="$tmp/zeitsync-firebird-server.$(id -u).$(printf %s "$repo" | cksum | cut -d' ' -f1)"
security_sql=/usr/share/firebird/3.0/security.sql
server=/usr/sbin/firebird
# Where the packages keep the server's modules; the private root links to them.
modules="$(dirname "$(readlink -f "$(ls -d /usr/lib/*/firebird/3.0/firebird.msg | head -1)")")"

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

free_port() {
    local port
    for _ in $(seq 200); do
        port=$((20000 + RANDOM % 30000))
        listening "$port" || { echo "$port"; return; }
    done
    echo "no free port found" >&2
    exit 1
}

# True when $1 is still the server this script started with root $2 (not a reused pid).
is_our_server() {
    tr '\0' '\n' 2>/dev/null <"/proc/$1/environ" | grep -qx "FIREBIRD=$2"
}

stop() {
    [ -f "$state_file" ] || return 0
    local pid root
    read -r pid root <"$state_file"
    if is_our_server "$pid" "$root"; then
        kill -TERM "$pid"
        for _ in $(seq 100); do is_our_server "$pid" "$root" || break; sleep 0.1; done
        if is_our_server "$pid" "$root"; then kill -KILL "$pid"; fi
    fi
    case "$root" in "$tmp"/zeitsync-firebird.*) rm -rf "$root" ;; esac
    rm -f "$state_file"
}

system_log=/var/log/firebird

# Becomes a command of this instance (its root and lock directory), with the instance's log
# directory over the machine's where that is possible. It replaces the calling process, so it
# is called in a subshell, and a server started so keeps that subshell's process id.
instance() {
    export FIREBIRD="$root" FIREBIRD_LOCK="$root/lock"
    if [ -d "$system_log" ]; then
        exec unshare --mount --propagation private \
            sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$root/log" "$system_log" "$@"
    fi
    exec "$@"
}

# The machine's log must stay untouched: without a private mount namespace there is no server.
require_private_log() {
    [ -d "$system_log" ] || return 0
    unshare --mount --propagation private true 2>/dev/null && return 0
    echo "firebird-server.sh: cannot make a private mount namespace (unshare --mount, as root);" \
         "the server would write to the machine's log $system_log, so none is started" >&2
    exit 1
}

isql() { (instance isql-fb -q "$@"); }

start() {
    require_private_log
    stop
    root="$(mktemp -d "$tmp/zeitsync-firebird.XXXXXX")"
    chmod 0755 "$root"
    mkdir "$root/lock" "$root/data" "$root/log"
    for part in plugins lib firebird.msg plugins.conf; do
        ln -s "$modules/$part" "$root/$part"
    done
    # A copy, not a link: the server finds its character sets by scanning intl/ for regular
    # .conf files, and the packaged fbintl.conf is a symbolic link.
    cp -rL "$modules/intl" "$root/intl"
    local port
    port="$(free_port)"
    cat >"$root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
IpcName = zeitsync_firebird_$port
SecurityDatabase = $root/security3.fdb
DatabaseAccess = Restrict $root/data

ServerMode = Super
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
CONF
    printf 'security.db = %s/security3.fdb\n' "$root" >"$root/databases.conf"

    # A security database of its own, built from scratch with the embedded engine, and the
    # test user in it, before the server holds it.
    isql >/dev/null <<SQL
CREATE DATABASE '$root/security3.fdb' USER SYSDBA;
COMMIT;
SQL
    isql -user SYSDBA -i "$security_sql" "$root/security3.fdb" >/dev/null
    isql -user SYSDBA "$root/security3.fdb" <<SQL
CREATE USER $user PASSWORD '$password';
GRANT CREATE DATABASE TO USER $user;
COMMIT;
SQL
    # Started by root, the server switches to the firebird account: it must own its files.
    if [ "$(id -u)" = 0 ] && id firebird >/dev/null 2>&1; then
        chown -R firebird:firebird "$root/lock" "$root/data" "$root/log" "$root/security3.fdb"
    fi

    (instance "$server") </dev/null >"$root/server.log" 2>&1 &
    echo "$! $root" >"$state_file"
    for _ in $(seq 100); do listening "$port" && break; sleep 0.1; done
    listening "$port" || { echo "the private Firebird server did not start" >&2; cat "$root/server.log" >&2; stop; exit 1; }

    local test_db="$root/data/zeitsync-server-test.fdb"
    isql <<SQL
CREATE DATABASE 'localhost/$port:$test_db' USER '$user' PASSWORD '$password' DEFAULT CHARACTER SET ISO8859_1;
COMMIT;
SQL
    echo "localhost/$port:$test_db"
}

pid() {
    [ -f "$state_file" ] || { echo "no private server is running" >&2; exit 1; }
    local pid root
    read -r pid root <"$state_file"
    is_our_server "$pid" "$root" || { echo "the private server is gone" >&2; exit 1; }
    echo "$pid"
}

case "${1:-}" in
    start) start ;;
    pid) pid ;;
    stop) stop ;;
    *) echo "usage: $0 start|pid|stop" >&2; exit 2 ;;
esac
