#!/usr/bin/env bash
# Builds and runs the file-operation benchmarks; arguments go to quil_bench
# (for example --benchmark_filter=Remove or --benchmark_format=json).
# With --scale first: the served run and the listing on machines of many
# people instead (quil_scale_bench, as root); the other arguments go to it.
set -euo pipefail
cd "$(dirname "$0")/.."

target=quil_bench
if [[ "${1:-}" == "--scale" ]]; then
  target=quil_scale_bench
  shift
fi
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target "$target"
"build/bin/$target" "$@"
