#!/usr/bin/env bash
# The plugin's window as users meet it, on a virtual X server of its own: jalv.gtk3 (on a
# dummy JACK server of its own) embeds it through suil, a screenshot shows the curve and
# its marker, a drag moves the marker; then the tests' own host embeds it at scale 2 and
# reads back what a drag, the wheel and a double-click write to the control ports, and
# resizes it; last, on the stereo plugin and with no scale from the host, it follows the
# display's density and the host's sample rate, and a host that destroys its window before
# cleaning the UI up comes through. Every
# wait has a deadline; whatever was started is stopped on exit.
#
# usage: window_test.sh LV2_DIR TEST_HOST SCREENSHOT_CHECK OUT_DIR
# With BRIMVALE_UI_SCREENSHOT=PATH the window's picture in jalv is also copied there.
set -euo pipefail
# The whole run ends within 75 s whatever hangs: the script runs again under timeout, whose
# TERM ends it through the cleanup below (and a KILL 5 s later if even that hangs).
if [ -z "${BRIMVALE_UI_TEST_TIMED:-}" ]; then
  BRIMVALE_UI_TEST_TIMED=1 exec timeout -k 5 75 bash "$0" "$@"
fi
lv2_dir=$(cd "$1" && pwd) test_host=$2 check=$3 out=$4
rm -rf "$out" && mkdir -p "$out"
export LV2_PATH=$lv2_dir NO_AT_BRIDGE=1
uri=urn:brimvale:xf:filter  # the plugin a DAW user picks

