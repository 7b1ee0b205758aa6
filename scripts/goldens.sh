#!/usr/bin/env bash
# Golden outputs of the layout: lays out a fixed set of generated drawings with the
# `grevel` command and compares the results, byte for byte, with the checksums kept in
# tests/orvane/goldens/goldens.sha256.
#
#   scripts/goldens.sh check  [BUILD_DIR]   compare (the default); exit 1 on any difference
#   scripts/goldens.sh record [BUILD_DIR]   write the checksums of the present outputs
#
# BUILD_DIR is build/release by default. GOLDENS_THREADS sets the threads of each layout.
# Set GOLDENS_KEEP=FOLDER to keep the inputs and
# outputs there for a closer look. A change meant to alter the layout records new goldens.
set -euo pipefail

mode=${1:-check}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build/release}
sums=$root/tests/orvane/goldens/goldens.sha256
case $mode in check | record) ;; *) echo "usage: $0 check|record [BUILD_DIR]" >&2; exit 2 ;; esac

work=${GOLDENS_KEEP:-}
if [[ -z $work ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/in" "$work/out"

"$build/bin/orvane_golden_drawings" "$work/in" >"$work/cases"
# One layout per drawing, several at a time, each on GOLDENS_THREADS threads (1 by
# default; the output is the same for any number); each line of `cases` is a file and its
# arguments, quoted for the shell.
threads=${GOLDENS_THREADS:-1}
jobs=$(( $(nproc) / threads )); (( jobs > 0 )) || jobs=1
export build work threads
xargs -d '\n' -P "$jobs" -I{} bash -c 'eval "set -- {}"; file=$1; shift;
  "$build/bin/grevel" layout Orvane "$work/in/$file" -o "$work/out/$file" --quiet \
    --threads "$threads" "$@"' <"$work/cases"

(cd "$work" && sha256sum in/*.graphml out/*.graphml) >"$work/sums"
if [[ $mode == record ]]; then
  cp "$work/sums" "$sums"
  echo "recorded $(wc -l <"$sums") checksums in $sums"
elif diff -u "$sums" "$work/sums"; then
  echo "goldens: all $(wc -l <"$sums") files identical"
else
  echo "goldens: outputs differ (lines marked + are the present ones)" >&2
  exit 1
fi
