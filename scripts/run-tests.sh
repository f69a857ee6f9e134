#!/usr/bin/env bash
# Builds from scratch and runs the whole suite three ways: native, as a 32-bit build (whose
# recorded sessions must equal the native build's bit for bit), and native under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the conformance suite
# (with the concurrent-instances test) and the plugin window's tests (its measuring thread)
# under ThreadSanitizer, and the fuzzer for a fixed time. The native build also builds the
# Python package and runs its pytest suite (the 32-bit and sanitizer builds leave the
# package out). Fails if any of them fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

fuzz_seconds=${BRIMVALE_FUZZ_SECONDS:-60}

configure() {
  local name=$1
  shift
  rm -rf "build/$name"
  cmake -S . -B "build/$name" -DBRIMVALE_WERROR=ON "$@"
}

run() {
  local name=$1
  shift
  echo "=== build and test: $name"
  configure "$name" "$@"
  cmake --build "build/$name" -j"$jobs"
  ctest --test-dir "build/$name" --output-on-failure -j"$jobs"
}

run native
run m32 -DBRIMVALE_M32=ON

# Both builds' session_record_tests ran the same seeded sessions and wrote what the host saw.
echo "=== the 32-bit build against the native build, bit for bit"
for record in build/native/records/*.record; do
  build/native/tests/brimvale-xf-compare-records "$record" "build/m32/records/${record##*/}"
done

run sanitize -DBRIMVALE_SANITIZERS=address,undefined

echo "=== conformance and the plugin window under ThreadSanitizer"
configure threads -DBRIMVALE_SANITIZERS=thread
cmake --build "build/threads" -j"$jobs" --target conformance_tests lv2_ui_tests
ctest --test-dir build/threads --output-on-failure -R '^(conformance_tests|lv2_ui_tests)$'

echo "=== fuzzing for ${fuzz_seconds} s"
rm -rf build/fuzz
CXX=clang++-14 cmake -S . -B build/fuzz -DBRIMVALE_FUZZ=ON -DBRIMVALE_BUILD_TESTS=OFF
cmake --build build/fuzz -j"$jobs" --target module_fuzzer
mkdir -p build/fuzz/corpus
build/fuzz/fuzz/module_fuzzer -max_total_time="$fuzz_seconds" -print_final_stats=1 \
  -artifact_prefix=build/fuzz/ build/fuzz/corpus fuzz/corpus
echo "=== all builds passed"
