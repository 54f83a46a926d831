#!/usr/bin/env bash
# Builds everything and runs every test, and every fuzz harness over its
# seeds for a fixed number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
scripts/fuzz.sh --smoke
ctest --preset default "$@"
