#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer harness from its seeds
# (fuzz/corpus/<harness>/, with fuzz/dictionaries/<harness>.dict).
#
#   scripts/fuzz.sh [HARNESS...]       each for FUZZ_SECONDS (default 300), FUZZ_PARALLEL
#                                      at once (default 4); new inputs are kept in
#                                      build-fuzz/corpus/<harness>/ for the next run
#   scripts/fuzz.sh --smoke            each for FUZZ_RUNS inputs (default 2000) past its
#                                      seeds, as scripts/test.sh does
#
# Fails when a harness crashes or finds a property that does not hold; the
# input is left in build-fuzz/crashes/, the output in build-fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=long
if [ "${1:-}" = --smoke ]; then
  mode=smoke
  shift
fi
seconds=${FUZZ_SECONDS:-300}
runs=${FUZZ_RUNS:-2000}
parallel=${FUZZ_PARALLEL:-4}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for binary in build-fuzz/bin/*_fuzzer; do
    name=$(basename "$binary")
    harnesses+=("${name%_fuzzer}")
  done
fi

mkdir -p build-fuzz/crashes build-fuzz/logs build-fuzz/corpus
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs one harness; the first corpus folder is where libFuzzer adds what it
# finds, so the seeds in the repository are only ever read.
fuzz_one() {
  local name=$1
  local seeds=fuzz/corpus/$name
  if [ ! -d "$seeds" ]; then
    echo "$name: no seeds in $seeds" >"build-fuzz/logs/$name.log"
    return 1
  fi
  local options=(-max_len=8192 -timeout=10 -print_final_stats=1
                 "-artifact_prefix=build-fuzz/crashes/$name-")
  [ -f "fuzz/dictionaries/$name.dict" ] && options+=("-dict=fuzz/dictionaries/$name.dict")
  local corpus
  if [ "$mode" = smoke ]; then
    corpus=$scratch/$name
    options+=("-runs=$runs" -seed=1)
  else
    corpus=build-fuzz/corpus/$name
    options+=("-max_total_time=$seconds")
  fi
  mkdir -p "$corpus"
  local folders=("$corpus" "$seeds")
  # Seeds the build makes (objects, for instance) rather than the repository.
  [ -d "build-fuzz/seeds/$name" ] && folders+=("build-fuzz/seeds/$name")
  "build-fuzz/bin/${name}_fuzzer" "${options[@]}" "${folders[@]}" \
    >"build-fuzz/logs/$name.log" 2>&1
}

report() {
  local name=$1 status=$2 seconds=$3
  local log=build-fuzz/logs/$name.log
  local inputs
  inputs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ "$status" -eq 0 ]; then
    printf '%-24s ok    %8s inputs in %ss\n' "$name" "$inputs" "$seconds"
  else
    printf '%-24s FAIL  %8s inputs in %ss (%s)\n' "$name" "$inputs" "$seconds" "$log"
    grep -E 'property does not hold|ERROR: |SUMMARY: |no seeds' "$log" | head -5 | sed 's/^/    /'
  fi
}

declare -A running=() started=()
passed=0
failed=0
collect() {
  local pid status
  wait -n -p pid && status=0 || status=$?
  report "${running[$pid]}" "$status" $((SECONDS - started[$pid]))
  if [ "$status" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  unset "running[$pid]"
}
for name in "${harnesses[@]}"; do
  [ ${#running[@]} -lt "$parallel" ] || collect
  fuzz_one "$name" &
  running[$!]=$name
  started[$!]=$SECONDS
done
while [ ${#running[@]} -gt 0 ]; do collect; done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
