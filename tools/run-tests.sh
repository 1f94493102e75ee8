#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds, starts a private Firebird server for the
# server-mode tests (own root, security database and port: tools/firebird-server.sh), and runs
# every test once, in one build with AddressSanitizer and UndefinedBehaviorSanitizer; then the
# Windows build under wine, the fuzz smoke and the package check. Prints the seconds of each
# stage at the end; a stage that fails is named, with the tests that failed in it.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every package of every stage in one go: one look at the package lists instead of one a stage.
. tools/ensure-packages.sh
ensure_packages g++-mingw-w64-x86-64-posix wine64 googletest zip unzip clang libclang-rt-14-dev \
    debhelper lintian systemd bash-completion binutils ccache

. tools/private-firebird-log.sh
keep_firebird_log_private build/firebird-log "$PWD/tools/run-tests.sh" "$@"

stages=()
times=()
report() {
    local i
    echo "run-tests: seconds per stage"
    for i in "${!stages[@]}"; do
        printf '  %-28s %5s\n' "${stages[$i]}" "${times[$i]}"
    done
    printf '  %-28s %5s\n' total "$SECONDS"
}
# stage NAME COMMAND...: runs and times one stage; a stage that fails ends the suite, naming
# itself and, for a test run, the tests that failed (from its log in build-asan/stages/).
stage() {
    local name="$1" start=$SECONDS log="build-asan/stages/$1.log" rc=0
    shift
    mkdir -p build-asan/stages
    echo "run-tests: stage $name"
    "$@" 2>&1 | tee "$log" || rc=${PIPESTATUS[0]}
    stages+=("$name")
    times+=("$((SECONDS - start))")
    if [ "$rc" -ne 0 ]; then
        report
        echo "run-tests: stage $name failed (exit code $rc); its output is in $log" >&2
        sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' >&2 || true
        exit "$rc"
    fi
}

installs() {
    tools/install-deps.sh
}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The test programs share a precompiled header; ccache caches what is built with it only when
# told that its time stamps and defines may differ.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
build_tests() {
    # Called where a failure does not end the script by itself: each step says so.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEITSYNC_SANITIZE=ON \
        "${launcher[@]}" >/dev/null &&
        cmake --build build-asan -j2
}

run_ctest() {
    # Without the server its tests would skip and the stage pass: no server, no stage.
    ZEITSYNC_TEST_SERVER_DB="$(tools/firebird-server.sh start)" || return 1
    trap 'tools/firebird-server.sh stop' EXIT
    # The tests of a server that stops answering stop and continue it by this id.
    ZEITSYNC_TEST_SERVER_PID="$(tools/firebird-server.sh pid)" || return 1
    export ZEITSYNC_TEST_SERVER_DB ZEITSYNC_TEST_SERVER_PID
    local rc=0
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        ctest --test-dir build-asan --output-on-failure -j2 || rc=$?
    tools/firebird-server.sh stop
    trap - EXIT
    return "$rc"
}

stage installs installs
stage build build_tests
stage tests run_ctest
# The stand-in service the Windows tests talk to is the test build's.
stage windows env ZEITSYNC_LINUX_BUILD=build-asan tools/windows-tests.sh
stage fuzz bash tools/fuzz-smoke.sh
stage package tools/deb-test.sh build-asan
report
