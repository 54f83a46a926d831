#!/bin/sh
# Removes both products as a management tool's root job does: no terminal,
# nobody to answer, no home folder. The tool's one JSON document goes to
# standard output for the management tool to keep, and the log is copied to
# where it collects logs. The exit status is the tool's own: 0 done (also
# when nothing was installed), 3 a product runs (nothing removed; try
# later), 5 done with failures; the others are in "QuilCleanerTool --help".
set -u
tool=${QUILCLEANER_TOOL:-/Applications/QuilCleanerTool.app/Contents/MacOS/QuilCleanerTool}
log=${QUILCLEANER_LOG:-/Library/Logs/QuilCleanerTool.log}

"$tool" --cli --remove --all --yes --json --log "$log" </dev/null
status=$?
case "$status" in
  0) echo "QuilCleaner: done; the log is at $log" >&2 ;;
  3) echo "QuilCleaner: a product is running; nothing was removed, try again later" >&2 ;;
  5) echo "QuilCleaner: done with failures; see $log" >&2 ;;
  *) echo "QuilCleaner: stopped with status $status; the JSON document says why" >&2 ;;
esac
exit "$status"
