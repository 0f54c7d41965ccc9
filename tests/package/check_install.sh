#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and checks what lands there;
# starts the installed program in an empty directory in tmux (80 x 25);
# then builds the Debian package with cpack and checks its control
# fields and files, that a second cpack run gives the same file, and
# lintian --fail-on error,warning with no hardening tag.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d /tmp/raporix-package-XXXXXX)
sock="$scratch/tmux.sock"
cleanup() {
  tmux -S "$sock" kill-server 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "GAGAL: $*" >&2; exit 1; }

echo "== cmake --install =="
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/raporix share/man/man1/raporix.1.gz share/doc/raporix/README.md \
         share/doc/raporix/copyright share/doc/raporix/changelog.gz \
         share/raporix/demo/RAPORIX.CFG share/raporix/demo/DEMO01.DBF \
         share/raporix/demo/PUSAT1/SPM2K_C.dbf share/raporix/demo/PUSAT2/SPM2K_M.dbf; do
  [ -f "$prefix/$f" ] || fail "$f tidak dipasang"
done
for f in share/raporix/demo/DATAMP.DBF share/raporix/demo/temp.TMP; do
  [ ! -e "$prefix/$f" ] || fail "$f tidak patut dipasang"
done
[ "$("$prefix/bin/raporix" --version)" = "raporix 1.0.0" ] || fail "--version"
"$prefix/bin/raporix" --help | grep -qF "$prefix/share/doc/raporix/README.md" ||
  fail "--help tidak menyebut README yang dipasang"
gzip -t "$prefix/share/man/man1/raporix.1.gz"

echo "== lesen =="
copyright="$prefix/share/doc/raporix/copyright"
head -1 "$copyright" | grep -qF "copyright-format/1.0/" || fail "copyright bukan format mesin"
grep -qx "License: Expat" "$copyright" || fail "copyright tanpa lesen MIT (Expat)"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
diff <(sed -n '/^Permission is/,$p' "$source_dir/LICENSE") \
     <(sed -n '/^ Permission is/,$p' "$copyright" | sed 's/^ //; s/^\.$//') >/dev/null ||
  fail "teks lesen dalam copyright tidak sama dengan LICENSE"

echo "== program yang dipasang, dalam direktori kosong =="
work="$scratch/kosong"
mkdir "$work"
printf 'set -g escape-time 10\n' >"$scratch/tmux.conf"
tmux -S "$sock" -f "$scratch/tmux.conf" new-session -d -s raporix -x 80 -y 25 \
  "cd '$work' && TERM=tmux-256color '$prefix/bin/raporix'; echo \$? > '$scratch/status'"
wait_screen() {
  for _ in $(seq 100); do
    tmux -S "$sock" capture-pane -p -t raporix | grep -qF "$1" && return 0
    sleep 0.1
  done
  tmux -S "$sock" capture-pane -p -t raporix >&2
  fail "skrin tidak menunjukkan \"$1\""
}
wait_screen "RAPORIX VERSI 2001"
tmux -S "$sock" send-keys -t raporix x
wait_screen "1. Fail Baru"
tmux -S "$sock" send-keys -t raporix Escape
for _ in $(seq 100); do [ -s "$scratch/status" ] && break; sleep 0.1; done
[ "$(cat "$scratch/status" 2>/dev/null)" = "0" ] || fail "status keluar bukan 0"
[ "$(cd "$work" && ls | tr '\n' ' ')" = "DATAMP.DBF RAPORIX.CFG " ] ||
  fail "fail dalam direktori kerja: $(ls "$work")"

echo "== cpack -G DEB =="
(cd "$build" && cpack -G DEB -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb="$scratch/cpack/raporix_1.0.0_amd64.deb"
[ -f "$deb" ] || fail "tiada $deb"
field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for p in fonts-dejavu-core libc6 libstdc++6 libncursesw6 libtinfo6 libcairo2 libfontconfig1; do
  grep -qxF "$p" <<<"$names" || fail "Depends tanpa $p: $depends"
done
[ "$(field Recommends)" = "cups" ] || fail "Recommends: $(field Recommends)"
[ -n "$(field Maintainer)" ] || fail "tiada Maintainer"
field Description | grep -q "Penganalisa keputusan" || fail "Description tanpa bahasa Melayu"
field Description | grep -q "results analyser" || fail "Description tanpa bahasa Inggeris"
dpkg-deb -x "$deb" "$scratch/deb"
for f in usr/bin/raporix usr/share/man/man1/raporix.1.gz usr/share/doc/raporix/changelog.gz \
         usr/share/doc/raporix/copyright usr/share/raporix/demo/DEMO01.DBF; do
  [ -f "$scratch/deb/$f" ] || fail "pakej tanpa /$f"
done
! readelf -S "$scratch/deb/usr/bin/raporix" | grep -q '\.symtab' || fail "program tidak dilucutkan"

echo "== cpack sekali lagi: pakej yang sama =="
# Time stamps differ between the runs; the package takes the commit's.
sleep 1
touch "$build/raporix.1.gz"
(cd "$build" && cpack -G DEB -B "$scratch/cpack2" >"$scratch/cpack2.log" 2>&1) ||
  { cat "$scratch/cpack2.log"; fail "cpack kali kedua"; }
cmp "$deb" "$scratch/cpack2/raporix_1.0.0_amd64.deb" || fail "dua pakej satu commit berbeza"

echo "== lintian =="
lintian --fail-on error,warning --display-info --suppress-tags-from-file /dev/null "$deb" \
  >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log"; fail "lintian"; }
cat "$scratch/lintian.log"
! grep -q 'hardening-' "$scratch/lintian.log" || fail "lintian: program tanpa pengerasan binaan"
echo "pakej $(basename "$deb") lulus"
