#!/usr/bin/env bash
# Installs the Debian packages that building and testing RAPORIX need,
# only those that are missing. Uses sudo when not run as root.
set -euo pipefail

PACKAGES=(
  g++ cmake make pkg-config
  libncurses-dev
  googletest libgtest-dev
  tmux
  python3 python3-dbfread python3-dbf gdal-bin
  cups cups-client
  libcairo2-dev fonts-dejavu-core poppler-utils
  libxlsxwriter-dev python3-openpyxl
  clang libclang-rt-14-dev
  groff-base dpkg-dev lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Memasang pakej: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}"
