#!/usr/bin/env bash
# Fuzzes the file readers: builds the libFuzzer targets with clang in
# build-fuzz (AddressSanitizer and UndefinedBehaviorSanitizer), writes their
# seeds and runs them.
#
#   bash scripts/fuzz.sh [SECONDS]
#     The short pass of the test command: each target for its share of the
#     given number of seconds in total (default 90): the data-file readers
#     (store_fuzz; a valid file of every code), the simulator's readers and
#     loader (sim_fuzz; a condition file, a "Tmp.tmp" and every file of a state
#     folder), the Petri-net readers (petri_fuzz; the golden net and side
#     files), the road-network file sets as both programs read them
#     (network_fuzz), and, 10 s on top each, our PNG reader against Qt's
#     (png_fuzz; pictures of every kind it takes), the walk that finds a JPEG,
#     GIF or BMP file cut short (picture_fuzz; such pictures, whole and cut),
#     the recovery of file sets over hand-made staging folders (recovery_fuzz)
#     and the whole opening of a background picture as both programs do it,
#     every kind, Qt's readers behind our own, from its bytes and from a file,
#     for pictures of up to 256 x 256 pixels (picture_open_fuzz; the small
#     pictures of tests/platform/pictures, whole and damaged, and small
#     pictures of the shapes that cost the most for their bytes).
#   bash scripts/fuzz.sh --target NAME [--target NAME ...] --minutes N
#     The targets named, N minutes each: a longer search on request.
#   bash scripts/fuzz.sh --all --minutes N
#     Every target, N minutes each.
#
# Fails on any crash, leak, sanitizer report, memory beyond the limit or hang.
# libFuzzer times an input by the clock, so on a machine busy with other work
# an input can pass the timeout without hanging. An input it reports as a
# timeout or a slow unit is therefore run alone again, up to three times: it
# is a hang, and fails the run, only when no run of it ends within six times
# the timeout having taken less processor time than the timeout (processor
# time, unlike the clock, hardly grows with the load). Otherwise it is set
# aside and the fuzzing goes on for the time left.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(store_fuzz sim_fuzz petri_fuzz network_fuzz png_fuzz picture_fuzz recovery_fuzz picture_open_fuzz)
# The targets whose seeds a program writes; the others' are written below.
seed_programs=(store_fuzz sim_fuzz network_fuzz png_fuzz picture_fuzz picture_open_fuzz)

usage() {
  echo "usage: bash scripts/fuzz.sh [SECONDS] | --target NAME [--target NAME ...] --minutes N | --all --minutes N" >&2
  echo "targets: ${all_targets[*]}" >&2
  exit 2
}
seconds=90
targets=()
minutes=""
while [ $# -gt 0 ]; do
  case $1 in
    --target)
      [ $# -ge 2 ] || usage
      [[ " ${all_targets[*]} " == *" $2 "* ]] || { echo "no fuzz target $2" >&2; usage; }
      targets+=("$2")
      shift 2
      ;;
    --all) targets=("${all_targets[@]}"); shift ;;
    --minutes)
      if [ $# -lt 2 ] || ! [[ $2 =~ ^[1-9][0-9]*$ ]]; then usage; fi
      minutes=$2
      shift 2
      ;;
    *)
      [[ $1 =~ ^[1-9][0-9]*$ ]] || usage
      seconds=$1
      shift
      ;;
  esac
