#!/usr/bin/env bash
# Fails (exit 1) when a commit subject in BASE..HEAD is longer than 72
# characters, listing each such commit; exit 2 for a BASE git does not know.
#   tools/check_commit_subjects.sh [BASE]
# Without BASE: the commits of this branch not yet on main, i.e.
# origin/main..HEAD when that exists, else main..HEAD (nothing to check
# on main itself); in a clone with neither, the whole history. Works on
# the repository of the current directory.
set -euo pipefail
LIMIT=72

base=${1:-}
if [ -z "$base" ]; then
  for candidate in origin/main main; do
    if git rev-parse -q --verify "$candidate^{commit}" >/dev/null; then
      base=$candidate
      break
    fi
  done
fi
if [ -n "$base" ]; then
  git rev-parse -q --verify "$base^{commit}" >/dev/null ||
    { echo "check_commit_subjects: $base bukan komit yang dikenali git." >&2; exit 2; }
  range="$base..HEAD"
else
  range=HEAD
fi

# Characters, not bytes: a subject may hold letters outside ASCII.
export LC_ALL=C.UTF-8
long=0
while IFS= read -r -d '' line; do
  subject=${line#* }
  if [ "${#subject}" -gt "$LIMIT" ]; then
    printf '%s (%d aksara)\n' "$line" "${#subject}"
    long=$((long + 1))
  fi
done < <(git log -z --format='%h %s' "$range")

if [ "$long" -gt 0 ]; then
  echo "$long subjek komit dalam $range melebihi $LIMIT aksara." >&2
  exit 1
fi
