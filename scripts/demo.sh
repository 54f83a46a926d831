#!/usr/bin/env bash
# Builds everything and runs the cleaner helper on a throw-away simulated Mac.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target quil-helper-demo
exec build/bin/quil-helper-demo "$@"
