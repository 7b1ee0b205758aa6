#!/usr/bin/env bash
# Sets up, builds and runs every test, in each preset named (release and asan by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(release asan)
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DGREVEL_WARNINGS_AS_ERRORS=ON)
for preset in "${presets[@]}"; do
  echo "== preset $preset"
  cmake --preset "$preset" "${extra[@]}"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
