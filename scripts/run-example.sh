#!/usr/bin/env bash
# Builds the module and the host kit from scratch and shows what the module reports to a
# host: its descriptor, the calls it makes at creation, its pins.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
rm -rf build/example
cmake -S . -B build/example -DBRIMVALE_BUILD_TESTS=OFF
cmake --build build/example -j"$(nproc)"
build/example/tools/module-report/brimvale-xf-report build/example/module/Brimvale-XF.so