pids=()
# stop PID: asks it to end, then ends it after 3 s; never waits longer.
stop() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 30); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$1" 2>/dev/null || true
}
cleanup() {
  for pid in "${pids[@]}"; do stop "$pid"; done
}
trap cleanup EXIT
trap 'echo "window test: out of time" >&2; exit 1' TERM INT
fail() {
  echo "window test: $*" >&2
  for log in "$out"/*.log; do echo "--- $log" >&2 && tail -n 20 "$log" >&2; done
  exit 1
}
# retry SECONDS COMMAND...: until the command succeeds, every 0.2 s.
retry() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}
found() { window=$(xdotool search --classname brimvale-xf-ui 2>/dev/null | head -n 1) && [ -n "$window" ]; }
gone() { ! xdotool search --classname brimvale-xf-ui >/dev/null 2>&1; }
# shot NAME CUTOFF SCALE [RATE]: a screenshot of the window that passes the check.
shot() { import -window "$window" "$out/$1.png" 2>>"$out/import.log" && "$check" check "$out/$1.png" "${@:2}" >"$out/$1.check"; }
size() { eval "$(xdotool getwindowgeometry --shell "$window")" && echo "$WIDTH $HEIGHT"; }
# drag DX DY from the marker at CUTOFF in steps, as a hand does.
drag() {
  local x y
  read -r x y < <("$check" point "$1" $(size) "$4")
  xdotool mousemove --window "$window" "$x" "$y" mousedown 1
  for step in 1 2 3 4; do
    xdotool mousemove --window "$window" $((x + $2 * step / 4)) $((y + $3 * step / 4)) sleep 0.05
  done
  xdotool mouseup 1
  # The curve follows the handle a measurement later (some 30 ms): let the last one arrive,
  # so that the screenshot shows the curve for where the drag ended.
  sleep 0.3
}

# A display of its own: Xvfb picks a free number and writes it once it is ready. It keeps
# the root window's properties when its last client leaves (-noreset).
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp -noreset 5>"$out/display" 2>"$out/xvfb.log" &
pids+=($!)
retry 10 test -s "$out/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$out/display")

# A dummy JACK server of its own and jalv.gtk3 on it. Several JACK servers starting at once
# on one machine now and then refuse a client, so a failed start is tried again with a new
# server, three times at the most.
export JACK_NO_AUDIO_RESERVATION=1
jack_up() { jack_wait -s "$JACK_DEFAULT_SERVER" -c 2>/dev/null | grep -q "^running"; }
# Done waiting: jalv shows the window, or jalv has ended.
jalv_settled() { found || ! kill -0 "$jalv" 2>/dev/null; }
start_jalv() {
  export JACK_DEFAULT_SERVER=brimvale-ui-test-$$-$1
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$out/jackd-$1.log" 2>&1 &
  jackd=$!
  pids+=($jackd)
  if retry 10 jack_up; then
    jalv.gtk3 -c cutoff=1000 -c q=3 -c order=8 "$uri" >"$out/jalv-$1.log" 2>&1 &
    jalv=$!
    pids+=($jalv)
    retry 15 jalv_settled && found && return 0
    stop "$jalv"
  fi
  stop "$jackd"
  return 1
}

echo "=== jalv.gtk3 embeds the window"
start_jalv 1 || start_jalv 2 || start_jalv 3 || fail "no window in jalv"
retry 10 shot jalv-1000 1000 1 || fail "the curve in jalv: $(cat "$out/jalv-1000.check")"
[ -z "${BRIMVALE_UI_SCREENSHOT:-}" ] || cp "$out/jalv-1000.png" "$BRIMVALE_UI_SCREENSHOT"
drag 1000 60 0 1
moved=$("$check" moved 1000 60 $(size) 1)
retry 5 shot jalv-dragged "$moved" 1 || fail "the marker after a drag in jalv: $(cat "$out/jalv-dragged.check")"
stop "$jalv"
retry 10 gone || fail "jalv's window stayed"

echo "=== the tests' own host at scale 2"
"$test_host" --scale 2 --seconds 40 cutoff=1000 q=3 order=8 >"$out/host.log" 2>&1 &
host=$!
pids+=($host)
retry 15 found || fail "no window in the test host"
retry 10 shot host-1000 1000 2 || fail "the curve in the test host: $(cat "$out/host-1000.check")"
last() { grep "^$1 = " "$out/host.log" | tail -n 1 | cut -d' ' -f3; }
# Right by 120 pixels and up by 80: the cutoff written is the one at the new column.
drag 1000 120 -80 2
expected=$("$check" moved 1000 120 $(size) 2)
written() { [ -n "$(last cutoff)" ] && awk -v a="$(last cutoff)" -v b="$expected" 'BEGIN { exit !(a > b * 0.999 && a < b * 1.001) }'; }
retry 5 written || fail "cutoff written $(last cutoff), expected $expected"
awk -v q="$(last q)" 'BEGIN { exit !(q > 3) }' || fail "Q written $(last q), expected above 3"
read -r x y < <("$check" point "$expected" $(size) 2)
xdotool mousemove --window "$window" "$x" "$y" click 4
retry 5 test "$(last order)" = 10 || fail "the wheel wrote order $(last order), expected 10"
xdotool click --repeat 2 --delay 80 1
retry 5 test "$(last cutoff)" = 440 || fail "a double-click wrote cutoff $(last cutoff), expected 440"
test "$(last q)" = 1.5 || fail "a double-click wrote Q $(last q), expected 1.5"
# The host's window grows: the window follows and draws at its new size.
xdotool windowsize "$(xdotool search --name brimvale-xf-ui-test-host | head -n 1)" 1400 760
resized() { [ "$(size)" = "1400 760" ]; }
retry 5 resized || fail "the window is $(size) after the host's window grew to 1400 760"
retry 5 shot host-resized 440 2 || fail "the curve after resizing: $(cat "$out/host-resized.check")"
stop "$host"
retry 10 gone || fail "the test host's window stayed"

echo "=== the stereo plugin, a high-density display, no scale from the host, 96 kHz"
# The stereo plugin's controls come two indices later: a cutoff and an order that reach
# the window and the host through the wrong ports would show and print as other controls.
xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi: 144"
"$test_host" --plugin urn:brimvale:xf:lowpass-stereo --rate 96000 --seconds 40 --close-first \
  cutoff=1000 >"$out/host-stereo.log" 2>&1 &
host=$!
pids+=($host)
retry 15 found || fail "no window in the test host"
dense() { [ "$(size)" = "900 480" ]; }
retry 5 dense || fail "the window is $(size) at Xft.dpi 144, expected 900 480"
retry 10 shot host-stereo 1000 1.5 96000 ||
  fail "the curve at Xft.dpi 144: $(cat "$out/host-stereo.check")"
read -r x y < <("$check" point 1000 $(size) 1.5)
xdotool mousemove --window "$window" "$x" "$y" click 4
retry 5 grep -q "^order = 6$" "$out/host-stereo.log" || fail "the wheel on the stereo plugin: $(tail -n 3 "$out/host-stereo.log")"
# The host closes its window before it cleans the UI up: the host comes through.
kill "$host"
closed() { ! kill -0 "$host" 2>/dev/null; }
retry 5 closed || fail "the test host did not end"
wait "$host" || fail "the test host ended with status $? after closing its window first"
grep -q "^closed$" "$out/host-stereo.log" || fail "the test host did not come through closing"
echo "=== window test passed"
