#!/usr/bin/env bash
# Fuzzes the file readers: builds the libFuzzer targets with clang in
# build-fuzz, writes their seeds (a valid file of every code; a condition file,
# a "Tmp.tmp" and every file of a state folder) and runs each target for its
# share of the given number of seconds in total (default 90): the data-file
# readers (store_fuzz) and the simulator's readers and loader (sim_fuzz).
# Fails on any crash, hang, leak or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-90}
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARMO_BUILD_FUZZ=ON -DVARMO_BUILD_TESTS=OFF -DVARMO_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" >/dev/null
cmake --build build-fuzz --target store_fuzz store_fuzz_seeds sim_fuzz sim_fuzz_seeds -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp
export QT_QPA_PLATFORM=offscreen

# The store's readers are the larger surface and get half, the simulator's
# the rest (at least 10 s each).
store_seconds=$(( seconds / 2 ))
[ "$store_seconds" -lt 10 ] && store_seconds=10
sim_seconds=$(( seconds - store_seconds ))
[ "$sim_seconds" -lt 10 ] && sim_seconds=10

failed=0
run() {  # target seconds
  local target=$1 time=$2
  local work=build-fuzz/fuzz-run/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/seeds" "$work/artifacts" "$work/tmp"
  ASAN_OPTIONS=detect_leaks=0 TMPDIR=$(pwd)/$work/tmp build-fuzz/bin/${target}_seeds "$work/seeds"
  echo "fuzzing $target for ${time} s"
  set +e
  TMPDIR=$(pwd)/$work/tmp build-fuzz/bin/$target "$work/corpus" "$work/seeds" \
    -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>&1 | tail -n 25
  local status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ] || ls "$work/artifacts"/* >/dev/null 2>&1; then
    echo "fuzzing $target found a failure (exit $status); inputs in $work/artifacts" >&2
    failed=1
  fi
}
run store_fuzz "$store_seconds"
run sim_fuzz "$sim_seconds"
[ "$failed" -eq 0 ] || exit 1
echo "fuzzing clean"