done
if [ ${#targets[@]} -gt 0 ] && [ -z "$minutes" ]; then usage; fi
if [ ${#targets[@]} -eq 0 ] && [ -n "$minutes" ]; then usage; fi
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

# clang's "undefined" takes in float-cast-overflow; it is named all the same.
sanitize="-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARMO_BUILD_FUZZ=ON -DVARMO_BUILD_TESTS=OFF -DVARMO_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" >/dev/null
build=()
for target in "${targets[@]}"; do
  build+=("$target")
  [[ " ${seed_programs[*]} " == *" $target "* ]] && build+=("${target}_seeds")
done
cmake --build build-fuzz --target "${build[@]}" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp
export QT_QPA_PLATFORM=offscreen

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

# The most memory a target may take (the opening of pictures included: it
# decodes small pictures only).
rss_limit_mb=2048
timeout=10

# Whether the input `file`, which libFuzzer took for a hang, is quick when run
# alone: up to three runs, the first one that ends within six times the
# timeout having taken less processor time than the timeout clears it. 0 when
# cleared, 1 for a hang, 2 when the input fails otherwise alone.
quick_alone() {  # target file work
  local target=$1 file=$2 work=$3 try rc wall user sys cpu TIMEFORMAT='%R %U %S'
  for try in 1 2 3; do
    set +e
    { time TMPDIR=$(pwd)/$work/tmp build-fuzz/bin/"$target" -timeout=$((timeout * 6)) \
      -rss_limit_mb="$rss_limit_mb" "$file" >"$work/alone.log" 2>&1; } 2>"$work/alone.time"
    rc=$?
    set -e
    read -r wall user sys <"$work/alone.time"
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    echo "  alone, run $try: $wall s by the clock, $cpu s of processor time (exit $rc)"
    if [ "$rc" -ne 0 ] && [ "$rc" -ne 70 ]; then
      tail -n 25 "$work/alone.log"
      return 2
    fi
    if [ "$rc" -eq 0 ] && awk -v c="$cpu" -v t="$timeout" 'BEGIN { exit !(c < t) }'; then return 0; fi
  done
  return 1
}

failed=0
run() {  # target seconds
  local target=$1 time=$2
  local work=build-fuzz/fuzz-run/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/seeds" "$work/artifacts" "$work/tmp" "$work/slow-under-load"
  if [ -x "build-fuzz/bin/${target}_seeds" ]; then
    ASAN_OPTIONS=detect_leaks=0 TMPDIR=$(pwd)/$work/tmp build-fuzz/bin/${target}_seeds "$work/seeds"
  else
    "${target}_seeds" "$work/seeds"
  fi
  local end=$((SECONDS + time)) left=$time rounds=0 status artifact slow other verdict
  while :; do
    rounds=$((rounds + 1))
    echo "fuzzing $target for ${left} s"
    set +e
    TMPDIR=$(pwd)/$work/tmp build-fuzz/bin/"$target" "$work/corpus" "$work/seeds" \
      -max_total_time="$left" -timeout="$timeout" -rss_limit_mb="$rss_limit_mb" -max_len=65536 \
      -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>&1 | tail -n 25
    status=${PIPESTATUS[0]}
    set -e
    slow=() other=()
    for artifact in "$work/artifacts"/*; do
      [ -e "$artifact" ] || continue
      case $(basename "$artifact") in
        timeout-* | slow-unit-*) slow+=("$artifact") ;;
        *) other+=("$artifact") ;;
      esac
    done
    # A crash, leak, sanitizer report or memory beyond the limit fails at once.
    if [ ${#other[@]} -gt 0 ] || { [ "$status" -ne 0 ] && [ "$status" -ne 70 ]; } ||
      { [ "$status" -eq 70 ] && [ ${#slow[@]} -eq 0 ]; }; then
      echo "fuzzing $target found a failure (exit $status); inputs in $work/artifacts" >&2
      failed=1
      return
    fi
    for artifact in "${slow[@]}"; do
      echo "fuzzing $target: $(basename "$artifact") was slow; running it alone"
      verdict=0
      quick_alone "$target" "$artifact" "$work" || verdict=$?
      if [ "$verdict" -ne 0 ]; then
        if [ "$verdict" -eq 1 ]; then
          echo "fuzzing $target found a hang: slow alone too; input $artifact" >&2
        else
          echo "fuzzing $target found a failure running $artifact alone" >&2
        fi
        failed=1
        return
      fi
      echo "fuzzing $target: $(basename "$artifact") is quick alone; slow only under the machine's load"
      mv "$artifact" "$work/slow-under-load/"
    done
    left=$((end - SECONDS))
    # The fuzzing stopped at the timeout: it goes on for the time left (ten
    # rounds at most, should the machine stay that busy).
    if [ "$status" -ne 70 ] || [ "$left" -lt 5 ] || [ "$rounds" -ge 10 ]; then return; fi
  done
}

if [ -n "$minutes" ]; then
  for target in "${targets[@]}"; do run "$target" $((minutes * 60)); done
else
  # The store's readers are the larger surface and get half; the simulator's,
  # the Petri net's and the network sets share the rest (at least 10 s each).
  store_seconds=$((seconds / 2))
  [ "$store_seconds" -lt 10 ] && store_seconds=10
  rest=$((seconds - store_seconds))
  sim_seconds=$((rest * 2 / 5))
  [ "$sim_seconds" -lt 10 ] && sim_seconds=10
  petri_seconds=$((rest / 5))
  [ "$petri_seconds" -lt 10 ] && petri_seconds=10
  network_seconds=$((rest - sim_seconds - petri_seconds))
  [ "$network_seconds" -lt 10 ] && network_seconds=10
  run store_fuzz "$store_seconds"
  run sim_fuzz "$sim_seconds"
  run petri_fuzz "$petri_seconds"
  run network_fuzz "$network_seconds"
  # Our PNG reader, against Qt's, the walk over cut pictures, the recovery
  # of file sets and the opening of pictures, 10 s each on top.
  run png_fuzz 10
  run picture_fuzz 10
  run recovery_fuzz 10
  run picture_open_fuzz 10
fi
[ "$failed" -eq 0 ] || exit 1
echo "fuzzing clean"
