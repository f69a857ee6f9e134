#!/usr/bin/env bash
# The filter's share of a command-line run: the processor time spent in the filter (the
# host kit's channel group and the engine's lanes), from perf's software clock sampled at
# 20 kHz in one run, against the wall time of the same command run right after it without
# perf (perf's own start and end would count otherwise). Prints one line a pair of runs.
#
#   scripts/cli-filter-share.sh RUNS COMMAND...
#   scripts/cli-filter-share.sh 7 taskset -c 8 build/native/bin/brimvale-xf apply c8.wav o.wav -q --threads 1
set -euo pipefail
if (($# < 2)); then
  echo "usage: $0 RUNS COMMAND..." >&2
  exit 2
fi
runs=$1
shift
data=$(mktemp)
trap 'rm -f "$data"' EXIT
for ((i = 0; i < runs; ++i)); do
  perf record -q -e cpu-clock -F 20000 -o "$data" -- "$@" >/dev/null 2>&1
  start=$EPOCHREALTIME
  "$@" >/dev/null
  end=$EPOCHREALTIME
  perf report -i "$data" -n --no-children --sort symbol --stdio 2>/dev/null |
    awk -v start="$start" -v end="$end" '
      /^ *[0-9.]+%/ {
        all += $2
        if ($0 ~ /channel_lanes|ChannelBank|ChannelGroup|SampleScan|Finite(Avx2|Sse2)?|ZerosAtStride|TailContinuity/) filter += $2
      }
      END {
        wall = end - start
        printf "filter %.4f s of %.4f s processor time; whole run %.3f s: %.1f %%\n",
               filter / 20000, all / 20000, wall, 100 * filter / 20000 / wall
      }'
done
