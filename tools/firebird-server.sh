#!/usr/bin/env bash
# Starts or stops a local Firebird 3 server without systemd, for the tests that need a real
# server on localhost. The server user and its password are those the program uses by default
# for server connections (overridable with ZEITSYNC_DB_USER / ZEITSYNC_DB_PASSWORD).
#   tools/firebird-server.sh start   -> prints the path of a database the server serves
#   tools/firebird-server.sh stop
set -euo pipefail

user="${ZEITSYNC_DB_USER:-HOLVIK}"
password="${ZEITSYNC_DB_PASSWORD:-tmrQebk4}"
run_dir=/run/firebird3.0
pid_file="$run_dir/firebird.pid"
security_db=/var/lib/firebird/3.0/system/security3.fdb
data_dir=/var/lib/firebird/3.0/data
test_db="$data_dir/zeitsync-server-test.fdb"

stop() {
    local pid
    pid="$(cat "$pid_file" 2>/dev/null || true)"
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    pkill -x firebird 2>/dev/null || true
    rm -f "$pid_file"
}

start() {
    stop
    # The lock directory must be usable by the server's own user as well.
    mkdir -p /tmp/firebird && chown firebird:firebird /tmp/firebird && chmod 0770 /tmp/firebird
    # Users are created while no server holds the security database.
    isql-fb -q -user SYSDBA "$security_db" >/dev/null 2>&1 <<SQL || true
DROP USER $user;
COMMIT;
SQL
    isql-fb -q -user SYSDBA "$security_db" <<SQL
CREATE USER $user PASSWORD '$password';
GRANT CREATE DATABASE TO USER $user;
COMMIT;
SQL
    chown -R firebird:firebird /tmp/firebird
    mkdir -p "$run_dir" && chown firebird:firebird "$run_dir"
    runuser -u firebird -- /usr/sbin/fbguard -daemon -forever -pidfile "$pid_file"
    for _ in $(seq 100); do
        (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null && break
        sleep 0.1
    done
    rm -f "$test_db"
    isql-fb -q <<SQL
CREATE DATABASE 'localhost:$test_db' USER '$user' PASSWORD '$password' DEFAULT CHARACTER SET ISO8859_1;
COMMIT;
SQL
    echo "$test_db"
}

case "${1:-}" in
    start) start ;;
    stop) stop ;;
    *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
