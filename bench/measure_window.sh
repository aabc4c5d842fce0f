#!/usr/bin/env bash
# Measures the window program against the virtual amplifiers and prints the figures:
#   - CPU of `audiodsp` (on an Xvfb display, connected to audiodsp-sim on a pty) while idle,
#     next to a program whose wait polls the clock without sleeping, from the same run;
#   - its resident memory after connecting and after the idle period;
#   - the time from Enter in an EQ band field to the first byte of the band's frame on the wire
#     (bench_window_latency: the real window offscreen, the simulator on a pty, a tap in between).
# CPU is utime + stime from /proc/<pid>/stat over the period. Not run by CI.
#   bench/measure_window.sh            IDLE_SECONDS=60 BUSY_SECONDS=10 REPEAT=20 by default
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps xdotool
build=${BUILD_DIR:-build}
idle=${IDLE_SECONDS:-60}
busy=${BUSY_SECONDS:-10}
repeat=${REPEAT:-20}

cmake -S . -B "$build" -G Ninja -DAUDIODSP_QT=ON -DAUDIODSP_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target audiodsp audiodsp-sim bench_window_latency bench_window_busy_wait >/dev/null

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

ticks=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks (the fields after the command name in parentheses).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
# CPU per cent of one core of process $1 over $2 seconds.
cpu_percent() {
  local before after
  before=$(cpu_ticks "$1")
  sleep "$2"
  after=$(cpu_ticks "$1")
  awk -v d=$((after - before)) -v t="$ticks" -v s="$2" 'BEGIN { printf "%.2f", 100 * d / t / s }'
}
wait_for() {  # wait_for SECONDS COMMAND...: true once the command succeeds
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $until ] && return 1
    sleep 0.2
  done
}
polls_to() { grep -c "RX A5 A5 A5 $1 A2 00 2B" "$tmp/sim.log" || true; }
polled() { [ "$(polls_to "$1")" -ge "$2" ]; }  # polled ADDRESS N: N polls to that address heard

echo "machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# The simulator prints its terminal, then (line-buffered) every frame it hears.
stdbuf -oL "$build/app/audiodsp-sim" --ids 1,2,7 --trace >"$tmp/sim.log" 2>&1 &
pids+=($!)
wait_for 5 test -s "$tmp/sim.log" || { echo "audiodsp-sim did not start" >&2; exit 1; }
pty=$(head -n1 "$tmp/sim.log")

Xvfb -displayfd 3 -screen 0 1024x900x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
pids+=($!)
wait_for 5 test -s "$tmp/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$tmp/display")"

"$build/app/audiodsp" --port "$pty" >"$tmp/app.log" 2>&1 &
app=$!
pids+=($app)
# The start-up search probes addresses 0..9 of every port, this pty among them, 500 ms apart.
wait_for 30 polled 09 1 || { echo "the start-up search never reached the pty" >&2; exit 1; }
ports=$("$build/app/audiodsp" --list-ports --port "$pty" | wc -l)
sleep $((5 * ports + 2))  # the other ports' probes, then the whole window shows

# Connect: the button "Disconnect" at (55, 57) in the device bar, 84 x 25; the client area starts
# below the menu bar.
wid=$(xdotool search --sync --name '^Audio $' | head -n1)
height=$(xdotool getwindowgeometry "$wid" | awk '/Geometry/ { split($2, s, "x"); print s[2] }')
menu=$((height - (753 - 39)))
before=$(polls_to 00)
xdotool mousemove --window "$wid" 97 $((menu + 69)) click 1
wait_for 10 polled 00 $((before + 2)) || { echo "audiodsp did not connect" >&2; exit 1; }
sleep 2
rss_connected=$(rss_kib "$app")
before=$(polls_to 00)
cpu_idle=$(cpu_percent "$app" "$idle")
rss_idle=$(rss_kib "$app")
polls=$(($(polls_to 00) - before))
load_idle=$(cut -d' ' -f1-3 /proc/loadavg)

"$build/bench/bench_window_busy_wait" $((busy + 2)) &
spin=$!
pids+=($spin)
sleep 1
cpu_spin=$(cpu_percent "$spin" "$busy")

if ! "$build/bench/bench_window_latency" --repeat "$repeat" >"$tmp/latency.log" 2>"$tmp/latency.err"; then
  cat "$tmp/latency.log" "$tmp/latency.err" >&2
  exit 1
fi
cat "$tmp/latency.log"
latency=$(tail -n1 "$tmp/latency.log")

echo
echo "| figure | value |"
echo "|---|---|"
echo "| audiodsp connected to audiodsp-sim on a pty, Xvfb, idle ${idle} s: CPU of one core | ${cpu_idle} % |"
echo "| the same window's keep-alive polls heard by the device in that time | ${polls} |"
echo "| a wait that polls the clock without sleeping, ${busy} s: CPU of one core | ${cpu_spin} % |"
echo "| audiodsp VmRSS after connecting / after the idle period | ${rss_connected} KiB / ${rss_idle} KiB |"
echo "| Enter in a band field to the frame's first byte on the wire | ${latency#enter-to-wire } |"
echo
echo "load during the idle period: ${load_idle}; after: $(cut -d' ' -f1-3 /proc/loadavg)"
