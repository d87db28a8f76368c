#!/usr/bin/env bash
# Builds everything and runs every test: formatting check, the include
# layering check (scripts/check_layers.sh), the normal build with
# its tests (once under the C locale, once under a comma-decimal locale), the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the test
# programs of the folders that hand work to threads under ThreadSanitizer, and
# a short fuzz run of the file readers and of the opening of background
# pictures (scripts/fuzz.sh). The time of each phase is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# Each phase prints its name; the times they took are listed at the end.
phase_times=()
phase_name=""
phase_start=$SECONDS
phase() {  # the next phase's name, or nothing after the last
  if [ -n "$phase_name" ]; then phase_times+=("$(printf '%5d s  %s' $((SECONDS - phase_start)) "$phase_name")"); fi
  phase_name=$1
  phase_start=$SECONDS
  if [ -n "$1" ]; then echo "== $1"; fi
}

phase "dependencies"
bash scripts/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# The key that seals saves is made where the state home says: the tests and
# the sample district the build makes use one of their own, not the user's.
export XDG_STATE_HOME="$root/build-state"
# Every build goes through ccache when it is there: a later run of this command
# on the same machine, from another clone too, compiles only what changed.
# Paths below the clone are hashed relative to it, so clones share the cache.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-25G}
fi

# Runs the tests of a build once, then once more only those that failed. A
# test that passes on its second run is reported as needing a rerun (a flaky
# test, to be mended, not hidden); a test that fails twice fails the script.
needed_rerun=()
run_tests() {  # build folder, timeout in seconds, what the run is
  local dir=$1 timeout=$2 what=$3
  if ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout "$timeout"; then
    return 0
  fi
  local failed_log=$dir/Testing/Temporary/LastTestsFailed.log failed=()
  if [ -f "$failed_log" ]; then
    mapfile -t failed < <(cut -d: -f2- "$failed_log")
  fi
  if [ ${#failed[@]} -eq 0 ]; then
    echo "The tests ($what) failed without naming a failed test." >&2
    return 1
  fi
  echo "== rerunning the ${#failed[@]} failed test(s) ($what)"
  if ! ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout "$timeout" --rerun-failed; then
    echo "Failed twice ($what): $(cut -d: -f2- "$failed_log" | paste -sd' ')" >&2
    return 1
  fi
  echo "needed a rerun ($what): ${failed[*]}"
  needed_rerun+=("$what: ${failed[*]}")
}

# Runs each test program of a build once whole, all its tests in one process
# and several programs side by side, so that a locale or other state that one
# test leaves behind shows in the tests after it (ctest gives every test a
# process of its own). A program that fails is run once more, as above, unless
# RERUN=0 (a sanitizer's report is a fault, however seldom it shows).
run_programs_whole() {  # build folder, timeout in seconds per program, what the run is[, program names]
  local dir=$1 timeout=$2 what=$3 logs program failed=() again=()
  shift 3
  logs=$(mktemp -d)
  run_one() {  # program, log folder, timeout
    local name
    name=$(basename "$1")
    if timeout "$3" "$1" --gtest_brief=1 >"$2/$name.log" 2>&1; then
      rm -f "$2/$name.failed"
    else
      touch "$2/$name.failed"
    fi
  }
  export -f run_one
  local programs=("$dir"/bin/*_tests)
  if [ $# -gt 0 ]; then
    programs=()
    for program in "$@"; do programs+=("$dir/bin/$program"); done
  fi
  printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2" "$3"' _ {} "$logs" "$timeout"
  for program in "${programs[@]}"; do
    if [ -f "$logs/$(basename "$program").failed" ]; then failed+=("$program"); fi
  done
  if [ ${#failed[@]} -gt 0 ] && [ "${RERUN:-1}" = 0 ]; then
    for program in "${failed[@]}"; do cat "$logs/$(basename "$program").log"; done
    echo "Failed ($what): ${failed[*]}" >&2
    rm -rf "$logs"
    return 1
  fi
  if [ ${#failed[@]} -gt 0 ]; then
    echo "== rerunning the ${#failed[@]} failed test program(s) ($what)"
    for program in "${failed[@]}"; do
      cat "$logs/$(basename "$program").log"
      run_one "$program" "$logs" "$timeout"
      if [ -f "$logs/$(basename "$program").failed" ]; then again+=("$(basename "$program")"); fi
    done
  fi
  if [ ${#again[@]} -gt 0 ]; then
    for program in "${again[@]}"; do cat "$logs/$program.log"; done
    echo "Failed twice ($what): ${again[*]}" >&2
    rm -rf "$logs"
    return 1
  fi
  if [ ${#failed[@]} -gt 0 ]; then
    local names=()
    for program in "${failed[@]}"; do names+=("$(basename "$program")"); done
    echo "needed a rerun ($what): ${names[*]}"
    needed_rerun+=("$what: ${names[*]}")
  fi
  echo "${#programs[@]} test programs passed whole ($what)"
  rm -rf "$logs"
}

phase "formatting"
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h' | grep -v '^./build')
if [ ${#sources[@]} -gt 0 ]; then
  clang-format --dry-run --Werror "${sources[@]}"
fi

phase "layers"
bash scripts/check_layers.sh

phase "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARMO_WERROR=ON >/dev/null
cmake --build build -j "$jobs"

phase "tests"
run_tests build 300 "normal build"

phase "tests under a comma-decimal locale"
# The programs take the C locale from the environment; a number written to or
# read from a file or a box must not change with it. The whole suite runs once
# more under a locale whose decimal separator is a comma, made here when the
# machine has none (localedef reports warnings with status 1 and still writes it),
# each test program once whole, so that a test that switches the C locale (as
# a Qt application does) shows in the tests that run after it.
comma_locale=de_DE.UTF-8
has_comma_locale() { locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; }
if ! has_comma_locale; then
  echo "Generating the locale $comma_locale"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO localedef -i de_DE -f UTF-8 "$comma_locale" || true
fi
if ! has_comma_locale; then
  echo "The locale $comma_locale could not be generated (localedef and the package locales are needed)." >&2
  exit 1
fi
LC_ALL=$comma_locale run_programs_whole build 900 "comma-decimal locale"

phase "sanitizer build and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARMO_SANITIZE=ON -DVARMO_BUILD_BENCH=OFF \
  -DVARMO_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
run_tests build-asan 600 "sanitizer build"
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

phase "thread sanitizer build and tests"
# The test programs of the folders whose code hands work to threads
# (platform/system/parallel.h: platform, store, petri, the simulator and its run
# windows) and of the openings, built with ThreadSanitizer and run whole, several side by side. Any report fails
# the run at once, without a second try; scripts/tsan.supp may only hold
# reports inside Qt or the system's libraries, each with its reason.
tsan_programs=(platform_tests store_tests petri_tests simulator_tests simulator_run_ui_tests openings_tests)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARMO_TSAN=ON -DVARMO_BUILD_BENCH=OFF \
  -DVARMO_WERROR=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target "${tsan_programs[@]}"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp" RERUN=0 \
  run_programs_whole build-tsan 900 "thread sanitizer" "${tsan_programs[@]}"

if [ -f fuzz/CMakeLists.txt ]; then
  phase "fuzz"
  bash scripts/fuzz.sh "${FUZZ_SECONDS:-90}"
fi
phase ""
echo "== time of each phase"
printf '%s\n' "${phase_times[@]}"
if [ ${#needed_rerun[@]} -gt 0 ]; then
  echo "== needed a rerun (flaky, passed on the second run):"
  printf '   %s\n' "${needed_rerun[@]}"
fi
echo "== all tests passed"
