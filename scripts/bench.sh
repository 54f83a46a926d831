#!/usr/bin/env bash
# Builds and runs the file-operation benchmarks; arguments go to quil_bench
# (for example --benchmark_filter=Remove or --benchmark_format=json).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target quil_bench
build/bin/quil_bench "$@"
