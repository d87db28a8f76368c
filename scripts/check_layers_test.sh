#!/usr/bin/env bash
# Tests scripts/check_layers.sh: on a small repository of planted includes it
# must fail and name every forbidden one, in either include form, and leave the
# allowed ones alone; on the real tree it must pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The planted files: "path|include line|named" (named: the check must name the
# file, or must not).
cases=(
  'cores/prompting.cpp|#include <platform/prompter.h>|named'
  'platform/storing.cpp|#include <store/data_store.h>|named'
  'trees/borrowing.cpp|#include "outlines/outline_map.h"|named'
  'cores/ui/borrowing.cpp|#include <mesh_division/division.h>|named'
  'mesh_properties/boxes.cpp|  #  include <QWidget>|named'
  'simulator/scenario/viewing.cpp|#include <simulator/view/map_render.h>|named'
  'trees/ui/polygon.cpp|#include <outlines/outline_map.h>|not'
  'road_network/net.cpp|#include "petri/net_model.h"|not'
  'petri/opening.cpp|#include "step_frame/step_opening.h"|named'
  'cores/system.cpp|#include <sys/stat.h>|not'
  'tests/store/CMakeLists.txt|varmo_add_test(store_tests SOURCES a.cpp LIBS store step_frame_ui)|named'
  'tests/store/ui/CMakeLists.txt|varmo_add_test(store_ui_tests SOURCES a.cpp LIBS store_ui varmo_window_test)|not'
)

mkdir -p "$work/scripts"
cp "$root/scripts/check_layers.sh" "$work/scripts/"
cd "$work"
git init -q .
for header in platform/prompter.h store/data_store.h outlines/outline_map.h mesh_division/division.h \
  petri/net_model.h simulator/view/map_render.h step_frame/step_opening.h; do
  mkdir -p "${header%/*}"
  : >"$header"
done
for c in "${cases[@]}"; do
  IFS='|' read -r file include _ <<<"$c"
  mkdir -p "${file%/*}"
  printf '%s\n' "$include" >"$file"
done
git add -A

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if bash scripts/check_layers.sh >out.txt 2>err.txt; then
  fail "the check passed on planted forbidden includes"
fi
for c in "${cases[@]}"; do
  IFS='|' read -r file include named <<<"$c"
  if [ "$named" = named ]; then
    grep -qE "^[^ ]+ [^ ]+: $file:1[: ]" err.txt || fail "not named: $file ($include)"
  else
    if grep -qF "$file" err.txt; then fail "named although allowed: $file ($include)"; fi
  fi
done
if [ $failures -gt 0 ]; then
  echo "the check said:" >&2
  cat err.txt >&2
fi

if ! bash "$root/scripts/check_layers.sh" >out.txt 2>err.txt; then
  fail "the check fails on the real tree:"
  cat err.txt >&2
fi

if [ $failures -gt 0 ]; then exit 1; fi
echo "check_layers: every planted forbidden include named, the allowed ones and the real tree pass"
