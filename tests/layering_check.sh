#!/usr/bin/env bash
# The layering the design fixes, checked over the source tree:
# - only platform/hosted/, the simulator, the tests, the benchmarks and each
#   program's main include the hosted implementation's headers, and a main
#   only the one that builds its services;
# - only the machine root reads the variable that names it;
# - no operating-system conditional outside platform/.
set -uo pipefail
cd "$(dirname "$0")/.."

sources() { git ls-files -- '*.cpp' '*.h' '*.mm'; }
status=0
complain() { echo "$1"; status=1; }

while IFS= read -r file; do
  case "$file" in
    platform/hosted/* | simulator/* | tests/* | bench/* | fuzz/*) continue ;;
  esac
  includes=$(grep -n '#include "platform/hosted/' "$file" || true)
  [ -z "$includes" ] && continue
  case "$file" in
    */main.cpp)
      others=$(echo "$includes" | grep -v '"platform/hosted/hosted_platform.h"' || true)
      [ -n "$others" ] && complain "$file includes hosted internals: $others" ;;
    *) complain "$file includes the hosted implementation: $includes" ;;
  esac
done < <(sources)

while IFS= read -r file; do
  [ "$file" = platform/hosted/machine_root.cpp ] && continue
  hits=$(grep -n 'getenv(.*QUIL_SYSROOT\|getenv(.*kMachineRootVariable' "$file" || true)
  [ -n "$hits" ] && complain "$file reads the machine root's variable: $hits"
done < <(sources)

while IFS= read -r file; do
  case "$file" in platform/* | tests/* | simulator/* | bench/* | fuzz/*) continue ;; esac
  hits=$(grep -nE '^\s*#\s*(if|ifdef|ifndef|elif).*(__linux__|__APPLE__|__MACH__|_WIN32)' "$file" || true)
  [ -n "$hits" ] && complain "$file decides on the operating system: $hits"
done < <(sources)

[ "$status" -eq 0 ] && echo "layering holds"
exit "$status"
