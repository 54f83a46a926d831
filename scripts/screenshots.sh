#!/usr/bin/env bash
# Renders the wizard from the real window under Xvfb into PNGs: every page,
# every alert of a run (the running check's among them), the page while the
# running check works, and the progress page in the middle of the run and at
# a step of its end.
#
# Usage: scripts/screenshots.sh [FOLDER] [LANGUAGE]
#   FOLDER    default docs/screenshots
#   LANGUAGE  the person's language, as the window finds it in LANGUAGE
#             (for instance de); default English
#
# The window runs on a fresh simulated Mac that trusts the test identity:
# wizard-driver (tests/window/wizard_driver.cpp), signed as the tool with
# that identity, takes the tool's place in its bundle and clicks through as
# a person would. It also takes the helper's part, announcing one copy a
# second and then the steps of the run's end, so that the middle and the end
# of the run can be caught, and leaves the last copy in place, so that the
# outcome names a copy that stayed; a viewer copy runs until the running
# check has named it.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${QUIL_SCREENSHOTS_BUILT:-}" ]; then
  scripts/install-deps.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target quil-machine quil_cleaner_tool_bundle wizard-driver \
    tool-quiet-helper
fi
# The helper runs as root, and root goes only through links that root made:
# the machine is laid and the window run as root.
if [ "$(id -u)" -ne 0 ]; then
  echo "The wizard runs as root on the simulated Mac; asking sudo."
  exec sudo QUIL_SCREENSHOTS_BUILT=1 "$0" "$@"
fi

out=$(realpath -m "${1:-docs/screenshots}")
language=${2:-en}
root=$(mktemp -d /tmp/quil-screenshots-XXXXXX)
trap 'rm -rf "$root"' EXIT
machine=build/bin/quil-machine
"$machine" init "$root" --user alice --user bob --trust-test-signing >/dev/null
"$machine" quillar "$root" --track KX --version 21.001.20145 >/dev/null
"$machine" quillar "$root" --track Trunk --version 24.002.20191 >/dev/null
viewer=$("$machine" perusa "$root" --track KX --version 21.001.20145)
tool=$("$machine" cleaner-tool "$root")
install -m 0755 build/bin/wizard-driver "$root$tool/Contents/MacOS/QuilCleanerTool"
install -m 0755 build/bin/tool-quiet-helper \
  "$root$tool/Contents/Library/LaunchServices/com.korvath.Perusa.CleanerHelper"
install -m 0755 /bin/sleep "$root$viewer/Contents/MacOS/probe"

mkdir -p "$out"
rm -f "$out"/*.png
QUIL_SYSROOT="$root" LANGUAGE="$language" xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$root$tool/Contents/MacOS/QuilCleanerTool" --running "$viewer/Contents/MacOS/probe" \
  --play-helper --screenshots "$out"
[ -n "${SUDO_UID:-}" ] && chown "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$out" "$out"/*.png
echo
echo "Screenshots in $out:"
ls -1 "$out"
