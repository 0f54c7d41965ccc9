#!/usr/bin/env bash
# Builds RAPORIX and starts it in demo/, a working directory with sample
# examination board tables (centres demo/PUSAT1 ...).
set -euo pipefail
cd "$(dirname "$0")"
bash tools/deps.sh
# Only the program and the demo maker: the tests come with ./run-tests.sh,
# which turns them on in this same build directory.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target raporix make_demo
# The demo directory: settings, subject master, four sample centres and the
# completed sets DEMO01 and DEMO25, made once and then kept as the user
# leaves it.
[ -e demo/DEMO01.DBF ] || build/make_demo demo
cd demo
exec ../build/raporix
