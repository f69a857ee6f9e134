#!/usr/bin/env bash
# The command line against sox, whole processes timed in turn (scripts/cli-pairs.sh), on the
# disk (DISK, default build/bench) and into memory (MEMORY, a tmpfs, default /dev/shm), each
# case pinned to one processor (taskset -c $PIN) and free on two (taskset -c $FREE). The
# inputs are stereo 48 kHz float pink noise, 120 s and one hour, made by sox once.
#
#   bash benchmarks/cli-against-sox.sh [build/native/bin/brimvale-xf]
#   PAIRS=7 HOUR_PAIRS=7 PIN=8 FREE=8,9 bash benchmarks/cli-against-sox.sh
#
# Every case is timed as it comes (one run after the other), and again with `sync` run
# before each timed run, outside its time ("settled"): sox leaves its output for the
# kernel to write back after it exits, and that write-back otherwise lands in the next
# run, which is ours; `apply` flushes its own output before it renames it into place.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
xf=$(realpath "${1:-$root/build/native/bin/brimvale-xf}")
pairs=${PAIRS:-7}
hour_pairs=${HOUR_PAIRS:-7}
pin=${PIN:-8}
free=${FREE:-8,9}
disk=${DISK:-$root/build/bench}
memory=${MEMORY:-/dev/shm/brimvale-xf-bench}
mkdir -p "$disk" "$memory"
noise() {
  [[ -f $1 ]] || sox -n -r 48000 -c 2 -b 32 -e float "$1" synth "$2" pinknoise
}
noise "$disk/s120.wav" 120
noise "$disk/h1.wav" 3600
cp "$disk/s120.wav" "$memory/s120.wav"
pairs_of() { bash "$root/scripts/cli-pairs.sh" "$@"; }

# case LABEL PAIRS FOLDER INPUT OUR-OPTIONS SOX-EFFECT
case_() {
  local label=$1 n=$2 folder=$3 input=$4 ours=$5 theirs=$6
  for mode in pinned free; do
    local cpus=$pin
    [[ $mode == free ]] && cpus=$free
    local a="taskset -c $cpus $xf apply $folder/$input $folder/xf-out.wav -q $ours"
    local b="taskset -c $cpus sox $folder/$input $folder/sox-out.wav $theirs"
    echo "$label, $mode, in turn: $(pairs_of "$n" "$a" "$b")"
    [[ $folder == "$memory" ]] && continue
    echo "$label, $mode, settled: $(SETTLE=sync pairs_of "$n" "$a" "$b")"
  done
}

case_ "120 s on disk, default settings vs sox lowpass 440 lowpass 440" "$pairs" "$disk" s120.wav "" "lowpass 440 lowpass 440"
case_ "120 s on disk, bypass vs sox with no effect" "$pairs" "$disk" s120.wav "--set bypass=on" ""
case_ "120 s into memory, default settings vs sox lowpass 440 lowpass 440" "$pairs" "$memory" s120.wav "" "lowpass 440 lowpass 440"
case_ "120 s into memory, bypass vs sox with no effect" "$pairs" "$memory" s120.wav "--set bypass=on" ""
case_ "one hour on disk, default settings vs sox lowpass 440 lowpass 440" "$hour_pairs" "$disk" h1.wav "" "lowpass 440 lowpass 440"
case_ "one hour on disk, bypass vs sox with no effect" "$hour_pairs" "$disk" h1.wav "--set bypass=on" ""

# The oscillator against no modulation, both ours.
for mode in pinned free; do
  cpus=$pin
  [[ $mode == free ]] && cpus=$free
  for folder in "$disk" "$memory"; do
    a="taskset -c $cpus $xf apply $folder/s120.wav $folder/xf-out.wav -q --cutoff-mod lfo:2"
    b="taskset -c $cpus $xf apply $folder/s120.wav $folder/xf-out.wav -q"
    echo "120 s in $folder, --cutoff-mod lfo:2 vs unmodulated, $mode: $(pairs_of "$pairs" "$a" "$b")"
  done
done
rm -f "$disk/xf-out.wav" "$disk/sox-out.wav" "$memory"/*.wav
