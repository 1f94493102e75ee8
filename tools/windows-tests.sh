#!/usr/bin/env bash
# Cross-compiles the Windows executable and its tests with mingw-w64 and runs the tests under
# wine: the unit tests, the WinHTTP client against the Linux stand-in service on 127.0.0.1,
# zeitsync.exe itself, and the release zip's contents. Installs the cross compiler and wine
# when missing (apt-get, as install-deps.sh); the stand-in comes from the normal Linux build
# (ZEITSYNC_LINUX_BUILD, default build), configured here when it is not there yet.
# Usage: tools/windows-tests.sh [build directory, default build-win]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${1:-build-win}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

packages=(g++-mingw-w64-x86-64-posix wine64 googletest firebird-dev rapidjson-dev cmake ninja-build
          zip unzip python3)
. tools/ensure-packages.sh
ensure_packages "${packages[@]}"
tools/install-deps.sh

# A private wine prefix, set before the build since the build lists the tests through wine;
# its server is started first with its output sent away, since wine's
# background processes keep inherited pipes open.
export WINEPREFIX="$root/$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # A new prefix is set up once, to its end, before anything else uses it.
    wineboot --init >/dev/null 2>&1 </dev/null || true
    wineserver -w
fi
# A server still running from the test discovery of an earlier build is reused.
wineserver -p >/dev/null 2>&1 </dev/null || true
# Wine's background services start with the first program and inherit its output: started here
# with the output sent away, they cannot keep the pipes of the test discovery and of ctest open.
wine wineboot >/dev/null 2>&1 </dev/null || true
standin_pids=()
stop_all() {
    local pid
    for pid in "${standin_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    wineserver -k >/dev/null 2>&1 || true
}
trap stop_all EXIT
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# The stand-in service of the Linux build.
linux_build="${ZEITSYNC_LINUX_BUILD:-build}"
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
    cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
cmake --build "$linux_build" -j2 --target zeitsync-standin

# GoogleTest for mingw, built once from Debian's sources.
gtest_prefix="$root/$build/googletest"
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$build/googletest-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$gtest_prefix" "${launcher[@]}" >/dev/null
    cmake --build "$build/googletest-build" -j2 >/dev/null
    cmake --install "$build/googletest-build" >/dev/null
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" \
    "${launcher[@]}" >/dev/null
cmake --build "$build" -j2

# Two stand-ins for the WinHTTP and program tests, each in a directory of its own and stopped by
# its process id: the service (with listeners that stall a connection before it completes), and
# one whose certificate names another host. The tests find them through their directories,
# which wine shows as drive Z:; their reply rules come from the tests.
start_standin() {  # NAME [switches...]: starts one in $standin_dir, returns once it listens
    local dir="$root/$build/standin-$1"
    shift
    rm -rf "$dir" && mkdir -p "$dir"
    cp tests/platform/win/HttpClient_replies.json "$dir/replies.json"
    "$linux_build/zeitsync-standin" --dir "$dir" --firm 17 --password geheim "$@" \
        >"$dir/output.txt" 2>&1 </dev/null &
    standin_pids+=($!)
    local i
    for i in $(seq 100); do
        if [ -s "$dir/port" ]; then
            standin_dir="$dir"
            return
        fi
        sleep 0.1
    done
    cat "$dir/output.txt" >&2
    echo "the stand-in in $dir did not start" >&2
    return 1
}
windows_path() { local p="${1//\//\\}"; echo "Z:$p"; }
start_standin service --stall-ports
ZEITSYNC_TEST_STANDIN="$(windows_path "$standin_dir")"
start_standin other --cert-names other.invalid
ZEITSYNC_TEST_STANDIN_OTHER="$(windows_path "$standin_dir")"
export ZEITSYNC_TEST_STANDIN ZEITSYNC_TEST_STANDIN_OTHER

ctest --test-dir "$build" --output-on-failure -j2
