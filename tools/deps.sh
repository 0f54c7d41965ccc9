#!/usr/bin/env bash
# Installs the Debian packages RAPORIX needs, only those that are missing.
# Uses sudo when not run as root.
#   deps.sh          what building and running the program needs
#   deps.sh --test   that and what the tests, the sanitizer builds, the
#                    fuzzer, the package check and the style tools
#                    (.clang-format, tools/tidy.sh) need
set -euo pipefail

# Compiler, CMake, the screen, the PDF pages and their font, the print
# system's library, the workbook writer, and the zip and XML readers of
# the candidate sheets. Only recommended elsewhere, so named: the C
# library's headers, and fontconfig, whose installation
# builds the font cache (without it every PDF job builds it anew and
# tries to write it).
PACKAGES=(
  g++ libc6-dev cmake make pkg-config
  libncurses-dev
  libcairo2-dev libfontconfig-dev fontconfig fonts-dejavu-core
  libcups2-dev
  libxlsxwriter-dev
  libzip-dev libexpat1-dev
)
TEST_PACKAGES=(
  googletest libgtest-dev
  tmux
  python3 python3-dbfread python3-dbf gdal-bin
  cups cups-client
  poppler-utils
  python3-openpyxl
  clang libclang-rt-14-dev clang-format clang-tidy
  groff-base mandoc dpkg-dev lintian
)
case "${1:-}" in
  "") ;;
  --test) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
  *) echo "Penggunaan: tools/deps.sh [--test]" >&2; exit 2 ;;
esac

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
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
