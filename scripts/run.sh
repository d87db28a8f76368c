#!/usr/bin/env bash
# Builds the programs and starts the simulator on the sample district.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARMO_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "There is no display to show the window on (DISPLAY is not set)."
  echo "Start it from a desktop session, or under a virtual display: xvfb-run -a bash scripts/run.sh"
  exit 1
fi
program=${1:-Varmo}
if [ -x "build/bin/$program" ]; then
  exec "build/bin/$program" "${@:2}"
fi
echo "The program $program is not built yet."
exit 1
