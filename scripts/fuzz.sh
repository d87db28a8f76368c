#!/usr/bin/env bash
# Fuzzes the file readers: builds the libFuzzer targets with clang in
# build-fuzz, writes their seeds and runs each target for its share of the
# given number of seconds in total (default 90): the data-file readers
# (store_fuzz; a valid file of every code), the simulator's readers and loader
# (sim_fuzz; a condition file, a "Tmp.tmp" and every file of a state folder),
# the Petri-net readers (petri_fuzz; the golden net and side files), the
# road-network file sets as both programs read them (network_fuzz), and,
# 10 s on top each, our PNG reader against Qt's (png_fuzz; pictures of every
# kind it takes), the walk that finds a JPEG, GIF or BMP file cut short
# (picture_fuzz; such pictures, whole and cut) and the recovery of file sets
# over hand-made staging folders (recovery_fuzz).
# Fails on any crash, hang, leak or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-90}
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

# clang's "undefined" takes in float-cast-overflow; it is named all the same.
sanitize="-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARMO_BUILD_FUZZ=ON -DVARMO_BUILD_TESTS=OFF -DVARMO_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" >/dev/null
cmake --build build-fuzz --target store_fuzz store_fuzz_seeds sim_fuzz sim_fuzz_seeds petri_fuzz \
  network_fuzz network_fuzz_seeds png_fuzz png_fuzz_seeds picture_fuzz picture_fuzz_seeds recovery_fuzz -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp
export QT_QPA_PLATFORM=offscreen

# The store's readers are the larger surface and get half; the simulator's,
# the Petri net's and the network sets share the rest (at least 10 s each).
store_seconds=$(( seconds / 2 ))
[ "$store_seconds" -lt 10 ] && store_seconds=10
rest=$(( seconds - store_seconds ))
sim_seconds=$(( rest * 2 / 5 ))
[ "$sim_seconds" -lt 10 ] && sim_seconds=10
petri_seconds=$(( rest / 5 ))
[ "$petri_seconds" -lt 10 ] && petri_seconds=10
network_seconds=$(( rest - sim_seconds - petri_seconds ))
[ "$network_seconds" -lt 10 ] && network_seconds=10
# Our PNG reader, against Qt's, the walk over cut pictures and the recovery
# of file sets, on top.
png_seconds=10
picture_seconds=10
recovery_seconds=10

# Petri-net seeds: byte 0 picks the reader (0 the net as .Sdata, NUL, .Ndata;
# 1 to 5 the side files in the order analysis, households, shelters,
# obstructions, danger zones), the golden file follows.
petri_fuzz_seeds() {  # folder
  local out=$1 golden=tests/petri/golden sdata stem kind n suffix side
  for sdata in "$golden"/*.Sdata; do
    stem=${sdata%.Sdata}
    { printf '\000'; cat "$sdata"; printf '\000'; cat "$stem.Ndata"; } >"$out/net_$(basename "$stem")"
  done
  kind=1
  for suffix in _トラン解析項目 _世帯 _避難所 _阻害 _危険区域; do
    n=0
    for side in "$golden"/*"$suffix".csv; do
      [ -e "$side" ] || continue
      n=$((n + 1))
      { printf "\\$(printf '%03o' "$kind")"; cat "$side"; } >"$out/side${kind}_$n"
    done
    kind=$((kind + 1))
  done
}

# Recovery seeds: byte 0 holds the flags (1 seal the journal, 2 seal the
# lock, 4 the data set's folder, 8 no journal, 16 seal the journal in the
# previous version's form, taken here whenever it was written), the
# journal's list follows. A file's line ends with the size and checksum of
# what the fuzzer stages for it ("STAGED"), or of other bytes.
recovery_fuzz_seeds() {  # folder
  local out=$1 staged='1:6 16:0196f8445387a8ac'
  printf '\001F 7:x.Ndata 7:x.Ndata %s\nend\n' "$staged" >"$out/link_out"
  printf '\001F 7:w.Ndata 7:w.Ndata %s\nD 7:z.Ndata\nend\n' "$staged" >"$out/chain_and_dangling"
  printf '\003F 13:交差点.csv 13:交差点.csv %s\nend\n' "$staged" >"$out/well_formed"
  printf '\003F 13:交差点.csv 13:交差点.csv 1:5 16:0196f8445387a8ac\nend\n' >"$out/staged_cut"
  printf '\003F 13:交差点.csv 13:交差点.csv 1:6 16:0196f8445387a8ad\nend\n' >"$out/staged_other_bytes"
  printf '\021F 13:交差点.csv 13:交差点.csv\nend\n' >"$out/earlier_form"
  printf '\005R 1:d 7:変更3 1:0 1:0\nend\n' >"$out/folder_over_link"
  printf '\005R 1:d 8:keep.txt 1:0 1:0\nR 1:e 7:変更1 1:0 1:0\nend\n' >"$out/data_set"
  printf '\021R 1:d 7:変更2\nend\n' >"$out/earlier_data_set"
  printf '\001D 8:.journal\nend\n' >"$out/dot_target"
  printf '\012' >"$out/lock_only"
}

failed=0
run() {  # target seconds
  local target=$1 time=$2
  local work=build-fuzz/fuzz-run/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/seeds" "$work/artifacts" "$work/tmp"
  if [ -x "build-fuzz/bin/${target}_seeds" ]; then
    ASAN_OPTIONS=detect_leaks=0 TMPDIR=$(pwd)/$work/tmp build-fuzz/bin/${target}_seeds "$work/seeds"
  else
    "${target}_seeds" "$work/seeds"
  fi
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
run petri_fuzz "$petri_seconds"
run network_fuzz "$network_seconds"
run png_fuzz "$png_seconds"
run picture_fuzz "$picture_seconds"
run recovery_fuzz "$recovery_seconds"
[ "$failed" -eq 0 ] || exit 1
echo "fuzzing clean"
