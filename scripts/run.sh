#!/usr/bin/env bash
# Builds the programs and starts the simulator on the sample district.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARMO_BUILD_TESTS=OFF -DVARMO_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"
sample="build/bin/Data/SampleData/初期状態/データ作成状況.csv"
if [ ! -x build/bin/Varmo ]; then
  # The simulator's window is not built yet: what runs today is the sample-district
  # generator, which the build has just run.
  echo "The sample district is ready in $(dirname "$sample")."
  echo "The simulator window (Varmo) is not built yet; nothing else to start."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "There is no display to show the window on (DISPLAY is not set)."
  echo "Start it from a desktop session, or under a virtual display: xvfb-run -a bash scripts/run.sh"
  exit 1
fi
exec build/bin/Varmo "$sample"
