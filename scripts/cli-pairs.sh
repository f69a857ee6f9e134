#!/usr/bin/env bash
# Times two commands in turn (A B A B ...), after one warm-up run of each, as whole-process
# wall times, and prints the median of each and the median, lowest and highest ratio A/B
# of a pair. Each command is a shell command line run by `bash -c`. With SETTLE set (for
# instance SETTLE=sync), that command runs before each timed run, outside its time: a run
# then does not pay for what the one before it left for the disk to write.
#
#   scripts/cli-pairs.sh PAIRS 'COMMAND A' 'COMMAND B'
#   scripts/cli-pairs.sh 7 'brimvale-xf apply in.wav out.wav -q' 'sox in.wav sox.wav lowpass 440 lowpass 440'
set -euo pipefail
if (($# != 3)); then
  echo "usage: $0 PAIRS 'COMMAND A' 'COMMAND B'" >&2
  exit 2
fi
pairs=$1
a=$2
b=$3

# Seconds of wall time of one run; a failing command ends the script.
run() {
  if [[ -n ${SETTLE:-} ]]; then bash -c "$SETTLE"; fi
  local start=$EPOCHREALTIME
  bash -c "$1" >/dev/null
  local end=$EPOCHREALTIME
  echo "$start $end" | awk '{ printf "%.4f\n", $2 - $1 }'
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

run "$a" >/dev/null
run "$b" >/dev/null
times_a=() times_b=() ratios=()
for ((i = 0; i < pairs; ++i)); do
  ta=$(run "$a")
  tb=$(run "$b")
  times_a+=("$ta")
  times_b+=("$tb")
  ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.3f", a / b }')")
done
ma=$(printf '%s\n' "${times_a[@]}" | median)
mb=$(printf '%s\n' "${times_b[@]}" | median)
mr=$(printf '%s\n' "${ratios[@]}" | median)
lo=$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)
hi=$(printf '%s\n' "${ratios[@]}" | sort -g | tail -1)
printf 'A %.3f s  B %.3f s  A/B: median of pairs %.2f (%.2f to %.2f), ratio of medians %.2f, %d pairs\n' \
  "$ma" "$mb" "$mr" "$lo" "$hi" "$(awk -v a="$ma" -v b="$mb" 'BEGIN { print a / b }')" "$pairs"
