#!/usr/bin/env bash
# Builds everything, lays a fresh simulated Mac (two users, Word, PowerPoint
# and Excel with an editor copy's add-ins, editor copies of two tracks, a
# viewer copy), installs the cleaner tool's bundle and runs the tool on it,
# as root:
#
# - with a display, the wizard's window, for you to walk through;
# - with --window and no display, the window under Xvfb, of which a
#   screenshot is taken (build/demo-window.png) before it is closed;
# - otherwise the command line, which removes the copies:
#     QuilCleanerTool --cli --remove --quillar --perusa --yes
#   then lists what it still finds and shows Office's add-ins.
#
# Usage: scripts/demo.sh [--window] [ROOT]   (ROOT: an empty or missing
# folder; default a fresh one under /tmp, which stays for a look around)
set -euo pipefail
cd "$(dirname "$0")/.."

window=""
if [ "${1:-}" = "--window" ]; then
  window=1
  shift
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  window=1
fi

if [ -z "${QUIL_DEMO_BUILT:-}" ]; then
  scripts/install-deps.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target quil-machine quil_cleaner_tool_bundle quil-screen-grab
fi
# The helper runs as root, and root goes only through links that root made:
# the machine is laid and the tool run as root, on the display of whoever
# asked.
if [ "$(id -u)" -ne 0 ]; then
  echo "The cleaner tool runs as root on the simulated Mac; asking sudo."
  exec sudo QUIL_DEMO_BUILT=1 DISPLAY="${DISPLAY:-}" WAYLAND_DISPLAY="${WAYLAND_DISPLAY:-}" \
    XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}" XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-}" \
    "$0" ${window:+--window} "$@"
fi

machine=build/bin/quil-machine
root=$(realpath -m "${1:-$(mktemp -d /tmp/quil-demo-XXXXXX)}")

echo "== A simulated Mac at $root"
"$machine" init "$root" --user alice --user bob
"$machine" office "$root" --version 16.89.1 >/dev/null
editor_kx=$("$machine" quillar "$root" --track KX --version 21.001.20145)
editor_trunk=$("$machine" quillar "$root" --track Trunk --version 24.002.20191)
# The Trunk installer came last: its add-ins are the ones in Office.
"$machine" office-addins "$root" --track Trunk
viewer=$("$machine" perusa "$root" --track KX --version 21.001.20145)
tool=$("$machine" cleaner-tool "$root")
printf '   users alice (at the console) and bob\n'
printf '   Word, PowerPoint and Excel 16.89.1, with the add-ins of the Trunk copy\n'
printf '   editor  %s\n   editor  %s\n   viewer  %s\n   tool    %s\n' \
  "$editor_kx" "$editor_trunk" "$viewer" "$tool"

program="$root$tool/Contents/MacOS/QuilCleanerTool"

# Where the tool moves the log of the run (root's home), as a Mac where the
# maker's products ran has it.
mkdir -p "$root/private/var/root/Library/Logs/Korvath"

if [ -n "$window" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo
  echo "== QuilCleanerTool: the wizard's window; walk it through, or close it"
  set +e
  QUIL_SYSROOT="$root" "$program"
  status=$?
  set -e
  echo
  echo "== The tool's exit status: $status"
  echo
  echo "== What the tool and the helper wrote to the system log"
  grep -E 'QuilCleanerTool\[|CleanerHelper\[|open\[' "$root/private/var/log/system.log" |
    sed -E 's/^[A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} /   /' || echo "   (nothing)"
  echo
  echo "The machine stays at $root."
  exit 0
fi

if [ -n "$window" ]; then
  shot=$(realpath -m build/demo-window.png)
  echo
  echo "== QuilCleanerTool: the wizard's window under Xvfb, as it opens"
  # A screen the window's size: without a window manager it sits at the
  # top left corner and fills it.
  QUIL_SYSROOT="$root" xvfb-run -a -s "-screen 0 740x520x24" bash -c '
    "$1" & tool=$!
    sleep 4
    "$2" "$3"; grabbed=$?
    kill "$tool"; wait "$tool" 2>/dev/null
    exit "$grabbed"' _ "$program" build/bin/quil-screen-grab "$shot"
  [ -n "${SUDO_UID:-}" ] && chown "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$shot"
  echo "   The first page, as a person would see it: $shot"
  echo "   (scripts/screenshots.sh renders every page.)"
  echo
  echo "The machine stays at $root."
  exit 0
fi

echo
echo "== QuilCleanerTool --cli --remove --quillar --perusa --yes"
set +e
QUIL_SYSROOT="$root" "$program" --cli --remove --quillar --perusa --yes
status=$?
set -e

case $status in
  0) meaning="done" ;;
  1) meaning="the removal failed" ;;
  2) meaning="usage error" ;;
  3) meaning="a product is running" ;;
  4) meaning="declined" ;;
  5) meaning="done with failures: items could not be removed or copies stayed" ;;
  6) meaning="not authorized" ;;
  7) meaning="the machine could not be read" ;;
  *) meaning="unexpected" ;;
esac
echo
echo "== The tool's exit status: $status ($meaning)"
echo
echo "== What the tool and the helper wrote to the system log"
grep -E 'QuilCleanerTool\[|CleanerHelper\[' "$root/private/var/log/system.log" |
  sed -E 's/^[A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} /   /' || echo "   (nothing)"
echo
echo "== What the tool finds now: QuilCleanerTool --cli --list --quillar --perusa"
QUIL_SYSROOT="$root" "$program" --cli --list --quillar --perusa 2>&1 | sed 's/^/   /' || true
echo
echo "== Office's start-up folder now (no copy stays: blank add-ins, no Word add-in)"
startup="$root/Library/Application Support/Microsoft/Office365/User Content.localized/Startup"
for addin in Word/linkCreation.dotm Powerpoint/SaveAsKorvathPDF.ppam Excel/QuillarExcelAddin.xlam; do
  if [ -e "$startup/$addin" ]; then
    printf '   %s: %s\n' "$addin" "$(head -n 1 "$startup/$addin")"
  else
    printf '   %s: gone\n' "$addin"
  fi
done
echo
echo "The machine stays at $root."
