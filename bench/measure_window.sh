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

. bench/window_steps.sh

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
# CPU per cent of one core of process $1 over $2 seconds.
cpu_percent() {
  local before after
  before=$(cpu_ticks "$1")
  sleep "$2"
  after=$(cpu_ticks "$1")
  awk -v d=$((after - before)) -v t="$ticks" -v s="$2" 'BEGIN { printf "%.2f", 100 * d / t / s }'
}

echo "machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

start_sim
start_xvfb
open_window "$pty"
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
