#!/usr/bin/env bash
# Tests scripts/check_layers.sh: each planted include or link, alone in a small
# repository of its own, must make the check fail and be named, in either
# include form, or must be let through; on the real tree the check must pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The planted files: "path|line|named" (named: the check must fail and name
# the file at that line, or must pass).
cases=(
  'cores/prompting.cpp|#include <platform/services/prompter.h>|named'
  'platform/storing.cpp|#include <store/data_store.h>|named'
  'trees/borrowing.cpp|#include "outlines/outline_map.h"|named'
  'cores/ui/borrowing.cpp|#include <mesh_division/division.h>|named'
  'mesh_properties/boxes.cpp|  #  include <QWidget>|named'
  'simulator/scenario/viewing.cpp|#include <simulator/view/map_render.h>|named'
  'trees/ui/polygon.cpp|#include <outlines/outline_map.h>|not'
  'road_network/net.cpp|#include "petri/net_model.h"|not'
  'petri/opening.cpp|#include "step_frame/step_opening.h"|named'
  'cores/system.cpp|#include <sys/stat.h>|not'
  # A header named from the including file's folder is where its path leads.
  'trees/climbing.cpp|#include "../outlines/outline_map.h"|named'
  # A dependency made by a link alone.
  'petri/CMakeLists.txt|target_link_libraries(petri PUBLIC common platform store step_frame)|named'
  'tests/store/CMakeLists.txt|varmo_add_test(store_tests SOURCES a.cpp LIBS store step_frame_ui)|named'
  'tests/wizard/CMakeLists.txt|varmo_add_test(wizard_tests SOURCES a.cpp LIBS wizard Qt6::Widgets)|named'
  'tests/store/ui/CMakeLists.txt|varmo_add_test(store_ui_tests SOURCES a.cpp LIBS store_ui varmo_window_test)|not'
  # Qt's widget module under its versionless name, through a generator
  # expression, and in the test program of a logic folder nested deeper.
  'store/CMakeLists.txt|target_link_libraries(store PUBLIC common Qt::Widgets)|named'
  'platform/CMakeLists.txt|target_link_libraries(platform PUBLIC common $<$<CONFIG:Debug>:Qt6::Core;store>)|named'
  'petri/CMakeLists.txt|target_link_libraries(petri PUBLIC common $<LINK_ONLY:step_frame>)|named'
  'tests/petri/memory/CMakeLists.txt|varmo_add_test(petri_memory_tests SOURCES a.cpp LIBS petri Qt6::Widgets)|named'
  'tests/petri/memory/CMakeLists.txt|varmo_add_test(petri_memory_tests SOURCES a.cpp LIBS petri $<TARGET_NAME:petri_ui>)|named'
  # The widget module's own header and its lower-case files.
  'store/widgets.cpp|#include <QtWidgets>|named'
  'store/button.cpp|#include <qpushbutton.h>|named'
  'store/button.cpp|#include <QtWidgets/qpushbutton.h>|named'
  'store/painting.cpp|#include <QPainter>|not'
  # The platform's rooms: memory and threads, then files, then pictures and
  # the services; the text rules alone; widgets only in platform/widgets.
  'platform/files/drawing.cpp|#include "platform/pictures/drawing_surface.h"|named'
  'platform/system/asking.cpp|#include <platform/services/prompter.h>|named'
  'platform/pictures/asking.cpp|#include "platform/services/prompter.h"|named'
  'platform/texts/reading.cpp|#include "platform/files/files.h"|named'
  'platform/files/window.cpp|#include <QWidget>|named'
  'platform/services/reading.cpp|#include "platform/files/files.h"|not'
  'platform/pictures/reading.cpp|#include "platform/files/files.h"|not'
  # The whole of platform/ is held to the rules, not only its named rooms:
  # its own library, a file at its top, a sub-folder of a room and a new room
  # (named with an underscore, too). Widgets only in platform/widgets itself,
  # which may use every room; a folder not named as a room may use none.
  'platform/CMakeLists.txt|target_link_libraries(platform PRIVATE Qt6::Widgets)|named'
  'platform/CMakeLists.txt|target_link_libraries(platform PUBLIC common platform_widgets)|named'
  'platform/window.cpp|#include <QWidget>|named'
  'platform/files/staging/window.cpp|#include <QWidget>|named'
  'platform/files/staging/storing.cpp|#include "store/data_store.h"|named'
  'platform/files/staging/asking.cpp|#include "platform/services/prompter.h"|named'
  'platform/printing/window.cpp|#include <QtWidgets/QWidget>|named'
  'platform/file_sets/storing.cpp|#include <store/data_store.h>|named'
  'platform/widgets/parts/window.cpp|#include <QWidget>|named'
  'platform/widgets/window.cpp|#include <QWidget>|not'
  'platform/widgets/asking.cpp|#include "platform/services/prompter.h"|not'
  'platform/system/staging.cpp|#include "platform/files/staging/stage.h"|named'
  'platform/files/staging.cpp|#include "platform/files/staging/stage.h"|named'
  # Class headers with digits, and files with a hyphen, are widget headers too.
  'store/item.cpp|#include <QWidgetItemV2>|named'
  'store/config.cpp|#include <qtwidgets-config.h>|named'
)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A repository holding the headers the cases name and the libraries they
# link, each added by the CMakeLists.txt of its folder, and the one case.
plant() {
  local tree=$1 file=$2 line=$3 header library
  mkdir -p "$tree/scripts"
  cp "$root/scripts/check_layers.sh" "$tree/scripts/"
  for header in platform/services/prompter.h store/data_store.h outlines/outline_map.h mesh_division/division.h \
    petri/net_model.h simulator/view/map_render.h step_frame/step_opening.h platform/pictures/drawing_surface.h \
    platform/files/files.h platform/files/staging/stage.h; do
    mkdir -p "$tree/${header%/*}"
    : >"$tree/$header"
  done
  for library in common platform store step_frame platform/widgets; do
    mkdir -p "$tree/$library"
    echo "add_library(${library/\//_} STATIC a.cpp)" >"$tree/$library/CMakeLists.txt"
  done
  mkdir -p "$tree/${file%/*}"
  printf '%s\n' "$line" >"$tree/$file"
  (cd "$tree" && git init -q . && git add -A)
}

