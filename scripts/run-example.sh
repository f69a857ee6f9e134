#!/usr/bin/env bash
# Builds the module and the command-line host from scratch, makes a few seconds of audio,
# filters it with resonant, swept settings, and draws the filter's response.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
rm -rf build/example
cmake -S . -B build/example -DBRIMVALE_BUILD_TESTS=OFF
cmake --build build/example -j"$(nproc)"

tool=build/example/bin/brimvale-xf
mkdir -p out
"$tool" info
"$tool" generate out/chord.wav --signal chord --seconds 4
"$tool" apply out/chord.wav out/chord-filtered.wav --quiet \
  --set order=6 --set q=4.5 --set cutoff-range=150:3500 --set mix=0.15 \
  --cutoff-mod lfo:0.5:triangle
"$tool" response --set order=6 --set q=4.5 --set cutoff=1200 \
  --plot out/response.png --csv out/response.csv
echo
echo "input:    out/chord.wav"
echo "filtered: out/chord-filtered.wav (order 6, Q 4.5, cutoff swept 150 to 3500 Hz at 0.5 Hz)"
echo "response: out/response.png, out/response.csv"
