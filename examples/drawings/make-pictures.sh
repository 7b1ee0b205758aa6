#!/usr/bin/env bash
# Lays out every example drawing with Orvane and writes its before-and-after picture
# (<name>.svg) beside it. Usage: make-pictures.sh [path/to/grevel]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
grevel=${1:-$here/../../build/release/bin/grevel}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each run: the drawing, then its parameters; delta and gamma are chosen from the drawing.
lay_out() {
  local file=$1
  shift
  local name=${file%.*}
  "$grevel" layout Orvane "$here/$file" -o "$work/$file" --quiet --compare "$here/$name.svg" "$@"
  echo "make-pictures: $name.svg"
}
lay_out neato-overlap.dot
lay_out jittered-grid.graphml
lay_out hand-towns.graphml --bendable road
lay_out ring-road.graphml -p "crossable edges=crossable" -p "bendable edges=bendable"
lay_out yed-order-process.graphml -p "bendable edges=bendable"
lay_out neato-mesh.dot
