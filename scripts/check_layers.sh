#!/usr/bin/env bash
# Checks the direction of the includes and links between folders: no circle
# of folders that include or link each other, no circle of modules (a header
# with its source), no function defined in a module other than the one that
# declares it, and none of the includes or links the layering forbids (a step
# window reaching up into the wizard's windows, the step frame reaching into a
# window, logic reaching into widgets (all of platform/ is logic but for
# platform/widgets), the platform reaching into the store or a subsystem, a
# room of the platform reaching a room above it or one not named as a room,
# the simulator's model reaching into its view (scenario < fire <
# evacuation < view), the Petri net reaching into the step frame, any logic
# showing message boxes or dialogs, one wizard step's logic or window reaching
# into another step's logic beyond the links the layering allows, the test
# program of a logic folder linking windows). Includes are read in both forms,
# "x.h" and <x.h>, and by the path of the header they name, "../x/y.h" too.
# The build cannot catch these for header-only uses, as every target shares
# the repository root as include path, nor a link the layering forbids.
# Exits 1 and names each offending include or link when one is found.
set -euo pipefail
cd "$(dirname "$0")/.."

# Forbidden directions: a folder matching from[i] (but not unless[i], where
# one is given) may not include a header from a folder matching to[i], nor
# link a library of it, because of why[i]. Logic is every folder listed here
# and platform/ with everything under it, but for platform/widgets, the
# platform's one place for widgets.
logic='^(common|platform(/.+)?|map|store|outlines|mesh_properties|mesh_division|cores|trees|road_network|petri|simulator(/(scenario|fire|view|evacuation))?|data_change|wizard|step_frame)$'
widget_place='^platform/widgets$'
subsystems='^(map|store|step_frame|outlines|mesh_properties|mesh_division|cores|trees|road_network|petri|simulator|data_change|wizard)(/|$)'
from=('^(outlines|mesh_properties|mesh_division|cores|trees|road_network)/ui$' '^step_frame(/ui)?$' "$logic" '^common$'
  '^platform(/|$)' '^step_frame(/ui)?$' '^simulator/scenario$' '^simulator/fire$' '^simulator/evacuation$' '^petri$')
unless=([2]="$widget_place")
to=('^wizard(/ui)?$' '/ui$' '(/ui|^platform/widgets)(/|$)|^Qt6::Widgets$' '.' "$subsystems"
  '^(outlines|mesh_properties|mesh_division|cores|trees|road_network|petri|data_change|simulator)(/|$)|^wizard$' '^simulator/(fire|evacuation|view)$'
  '^simulator/(evacuation|view)$' '^simulator/view$' '^step_frame(/|$)')
why=('a step window opens the others through the host in step_frame and takes its caption from there'
  'the step frame lies below every window' 'logic has no widgets' 'common lies below everything'
  'the platform lies below the store and every subsystem'
  'the step frame lies below every step'"'"'s logic and the wizard' 'the scenario lies below the rest of the simulator'
  'the fire lies below the evacuation and the view' 'the evacuation lies below the view'
  'the Petri net is no step: it reads its files through the store and links no step frame')

# The platform's rooms, each by name with the folders of the platform it may
# include or link: the rooms below it ("platform" is the library the rooms
# are built into). A folder of the platform not named here (platform/'s top,
# a sub-folder of a room, a new room) may use no other folder of the
# platform until it is named, and is logic to every rule above.
declare -A room_uses=(
  [platform/system]='' [platform/texts]='' [platform/files]='^platform/system$'
  [platform/pictures]='^platform/(system|files)$' [platform/services]='^platform/(system|texts|files)$'
  [platform/widgets]='^platform(/(system|texts|files|pictures|services))?$')
declare -A room_why=(
  [platform/system]='memory, threads and signals lie below the rest of the platform'
  [platform/texts]='the text rules stand alone' [platform/files]='files and saves lie below the pictures and the services'
  [platform/pictures]='pictures use only memory, threads and files'
  [platform/services]='the services (questions, dialogs, processes) use no picture')

