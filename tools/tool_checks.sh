#!/usr/bin/env bash
# Checks of the tools, run by CTest:
#   tool_checks.sh command-line TOOL
#     "--help" and "-h" print the usage and end with 0; an unknown option and a
#     wrong number of arguments end with 2; none of them writes a file.
#   tool_checks.sh sample-untouched TOOL DATA_FOLDER
#     a run of a window tool saves its PNGs and leaves the sample under
#     DATA_FOLDER exactly as it was (no file added, removed or changed).
set -uo pipefail

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

mode=${1:-}
tool=${2:-}
[ -x "$tool" ] || fail "no tool $tool"
name=$(basename "$tool")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

case "$mode" in
  command-line)
    for help in --help -h; do
      "$tool" "$help" >out.txt 2>err.txt
      rc=$?
      [ "$rc" = 0 ] || fail "$name $help ended with $rc"
      grep -q "^usage: $name" out.txt || fail "$name $help printed no usage"
      rm -f out.txt err.txt
      [ -z "$(ls -A)" ] || fail "$name $help wrote $(ls -A)"
    done
    for args in "-x" "--unknown out" "out --unknown" ""; do
      # shellcheck disable=SC2086  # the cases are split into arguments on purpose
      "$tool" $args >out.txt 2>err.txt
      rc=$?
      [ "$rc" = 2 ] || fail "$name '$args' ended with $rc"
      grep -q "^usage: $name" err.txt || fail "$name '$args' printed no usage"
      rm -f out.txt err.txt
      [ -z "$(ls -A)" ] || fail "$name '$args' wrote $(ls -A)"
    done
    ;;
  sample-untouched)
    data=${3:-}
    [ -d "$data/SampleData" ] || fail "no sample under $data"
    listing() { (cd "$data" && find . -printf '%p %s %T@\n' | LC_ALL=C sort); }
    before=$(listing)
    "$tool" shots >log.txt 2>&1 || fail "$name ended with $?: $(tail -5 log.txt)"
    ls shots/*.png >/dev/null 2>&1 || fail "$name saved no PNG"
    after=$(listing)
    [ "$before" = "$after" ] || fail "$name changed the sample: $(diff <(echo "$before") <(echo "$after") | head -10)"
    ;;
  *)
    fail "unknown check $mode"
    ;;
esac
echo "passed"
