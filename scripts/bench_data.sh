#!/usr/bin/env bash
# Speed of the data program's heavy actions against their floors, as Markdown
# table rows: step 5's division of every building (20 k and 100 k buildings),
# the Petri-net save (repeated, as the first of a new process, and through
# step 8's window after its opening and the generation, with an 8-bit palette
# PNG, an RGB PNG and a JPEG background) and generation (10 k roads), and the
# read of a large state (repeated, and the first of a process); the rows of
# first actions with their page faults. The save through step 8's window has a
# table of its own with two floors: the durable write of the same bytes made
# first in the process (right after the save; its goal is 1.5x that) and the
# same write made once more, which a virtual machine can make several times
# cheaper (its first large write takes memory the system backs anew).
# Builds Release in build-release (with the compiler cache) when needed.
#   scripts/bench_data.sh [repetitions] [--window-save]   (default 5)
# With --window-save only the save through step 8's window is run.
set -euo pipefail
cd "$(dirname "$0")/.."
reps="${1:-5}"
only="${2:-}"
if [[ ! -f build-release/build.ninja ]]; then
  CMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)" cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build-release -j "$(nproc)" --target step5_bench petri_save_bench store_bench >/dev/null
export QT_QPA_PLATFORM=offscreen
common=(--benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true)
if [[ "$only" == "--window-save" ]]; then
  build-release/bin/petri_save_bench "${common[@]}" --benchmark_filter=BM_FirstWindowSave 2>/dev/null |
    grep -E '^\||^load average' || true
  exit 0
fi
for run in "build-release/bin/step5_bench" \
           "build-release/bin/petri_save_bench" \
           "build-release/bin/store_bench --benchmark_filter=AgainstPlainRead"; do
  # Only the table lines: the benchmark library's own report goes to stderr.
  $run "${common[@]}" 2>/dev/null | grep -E '^\||^load average' || true
done
