#!/usr/bin/env bash
# Builds a Release build in build-release and runs the speed benchmarks, each
# printing rows of one Markdown table: the action, its time, the floor measured
# beside it in the same process, and their ratio. A repeated action is timed
# after an untimed one; the rows named "first" time the action as the first of
# a new process, one process per sample, as a user meets it, and count its
# page faults (the fresh pages the system supplied: their number does not
# depend on the machine's load). The first openings run on a district of
# 100 k buildings with an 8-bit palette PNG, an RGB PNG (both also as
# ImageMagick writes them by default, with its extra chunks) and a JPEG
# background; the data program's table (scripts/bench_data.sh) has the
# Petri-net save through step 8's window with a palette PNG, an RGB PNG and a
# JPEG. Benchmarks are no tests: this is not part of the test command.
#
# usage: scripts/bench.sh [repeats]   (3 by default; the machine's load is printed first)
set -euo pipefail
cd "$(dirname "$0")/.."
repeats="${1:-3}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

CMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)" cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j "$(nproc)" --target draw_bench >/dev/null

echo "load: $(cat /proc/loadavg)"
echo
echo "| action | time: median (min..max) | page faults: median (min..max) | floor: median | ratio: median (min..max) |"
echo "| --- | --- | --- | --- | --- |"
# One line per benchmark command; each prints its own rows.
build-release/bin/draw_bench "$repeats" run start long
build-release/bin/draw_bench "$repeats" mesh full open steps step8 first-open first-step4 first-step8
# The data program's benchmarks, where they are (a table of their own).
if [[ -x scripts/bench_data.sh ]]; then scripts/bench_data.sh "$repeats"; fi
echo
echo "load: $(cat /proc/loadavg)"
