#!/usr/bin/env bash
# Builds RAPORIX and starts it in demo/, a working directory with sample
# examination board tables (centres demo/PUSAT1 ...).
set -euo pipefail
cd "$(dirname "$0")"
bash tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
mkdir -p demo
if [ -x build/sample_tables ] && [ ! -d demo/PUSAT1 ]; then
  build/sample_tables demo 3 40 2001
fi
cd demo
exec ../build/raporix
