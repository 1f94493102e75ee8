# Sourced by the scripts that run the embedded Firebird engine (the tests, the demo):
# keep_firebird_log_private DIR SCRIPT ARGS... re-runs SCRIPT in a private mount namespace in
# which DIR stands over the machine's Firebird log directory. Debian's engine writes its log
# there whatever else is set, and the tests provoke engine errors on purpose (a full disk,
# killed attachments); those lines belong to this checkout, not to the machine's log. Without
# the rights for a namespace the engine cannot write the machine's log either (it belongs to
# the firebird account), so the script then runs as it is.
keep_firebird_log_private() {
    local dir="$1"
    shift
    local system_log=/var/log/firebird
    [ -z "${ZEITSYNC_FIREBIRD_LOG_PRIVATE:-}" ] || return 0
    [ -d "$system_log" ] || return 0
    unshare --mount --propagation private true 2>/dev/null || return 0
    mkdir -p "$dir"
    dir="$(cd "$dir" && pwd)"
    export ZEITSYNC_FIREBIRD_LOG_PRIVATE="$dir"
    exec unshare --mount --propagation private \
        sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$dir" "$system_log" bash "$@"
}
