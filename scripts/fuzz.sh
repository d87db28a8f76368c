#!/usr/bin/env bash
# Fuzzes the data-file readers: builds the libFuzzer target with clang in
# build-fuzz, writes seeds (a valid file of every code) and runs the target for
# about the given number of seconds in total (default 60). Fails on any crash,
# hang, leak or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARMO_BUILD_FUZZ=ON -DVARMO_BUILD_TESTS=OFF -DVARMO_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" >/dev/null
cmake --build build-fuzz --target store_fuzz store_fuzz_seeds -j "$jobs"

work=build-fuzz/fuzz-run
rm -rf "$work"
mkdir -p "$work/corpus" "$work/seeds" "$work/artifacts" "$work/tmp"
ASAN_OPTIONS=detect_leaks=0 build-fuzz/bin/store_fuzz_seeds "$work/seeds"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp
export QT_QPA_PLATFORM=offscreen
export TMPDIR=$(pwd)/$work/tmp  # the target's scratch state folder
echo "fuzzing the data-file readers for ${seconds} s"
set +e
build-fuzz/bin/store_fuzz "$work/corpus" "$work/seeds" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>&1 | tail -n 25
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ] || ls "$work/artifacts"/* >/dev/null 2>&1; then
  echo "fuzzing found a failure (exit $status); inputs in $work/artifacts" >&2
  exit 1
fi
echo "fuzzing clean"
