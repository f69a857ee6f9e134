#!/usr/bin/env bash
# Builds from scratch and runs the whole suite three ways: native, as a 32-bit build, and
# native under AddressSanitizer and UndefinedBehaviorSanitizer. Fails if any of them fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

run() {
  local name=$1
  shift
  echo "=== build and test: $name"
  rm -rf "build/$name"
  cmake -S . -B "build/$name" -DBRIMVALE_WERROR=ON "$@"
  cmake --build "build/$name" -j"$jobs"
  ctest --test-dir "build/$name" --output-on-failure -j"$jobs"
}

run native
run m32 -DBRIMVALE_M32=ON
run sanitize -DBRIMVALE_SANITIZERS=address,undefined
echo "=== all three builds passed"
