#!/bin/sh
# Plans the removal first and removes only when the plan holds no surprise.
# The plan needs no rights and changes nothing; it names every copy and
# every item the removal would take. A copy outside the allowed folder (in a
# user's Trash, say) stops the job with status 10 for a person to look at,
# with those copies on standard error; otherwise the removal runs as a root
# job does, and its JSON document and exit status are the tool's.
# Needs jq (/usr/bin/jq on macOS 15 and later).
set -u
tool=${QUILCLEANER_TOOL:-/Applications/QuilCleanerTool.app/Contents/MacOS/QuilCleanerTool}
allowed=${QUILCLEANER_ALLOWED_FOLDER:-/Applications/}

plan=$("$tool" --cli --plan --all --json </dev/null)
status=$?
if [ "$status" -ne 0 ]; then
  printf '%s\n' "$plan" | jq -r '.error.message' >&2
  exit "$status"
fi
# A path that is not UTF-8 is an object ({"base64", "text"}): never allowed.
elsewhere=$(printf '%s\n' "$plan" | jq -r --arg allowed "$allowed" '
  .copies[] | select((.path | type) != "string" or (.path | startswith($allowed) | not))
  | .path | if type == "string" then . else .text end')
if [ -n "$elsewhere" ]; then
  echo "Not removing: these copies lie outside $allowed:" >&2
  printf '%s\n' "$elsewhere" >&2
  exit 10
fi
printf '%s\n' "$plan" |
  jq -r '"Removing \(.copies | length) copies, \([.copies[].items[]] | length) items planned."' >&2
exec "$tool" --cli --remove --all --yes --json </dev/null
