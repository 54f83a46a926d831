#!/usr/bin/env bash
# Builds everything, lays a fresh simulated Mac (two users, editor copies of
# two tracks, a viewer copy), installs the cleaner tool's bundle and removes
# the copies with the tool's own command line, as root:
#
#   QuilCleanerTool --cli --remove --quillar --perusa --yes
#
# Usage: scripts/demo.sh [ROOT]   (ROOT: an empty or missing folder; default
# a fresh one under /tmp, which stays for a look around)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${QUIL_DEMO_BUILT:-}" ]; then
  scripts/install-deps.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target quil-machine quil_cleaner_tool_bundle
fi
# The helper runs as root, and root goes only through links that root made:
# the machine is laid and the tool run as root.
if [ "$(id -u)" -ne 0 ]; then
  echo "The cleaner tool runs as root on the simulated Mac; asking sudo."
  exec sudo QUIL_DEMO_BUILT=1 "$0" "$@"
fi

machine=build/bin/quil-machine
root=$(realpath -m "${1:-$(mktemp -d /tmp/quil-demo-XXXXXX)}")

echo "== A simulated Mac at $root"
"$machine" init "$root" --user alice --user bob
editor_kx=$("$machine" quillar "$root" --track KX --version 21.001.20145)
editor_trunk=$("$machine" quillar "$root" --track Trunk --version 24.002.20191)
viewer=$("$machine" perusa "$root" --track KX --version 21.001.20145)
tool=$("$machine" cleaner-tool "$root")
printf '   users alice (at the console) and bob\n'
printf '   editor  %s\n   editor  %s\n   viewer  %s\n   tool    %s\n' \
  "$editor_kx" "$editor_trunk" "$viewer" "$tool"

echo
echo "== QuilCleanerTool --cli --remove --quillar --perusa --yes"
set +e
QUIL_SYSROOT="$root" "$root$tool/Contents/MacOS/QuilCleanerTool" \
  --cli --remove --quillar --perusa --yes
status=$?
set -e

case $status in
  0) meaning="done" ;;
  1) meaning="the removal failed" ;;
  2) meaning="usage error, no product chosen, or nothing found" ;;
  3) meaning="a product is running" ;;
  4) meaning="declined" ;;
  5) meaning="done, but the log records items that could not be removed" ;;
  *) meaning="unexpected" ;;
esac
echo
echo "== The tool's exit status: $status ($meaning)"
echo
echo "== What the tool and the helper wrote to the system log"
grep -E 'QuilCleanerTool\[|CleanerHelper\[' "$root/private/var/log/system.log" |
  sed -E 's/^[A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} /   /' || echo "   (nothing)"
echo
echo "The machine stays at $root."
