#!/usr/bin/env bash
# Builds the programs and starts the simulator on the sample district. Without
# a display it starts under a virtual one (xvfb-run) when that is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARMO_BUILD_TESTS=OFF -DVARMO_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"
sample="build/bin/Data/SampleData/初期状態/データ作成状況.csv"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  if command -v xvfb-run >/dev/null 2>&1; then
    echo "No display: starting Varmo under a virtual display (xvfb-run)."
    exec xvfb-run -a build/bin/Varmo "$sample"
  fi
  echo "There is no display to show the window on (DISPLAY is not set) and xvfb-run is not installed."
  echo "Start it from a desktop session, or install the package xvfb and run this again."
  exit 1
fi
exec build/bin/Varmo "$sample"
