#!/usr/bin/env bash
# Cross-compiles the Windows executable and its unit tests with mingw-w64 and runs the tests
# under wine. Installs the cross compiler and wine when missing (apt-get, as install-deps.sh).
# Usage: tools/windows-tests.sh [build directory, default build-win]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${1:-build-win}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

packages=(g++-mingw-w64-x86-64-posix wine64 googletest firebird-dev rapidjson-dev cmake ninja-build)
. tools/ensure-packages.sh
ensure_packages "${packages[@]}"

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
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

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

ctest --test-dir "$build" --output-on-failure -j2 -L unit
