#!/usr/bin/env bash
# Sets up, builds (release preset) and lays out an example drawing with Orvane, writing the
# result and a picture of the drawing before and after into build/example/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset release
targets=(grevel_command)
# The plug-in's target, when this tree has it.
if ninja -C build/release -t targets all 2>/dev/null | grep -E '^orvane: ' >/dev/null; then
  targets+=(orvane)
fi
cmake --build --preset release --target "${targets[@]}"

grevel=build/release/bin/grevel
out=build/example
mkdir -p "$out"
input=examples/drawings/ring-road.graphml
if "$grevel" plugins | grep '^Orvane ' >/dev/null; then
  # Delta and gamma are chosen from the drawing, so that the result keeps its scale.
  "$grevel" layout Orvane "$input" -o "$out/ring-road.graphml" \
    -p "crossable edges=crossable" -p "bendable edges=bendable" \
    --svg "$out/ring-road.svg" --compare "$out/ring-road-compare.svg"
  echo "example: the result is $out/ring-road.graphml; pictures: $out/ring-road.svg and $out/ring-road-compare.svg"
else
  echo "example: Orvane is not built in this tree yet; the algorithms on offer are:"
  "$grevel" plugins
  "$grevel" render "$input" -o "$out/ring-road-input.svg"
  echo "example: the picture of the input is $out/ring-road-input.svg"
fi
echo "example: to run grevel by name in this shell: export PATH=\"$root/build/release/bin:\$PATH\""
