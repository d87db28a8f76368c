#!/usr/bin/env bash
# Fuzzes the data-file readers: builds the libFuzzer targets with clang in
# build-fuzz, writes seeds (a valid file of every code) and runs the store's
# target for about the given number of seconds in total (default 60); then the
# Petri-net readers' target, seeded with the golden net and side files of
# tests/petri/golden, for PETRI_FUZZ_SECONDS (default 20). Fails on any crash,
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
cmake --build build-fuzz --target store_fuzz store_fuzz_seeds petri_fuzz -j "$jobs"

work=build-fuzz/fuzz-run
rm -rf "$work"
mkdir -p "$work/corpus" "$work/seeds" "$work/artifacts" "$work/tmp"
ASAN_OPTIONS=detect_leaks=0 build-fuzz/bin/store_fuzz_seeds "$work/seeds"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp
export QT_QPA_PLATFORM=offscreen
export TMPDIR=$(pwd)/$work/tmp  # the target's scratch state folder
# run_target NAME SECONDS CORPUS SEEDS: runs one target, fails on any finding.
run_target() {
  local name=$1 secs=$2 corpus=$3 seeds=$4 status
  set +e
  build-fuzz/bin/"$name" "$corpus" "$seeds" \
    -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>&1 | tail -n 25
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ] || ls "$work/artifacts"/* >/dev/null 2>&1; then
    echo "fuzzing $name found a failure (exit $status); inputs in $work/artifacts" >&2
    exit 1
  fi
}

echo "fuzzing the data-file readers for ${seconds} s"
run_target store_fuzz "$seconds" "$work/corpus" "$work/seeds"

# Petri-net seeds: byte 0 picks the reader (0 the net as .Sdata, NUL, .Ndata;
# 1 to 5 the side files in the order analysis, households, shelters,
# obstructions, danger zones), the golden file follows.
petri_seconds=${PETRI_FUZZ_SECONDS:-20}
mkdir -p "$work/petri-corpus" "$work/petri-seeds"
golden=tests/petri/golden
for sdata in "$golden"/*.Sdata; do
  stem=${sdata%.Sdata}
  { printf '\000'; cat "$sdata"; printf '\000'; cat "$stem.Ndata"; } >"$work/petri-seeds/net_$(basename "$stem")"
done
kind=1
for suffix in _トラン解析項目 _世帯 _避難所 _阻害 _危険区域; do
  n=0
  for side in "$golden"/*"$suffix".csv; do
    [ -e "$side" ] || continue
    n=$((n + 1))
    { printf "\\$(printf '%03o' "$kind")"; cat "$side"; } >"$work/petri-seeds/side${kind}_$n"
  done
  kind=$((kind + 1))
done
echo "fuzzing the Petri-net readers for ${petri_seconds} s"
run_target petri_fuzz "$petri_seconds" "$work/petri-corpus" "$work/petri-seeds"
echo "fuzzing clean"
