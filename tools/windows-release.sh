#!/usr/bin/env bash
# Builds the Windows release: zeitsync.exe and a sample firmen.ini in a zip.
# Usage: tools/windows-release.sh [output directory, default dist]
# Needs the cross compiler (tools/windows-tests.sh installs it) and zip.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="${1:-dist}"
build=build-win-release

command -v zip >/dev/null || {
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq zip >/dev/null
}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DZEITSYNC_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target zeitsync
x86_64-w64-mingw32-strip "$build/zeitsync.exe"

stage="$build/zeitsync"
rm -rf "$stage" && mkdir -p "$stage" "$out"
out="$(cd "$out" && pwd)"
cp "$build/zeitsync.exe" "$stage/"
# Windows line ends: the file is edited with Notepad on the target machine.
sed 's/$/\r/' tools/release/firmen.ini > "$stage/firmen.ini"
version="$(git describe --always --dirty 2>/dev/null || echo local)"
zip_file="$out/zeitsync-windows-x64-$version.zip"
rm -f "$zip_file"
(cd "$stage" && zip -q -X "$zip_file" zeitsync.exe firmen.ini)
echo "$zip_file"