# Every include of every source, in either form ("x.h" or <x.h>, spaces
# allowed around the #), one "file line header" per include.
includes=$(mktemp)
edges=$(mktemp)
modules=$(mktemp)
loop=$(mktemp)
sources=$(mktemp)
targets=$(mktemp)
links=$(mktemp)
trap 'rm -f "$includes" "$edges" "$modules" "$loop" "$sources" "$targets" "$links"' EXIT
# A header named from the including file's folder ("../outlines/x.h", or a
# bare "x.h" beside it) or with "." and ".." in its path is named by its path
# from the repository root, as every other include is, so the rules below
# see where it lies.
git ls-files -z '*.cpp' '*.h' | xargs -0 awk '
  match($0, /^[ \t]*#[ \t]*include[ \t]*("[^"]*"|<[^>]*>)/) {
    header = substr($0, RSTART, RLENGTH)
    sub(/^[^"<]*["<]/, "", header)
    sub(/[">]$/, "", header)
    print FILENAME " " FNR " " header
  }' | while read -r file line header; do
  dir=.
  [[ $file == */* ]] && dir=${file%/*}
  path=
  if [ "$dir" != . ] && [ -e "$dir/$header" ]; then
    path=$dir/$header
  elif [[ $header =~ (^|/)\.\.?/ ]] && [ -e "$header" ]; then
    path=$header
  fi
  if [ -n "$path" ]; then
    path=$(realpath -ms --relative-to=. "$path")
    [[ $path == ../* ]] || header=$path
  fi
  echo "$file $line $header"
done >"$includes"

# One line per include of a project header (a path that exists from the
# repository root, so <vector> and <sys/stat.h> are not) from another folder:
# "including-folder included-folder file:line".
# And one line per include between two modules of the product (a module is a
# header with its source: x.h and x.cpp), for the circle check of modules.
while read -r file line header; do
  [ -f "$header" ] || continue
  dir=${file%/*}
  module=${file%.*}
  header_dir=${header%/*}
  if [ "$header_dir" != "$dir" ]; then echo "$dir $header_dir $file:$line"; fi
  case $file in tests/* | bench/* | fuzz/* | tools/*) ;;
  *) if [ "${header%.*}" != "$module" ]; then echo "$module ${header%.*}" >>"$modules"; fi ;;
  esac
done <"$includes" >"$edges"

# One line per link of a product target to a library of another folder, as a
# CMakeLists.txt names it in target_link_libraries (over as many lines as it
# takes): "linking-folder linked-folder file:line". A dependency made by a
# link alone, with no header of the other folder included, is held to the
# same rules as an include. Each library is found in the folder whose
# CMakeLists.txt adds it; Qt's widget module counts as a folder of its own,
# "Qt6::Widgets". The tests, benchmarks and fuzz targets link what they
# exercise (the tests' own rule is below).
git ls-files -z '*CMakeLists.txt' | xargs -0 -r awk '
  { sub(/#.*/, "") }
  match($0, /add_library[ \t]*\([ \t]*[A-Za-z0-9_]+/) {
    name = substr($0, RSTART, RLENGTH)
    sub(/.*\([ \t]*/, "", name)
    dir = FILENAME
    sub(/\/?CMakeLists\.txt$/, "", dir)
    print name " " (dir == "" ? "." : dir)
  }' >"$targets"
git ls-files '*CMakeLists.txt' | grep -Ev '^(tests|bench|fuzz)/' | xargs -r awk '
  NR == FNR { folder[$1] = $2; next }
  FNR == 1 {
    inside = 0
    dir = FILENAME
    sub(/\/?CMakeLists\.txt$/, "", dir)
    if (dir == "") dir = "."
  }
  { text = $0; sub(/#.*/, "", text) }
  !inside && match(text, /target_link_libraries[ \t]*\(/) {
    inside = 1
    named = 0
    text = substr(text, RSTART + RLENGTH)
  }
  inside {
    closing = index(text, ")")
    if (closing) text = substr(text, 1, closing - 1)
    # A generator expression ($<$<CONFIG:Debug>:a;b>, $<LINK_ONLY:a>) names
    # its libraries after a colon: each word is read from its last single
    # colon on ("Qt6::Widgets" keeps its double one), a list split at its
    # semicolons, so a condition becomes a word that names no library.
    gsub(/\$</, " ", text)
    gsub(/[>;,]/, " ", text)
    n = split(text, words, /[ \t]+/)
    for (k = 1; k <= n; ++k) {
      gsub(/::/, "\001", words[k])
      sub(/^.*:/, "", words[k])
      gsub(/\001/, "::", words[k])
      if (words[k] == "") continue
      if (!named) { named = 1; continue }  # the target that links
      if (words[k] ~ /^Qt[0-9]*::Widgets$/) to = "Qt6::Widgets"
      else if (words[k] in folder) to = folder[words[k]]
      else continue
      if (to != dir) print dir " " to " " FILENAME ":" FNR
    }
    if (closing) inside = 0
  }' "$targets" >"$links"

status=0
# Widgets belong in a ui/ folder (or platform/widgets): a logic folder that
# includes a header of Qt's widget module is refused, whatever it links: the
# module's own header (<QtWidgets>, <QtWidgets/QtWidgets>), a class header
# (<QWidget>), or one of its lower-case files (<qwidget.h>), with or without
# the module's folder before it. The headers are listed from the installed
# Qt, in the folder its qmake6 or qtpaths6 names (a folder of the system's
# only when neither is there); where they cannot be, the check fails rather
# than let them through.
qt_headers=$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null ||
  ls -d /usr/include/*/qt6 /usr/include/qt6 2>/dev/null | head -n 1 || true)
widget_headers=$(ls "$qt_headers/QtWidgets" 2>/dev/null | grep -E '^(Q[A-Za-z0-9]*|q[a-z0-9_-]*\.h)$' |
  sed 's/\./\\./g' | paste -sd'|' || true)
if ! [[ QWidget =~ ^($widget_headers)$ && qwidget.h =~ ^($widget_headers)$ ]]; then
  echo "cannot list Qt's widget headers (no QWidget or qwidget.h in ${qt_headers:-any folder}/QtWidgets): install Qt's development headers (qt6-base-dev)" >&2
  status=1
else
  while read -r file line header; do
    dir=${file%/*}
    [[ $file == */* ]] || dir=.
    if [[ $dir =~ $logic && ! $dir =~ $widget_place && $header =~ ^(QtWidgets/)?($widget_headers|QtWidgets)$ ]]; then
      echo "forbidden include: $file:$line ($header): widgets belong in a ui/ folder or platform/widgets" >&2
      status=1
    fi
  done <"$includes"
fi

# Forbidden headers: a file in a folder matching hfrom[i] may not include the
# headers matching hto[i], because of hwhy[i].
hfrom=('^(common|map|store|outlines|mesh_properties|mesh_division|cores|trees|road_network|petri|simulator(/(scenario|fire|view|evacuation))?|data_change|wizard|step_frame)$')
hto=('^(platform/services/(prompter|dialogs)|step_frame/ui/file_dialogs)\.h$')
hwhy=('logic returns its messages and questions and leaves the dialogs to the windows, which show and ask them')
while read -r file line header; do
  dir=${file%/*}
  for i in "${!hfrom[@]}"; do
    if [[ $dir =~ ${hfrom[i]} && $header =~ ${hto[i]} ]]; then
      echo "forbidden include: $file:$line ($header): ${hwhy[i]}" >&2
      status=1
    fi
  done
done <"$includes"

# The logic of one wizard step does not include another step's logic, in
# its own folder or in its window's: each step builds on the tables and the
# step frame alone. The links the layering allows are listed as
# "including-folder included-folder".
steps='outlines|mesh_properties|mesh_division|cores|trees|road_network'
allowed_step_links=('trees/ui outlines')  # step 7 draws its polygon under entry by step 3's rule
check_directions() {  # kind ("include" or "link"), the file of its edges
  local kind=$1 including included where i reason
  while read -r including included where; do
    if [[ $including =~ ^($steps)(/ui)?$ && $included =~ ^($steps)$ && ${including%/ui} != "$included" &&
      " ${allowed_step_links[*]/ /:} " != *" $including:$included "* ]]; then
      echo "forbidden $kind: $where ($including -> $included): a step's logic is its own; steps do not use each other's" >&2
      status=1
    fi
    for i in "${!from[@]}"; do
      if [[ $including =~ ${from[i]} && $included =~ ${to[i]} ]] && ! [[ -n ${unless[i]:-} && $including =~ ${unless[i]} ]]; then
        echo "forbidden $kind: $where ($including -> $included): ${why[i]}" >&2
        status=1
      fi
    done
    if [[ $including =~ ^platform(/|$) && $included =~ ^platform(/|$) ]]; then
      reason=
      if [ "$including" = platform ]; then
        reason="platform/'s top is no room of the platform, so it may use none"
      elif [ -z "${room_uses[$including]+named}" ]; then
        reason="$including is no room of the platform, so it may use none; a room is named in scripts/check_layers.sh with the rooms it may use"
      elif [[ -n ${room_uses[$including]} && $included =~ ${room_uses[$including]} ]]; then
        :
      elif [ "$included" != platform ] && [ -z "${room_uses[$included]+named}" ]; then
        reason="$included is no room of the platform; a room is named in scripts/check_layers.sh with the rooms it may use"
      else
        reason=${room_why[$including]}
      fi
      if [ -n "$reason" ]; then
        echo "forbidden $kind: $where ($including -> $included): $reason" >&2
        status=1
      fi
    fi
  done <"$2"
}
check_directions include "$edges"
check_directions link "$links"

if ! cut -d' ' -f1,2 "$edges" "$links" | sort -u | tsort >/dev/null 2>"$loop"; then
  echo "folders include or link each other in a circle:" >&2
  grep -v 'input contains a loop' "$loop" | sed 's/^tsort: /  /' >&2
  status=1
fi

if ! sort -u "$modules" | tsort >/dev/null 2>"$loop"; then
  echo "modules include each other in a circle:" >&2
  grep -v 'input contains a loop' "$loop" | sed 's/^tsort: /  /' >&2
  status=1
fi

# The test program of a logic folder links what it tests, never a window
# library above it nor Qt's widget module: a test that needs a window goes to
# that window's tests (tests/<folder>/ui/), so the link-time guard holds for
# the tests too.
while IFS=: read -r file line _; do
  echo "forbidden link: $file:$line: the test program of a logic folder links a window library or Qt's widgets" >&2
  status=1
done < <(git ls-files 'tests/*CMakeLists.txt' | grep -Ev '^tests/(e2e|support)/|(^|/)(ui|widgets)/' | grep -vx 'tests/CMakeLists.txt' |
  xargs -r grep -HnE '^[^#]*(^|[ (:;<>])(platform_widgets|varmo_window_test|wizard_steps|[a-z_]+_ui|Qt[0-9]*::Widgets)([ );:>]|$)' || true)

# A function declared in one module's header and defined in another module's
# source ties the two modules together without an include: each must be
# defined in a source of its own module (x.cpp, or x_part.cpp beside x.h).
# Free functions at namespace level, as this code base writes them: a
# declaration or definition starts at the line's first column.
git ls-files '*.h' '*.cpp' | grep -Ev '^(tests|bench|fuzz|tools)/' | while read -r file; do
  module=${file%.*}
  if [[ $file == *.cpp ]]; then
    while [ ! -e "$module.h" ] && [[ ${module##*/} == *_* ]]; do module=${module%_*}; done
    [ -e "$module.h" ] || continue
  fi
  echo "$file $module"
done >"$sources"
strays=$(awk 'NR == FNR { module[$1] = $2; next }
  FNR == 1 { header = FILENAME ~ /\.h$/; anon = 0; skip = 0; mod = module[FILENAME] }
  /^namespace \{/ { anon = 1 }
  /^}  \/\/ namespace$/ { anon = 0 }
  /^[A-Za-z_]/ && !/^(#|using|namespace|class|struct|enum|constexpr|static|extern|typedef|template|friend|union|inline)/ {
    if (match($0, /[A-Za-z_][A-Za-z0-9_:]*\(/)) {
      name = substr($0, RSTART, RLENGTH - 1)
      pre = substr($0, 1, RSTART - 1)
      if (name !~ /::/ && pre ~ /( |[*&])$/ && pre !~ /[={(]/) {
        if (header && !skip) { declared[name] = declared[name] " " FILENAME; own[mod " " name] = 1 }
        if (!header && !anon) defined[++n] = name " " mod " " FILENAME ":" FNR
      }
    }
  }
  { skip = /^template/ }
  END {
    for (k = 1; k <= n; ++k) {
      split(defined[k], d, " ")
      if ((d[1] in declared) && !((d[2] " " d[1]) in own)) print "  " d[3] ": " d[1] ", declared in" declared[d[1]]
    }
  }' "$sources" $(cut -d' ' -f1 "$sources"))
if [ -n "$strays" ]; then
  echo "functions defined outside the module that declares them:" >&2
  echo "$strays" >&2
  status=1
fi

if [ $status -eq 0 ]; then
  echo "layers: no forbidden include or link, no circle of folders or modules, no function defined outside its module"
fi
exit $status
