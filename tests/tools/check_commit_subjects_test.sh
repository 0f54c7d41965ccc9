#!/usr/bin/env bash
# tools/check_commit_subjects.sh in a scratch repository: subjects of 72
# characters (letters outside ASCII among them) pass, one of 73 fails and
# is listed, a base limits what is checked, and an unknown base is refused.
#   check_commit_subjects_test.sh SOURCE_DIR
set -euo pipefail
check="$1/tools/check_commit_subjects.sh"
command -v git >/dev/null || exit 77
scratch=$(mktemp -d /tmp/raporix-subjects-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "GAGAL: $*" >&2; exit 1; }
cd "$scratch"
git init -q -b main .
export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.invalid
export GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@example.invalid
commit() { git commit -q --allow-empty -m "$1"; }

# 72 characters each; the second has two letters of two bytes.
commit "$(printf 'a%.0s' {1..72})"
commit "é$(printf 'b%.0s' {1..70})ü"
bash "$check" || fail "subjek 72 aksara ditolak"

git checkout -q -b topic
commit "short"
bash "$check" || fail "cabang dengan subjek pendek ditolak"
commit "$(printf 'c%.0s' {1..73})"
long=$(git rev-parse --short HEAD)
status=0
out=$(bash "$check" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "subjek 73 aksara: status $status, bukan 1"
grep -q "^$long ccc.* (73 aksara)$" <<<"$out" || fail "komit $long tidak disenaraikan: $out"
[ "$(grep -c aksara\) <<<"$out")" -eq 1 ] || fail "lebih daripada satu komit disenaraikan: $out"

bash "$check" HEAD || fail "HEAD..HEAD tidak kosong"
status=0
bash "$check" no-such-base 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "asas yang tidak wujud: status $status, bukan 2"
echo OK
