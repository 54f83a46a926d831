#!/usr/bin/env bash
# translations_check.sh LUPDATE "OPTIONS" TS... -- SOURCE...
# Brings a copy of each translation source up to date with the code and
# fails when that changes it (a text new to it, or one no longer used) or
# leaves a text untranslated.
set -uo pipefail
lupdate=$1
read -r -a options <<<"${2//;/ }"
shift 2
translations=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do translations+=("$1"); shift; done
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for translation in "${translations[@]}"; do
  copy="$scratch/$(basename "$(dirname "$translation")")-$(basename "$translation")"
  cp "$translation" "$copy"
  "$lupdate" -silent "${options[@]}" "$@" -ts "$copy" || { status=1; continue; }
  if grep -q 'type="unfinished"' "$copy" || ! cmp -s "$translation" "$copy"; then
    echo "$translation is not up to date with the code; lupdate makes of it:"
    diff "$translation" "$copy"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "every text is translated"
exit "$status"
