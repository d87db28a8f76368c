#!/usr/bin/env bash
# Builds everything and runs every test: formatting check, the normal build with
# its tests (once under the C locale, once under a comma-decimal locale), the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and a short
# fuzz run of the data-file readers.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== formatting"
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h' | grep -v '^./build')
if [ ${#sources[@]} -gt 0 ]; then
  clang-format --dry-run --Werror "${sources[@]}"
fi

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

echo "== tests"
# A test that fails is run once more before the run counts it as failed: the
# window tests drive real dialogs through the event loop, and a machine under
# heavy load has been seen to stall one of them once. A test that fails twice fails.
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300 --repeat until-pass:2

echo "== tests under a comma-decimal locale"
# The programs take the C locale from the environment; a number written to or
# read from a file or a box must not change with it. The whole suite runs once
# more under a locale whose decimal separator is a comma, made here when the
# machine has none (localedef reports warnings with status 1 and still writes it).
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
LC_ALL=$comma_locale ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300 --repeat until-pass:2

echo "== sanitizer build and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARMO_SANITIZE=ON -DVARMO_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600 --repeat until-pass:2

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz"
  bash scripts/fuzz.sh "${FUZZ_SECONDS:-90}"
fi
echo "== all tests passed"
