#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds, starts a private Firebird server for the
# server-mode tests (own root, security database and port: tools/firebird-server.sh), and runs
# every test in a normal and in a sanitizer (ASan+UBSan) build.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
. tools/private-firebird-log.sh
keep_firebird_log_private build/firebird-log "$PWD/tools/run-tests.sh" "$@"
tools/windows-tests.sh
bash tools/fuzz-smoke.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2

ZEITSYNC_TEST_SERVER_DB="$(tools/firebird-server.sh start)"
trap 'tools/firebird-server.sh stop' EXIT
# The tests of a server that stops answering stop and continue it by this id.
ZEITSYNC_TEST_SERVER_PID="$(tools/firebird-server.sh pid)"
export ZEITSYNC_TEST_SERVER_DB ZEITSYNC_TEST_SERVER_PID

ctest --test-dir build --output-on-failure -j2
tools/deb-test.sh build

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEITSYNC_SANITIZE=ON >/dev/null
cmake --build build-asan -j2
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan --output-on-failure -j2