n=0
for c in "${cases[@]}"; do
  IFS='|' read -r file line named <<<"$c"
  n=$((n + 1))
  tree=$work/$n
  before=$failures
  plant "$tree" "$file" "$line"
  if (cd "$tree" && bash scripts/check_layers.sh >out.txt 2>err.txt); then
    [ "$named" = named ] && fail "the check passed on $file ($line)"
  elif [ "$named" = named ]; then
    grep -qE "^[^ ]+ [^ ]+: $file:1[: ]" "$tree/err.txt" || fail "not named: $file ($line)"
  else
    fail "refused although allowed: $file ($line)"
  fi
  if [ $failures -gt "$before" ] && [ -s "$tree/err.txt" ]; then
    echo "the check said on $file:" >&2
    cat "$tree/err.txt" >&2
  fi
done

# Where Qt's widget headers cannot be listed (qmake6 names a folder without
# them), the check fails, on a tree it would otherwise pass.
tree=$work/no_qt
plant "$tree" cores/system.cpp '#include <sys/stat.h>'
mkdir -p "$work/bin"
printf '#!/bin/sh\necho %s/nowhere\n' "$work" >"$work/bin/qmake6"
chmod +x "$work/bin/qmake6"
if (cd "$tree" && PATH=$work/bin:$PATH bash scripts/check_layers.sh >out.txt 2>err.txt); then
  fail "the check passed without Qt's widget headers"
elif ! grep -q "cannot list Qt's widget headers" "$tree/err.txt"; then
  fail "the check failed without Qt's widget headers but did not say so:"
  cat "$tree/err.txt" >&2
fi

if ! bash "$root/scripts/check_layers.sh" >"$work/out.txt" 2>"$work/err.txt"; then
  fail "the check fails on the real tree:"
  cat "$work/err.txt" >&2
fi

if [ $failures -gt 0 ]; then exit 1; fi
echo "check_layers: every planted forbidden include and link named, the allowed ones and the real tree pass"
