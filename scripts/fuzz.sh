#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset, clang with libFuzzer, ASan and UBSan) and runs each
# on its corpus. A crash, a leak, a hang or a file that does not read back the same fails the
# run; the input that found it is left in build/fuzz/findings.
#
# By default each target fuzzes for FUZZ_SECONDS (60) from a new random seed: new ground every
# time. With FUZZ_SEED set, or under CI (CI=true, seed 1), each target makes a fixed number of
# runs from that seed instead, so that a failure comes back on the same input when the run is
# repeated, on any machine; FUZZ_SECONDS then only bounds a slow machine.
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
seed=${FUZZ_SEED:-}
if [[ -z $seed && ${CI:-} == true ]]; then seed=1; fi
# The same seed makes the same run only at the same addresses (hashes of pointers steer the
# code, and with it the coverage the fuzzer follows): seeded runs go without address
# randomisation where the system allows it.
same=()
if [[ -n $seed ]] && setarch "$(uname -m)" -R true 2>/dev/null; then same=(setarch "$(uname -m)" -R); fi
# target, corpus, dictionary, and the runs that take about a minute here with a fixed seed
runs=("fuzz_read_graphml graphml graphml 150000" "fuzz_read_dot dot dot 50000"
      "fuzz_read_json json json 200000" "fuzz_read_gml gml gml 100000"
      "fuzz_read_gexf gexf gexf 120000" "fuzz_layout layout json 60000")
for run in "${runs[@]}"; do
  read -r target corpus dictionary count <<<"$run"
  bound=(-max_total_time="$seconds")
  if [[ -n $seed ]]; then
    bound=(-seed="$seed" -runs="$count" -reload=0 -max_total_time=$((seconds * 3)))
  fi
  # New inputs go to a scratch corpus; the one in the repository stays as it is. A seeded run
  # starts from the repository's corpus alone, so that it is the same run every time.
  scratch=build/fuzz/corpus/$corpus
  if [[ -n $seed ]]; then scratch=build/fuzz/seeded/$corpus; rm -rf "$scratch"; fi
  mkdir -p "$scratch"
  echo "== $target: ${bound[*]}"
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "${same[@]}" "build/fuzz/bin/$target" "$scratch" "fuzz/corpus/$corpus" -dict="fuzz/$dictionary.dict" \
      "${bound[@]}" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/$target-" -print_final_stats=1; then
    echo "$target found a fault: see $findings"
    status=1
  fi
done
exit $status
