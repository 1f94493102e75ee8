#!/usr/bin/env bash
# Builds the Windows release: zeitsync-windows-x64-<version>.zip (the version of
# debian/changelog, as --version and the file properties show it) with zeitsync.exe, a sample
# firmen.ini, the scheduled task (zeitsync-lauf.cmd and zeitsync-aufgabe.xml) and
# LIESMICH.txt, the German guide; beside it the zip's SHA-256 sum in the form sha256sum
# writes and checks (zeitsync-windows-x64-<version>.zip.sha256).
# Usage: tools/windows-release.sh [--exe FILE] [output directory, default dist]
#   --exe FILE  packages that zeitsync.exe instead of building the release one (the Windows
#               test set checks the zip's contents this way)
# Installs what it needs when it is missing: the cross compiler and the headers of the build,
# zip.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
exe=""
if [ "${1:-}" = "--exe" ]; then
    exe="$(realpath "$2")"
    shift 2
fi
out="${1:-dist}"
build=build-win-release

packages=(zip coreutils)
[ -n "$exe" ] || packages+=(g++-mingw-w64-x86-64-posix cmake ninja-build firebird-dev rapidjson-dev)
. tools/ensure-packages.sh
ensure_packages "${packages[@]}" binutils-mingw-w64-x86-64
if [ -z "$exe" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DZEITSYNC_TESTS=OFF >/dev/null
    cmake --build "$build" -j2 --target zeitsync
    exe="$build/zeitsync.exe"
fi

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$out"
out="$(cd "$out" && pwd)"
cp "$exe" "$stage/zeitsync.exe"
x86_64-w64-mingw32-strip "$stage/zeitsync.exe"
# Windows line ends: the files are read and edited with Notepad on the target machine.
crlf() { sed 's/$/\r/' "$1"; }
crlf tools/release/firmen.ini >"$stage/firmen.ini"
crlf tools/release/zeitsync-lauf.cmd >"$stage/zeitsync-lauf.cmd"
# Older Notepads take a text for UTF-8 by its byte-order mark.
{ printf '\357\273\277'; crlf tools/release/LIESMICH.txt; } >"$stage/LIESMICH.txt"
# UTF-16 with a byte-order mark, as the task scheduler writes its own exports.
{
    printf '\377\376'
    crlf tools/release/zeitsync-aufgabe.xml | sed '1s/encoding="UTF-8"/encoding="UTF-16"/' |
        iconv -f UTF-8 -t UTF-16LE
} >"$stage/zeitsync-aufgabe.xml"

version="$(sed -n '1s/^zeitsync (\([^)]*\)).*/\1/p' debian/changelog)"
[ -n "$version" ] || { echo "windows-release: no version in debian/changelog" >&2; exit 1; }
zip_name="zeitsync-windows-x64-$version.zip"
rm -f "$out/$zip_name" "$out/$zip_name.sha256"
(cd "$stage" && zip -q -X "$out/$zip_name" zeitsync.exe firmen.ini zeitsync-lauf.cmd \
    zeitsync-aufgabe.xml LIESMICH.txt)
(cd "$out" && sha256sum "$zip_name" >"$zip_name.sha256")
echo "$out/$zip_name"
