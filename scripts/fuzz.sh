#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset, clang with libFuzzer, ASan and UBSan) and runs each
# on its corpus for FUZZ_SECONDS (60 by default). A crash, a leak, a hang or a file that does
# not read back the same fails the run; the input that found it is left in build/fuzz/findings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
seconds=${FUZZ_SECONDS:-60}
cmake --preset fuzz
cmake --build --preset fuzz
findings=build/fuzz/findings
mkdir -p "$findings"
status=0
# target, corpus and dictionary
runs=("fuzz_read_graphml graphml graphml" "fuzz_read_dot dot dot" "fuzz_read_json json json"
      "fuzz_read_gml gml gml" "fuzz_read_gexf gexf gexf" "fuzz_layout layout json")
for run in "${runs[@]}"; do
  read -r target corpus dictionary <<<"$run"
  # New inputs go to a scratch corpus; the one in the repository stays as it is.
  scratch=build/fuzz/corpus/$corpus
  mkdir -p "$scratch"
  echo "== $target for ${seconds} s"
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build/fuzz/bin/$target" "$scratch" "fuzz/corpus/$corpus" -dict="fuzz/$dictionary.dict" \
      -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/$target-" -print_final_stats=1; then
    echo "$target found a fault: see $findings"
    status=1
  fi
done
exit $status
