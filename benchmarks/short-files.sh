#!/usr/bin/env bash
# Per-file cost of the command-line host beside sox: the same second-order low-pass at
# 1 kHz over 100 one-second 48 kHz mono float files, one process a file.
# Usage: bash benchmarks/short-files.sh [path/to/brimvale-xf]   (default: build/native/bin)
set -euo pipefail
tool=${1:-build/native/bin/brimvale-xf}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/xf" "$work/sox"
"$tool" generate "$work/in/001.wav" --signal noise --seconds 1 >/dev/null
for i in $(seq -w 2 100); do cp "$work/in/001.wav" "$work/in/$i.wav"; done

run_xf() {
  for f in "$work"/in/*.wav; do
    "$tool" apply "$f" "$work/xf/${f##*/}" --quiet --set order=2 --set cutoff=1000
  done
}
run_sox() {
  for f in "$work"/in/*.wav; do sox -V1 "$f" "$work/sox/${f##*/}" lowpass 1000; done
}
run_xf && run_sox  # warm the page cache
for round in 1 2 3; do
  echo "round $round"
  time run_xf
  time run_sox
done
