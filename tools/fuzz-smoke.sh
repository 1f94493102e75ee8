#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) in build-fuzz and runs each a few seconds
# over a copy of its seed corpus; any crash or broken property fails the script.
# Arguments name the targets to run (default: all); FUZZ_SECONDS sets the time per target
# (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."

# libclang-rt-14-dev holds the fuzzer's driver and the sanitizer runtimes.
packages=(clang libclang-rt-14-dev)
. tools/ensure-packages.sh
ensure_packages "${packages[@]}"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# -O1 with line tables: quick to build, fast enough to fuzz, and stack traces with lines.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZEITSYNC_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j2

# The corpora are copied so that what the fuzzer adds stays out of the tree; the files the
# targets write go to memory where there is a tmpfs, as they write one per input.
tmp_base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && tmp_base=/dev/shm
work="$(mktemp -d "$tmp_base/zeitsync-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT

failed=()
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for corpus in tests/fuzz/corpus/*/; do
        targets+=("$(basename "$corpus")")
    done
fi
for target in "${targets[@]}"; do
    corpus="tests/fuzz/corpus/$target/"
    mkdir -p "$work/$target/corpus" "$work/$target/tmp"
    cp -r "$corpus". "$work/$target/corpus/"
    echo "fuzz_$target: ${FUZZ_SECONDS:-5} s"
    if ! TMPDIR="$work/$target/tmp" build-fuzz/tests/fuzz/"fuzz_$target" \
            -max_total_time="${FUZZ_SECONDS:-5}" -artifact_prefix="build-fuzz/fuzz_$target-" \
            -print_final_stats=0 "$work/$target/corpus" >"$work/$target/log" 2>&1; then
        tail -n 40 "$work/$target/log"
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]} (inputs in build-fuzz/fuzz_<target>-*)" >&2
    exit 1
fi
echo "fuzz smoke run: all targets clean"
