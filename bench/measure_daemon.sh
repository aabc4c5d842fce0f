#!/usr/bin/env bash
# Measures audiodspd sharing an audiodsp-sim pty (9600 baud) and prints the figures against their
# targets:
#   1. the time from Enter in an EQ band field to the first byte of the band's frame where the devices
#      hear it, the window opening the pty directly and through the daemon's socket, in one run
#      (bench_window_latency --line pty|daemon);
#   2. `audiodspctl backup bank` through the daemon while the real window (Xvfb) is connected to the
#      same line through the daemon and polls every 500 ms: its time next to the bank's own wire time
#      plus that of the polls heard on the line while it ran (counted in the simulator's trace);
#   3. eight clients on one line, each polling its own device every 500 ms for DURATION seconds
#      (bench/daemon_clients.py): requests, replies, time-outs, misrouted and damaged replies; the
#      line's busy share from the simulator's trace; the daemon's resident memory at the start, the
#      middle and the end;
#   4. the daemon's CPU with 3 devices and no client over IDLE_SECONDS, its own status poll every 2 s
#      (`--ids 1,2,3 --poll 2`) when it has one: utime + stime from /proc/<pid>/stat and the scheduler's
#      run time of its threads (/proc/<pid>/task/*/schedstat), as in measure_network.sh.
# Wire times are the frames' bytes at 9600 baud 8N1: 10 bits, 1.0417 ms a byte. Not run by CI.
#   bench/measure_daemon.sh            REPEAT=20 DURATION=600 IDLE_SECONDS=60 by default
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps xdotool
build=${BUILD_DIR:-build}
repeat=${REPEAT:-20}
duration=${DURATION:-600}
idle=${IDLE_SECONDS:-60}

cmake -S . -B "$build" -G Ninja -DAUDIODSP_QT=ON -DAUDIODSP_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target audiodsp audiodsp-sim audiodspd audiodspctl bench_window_latency >/dev/null

. bench/window_steps.sh

calc() { awk "BEGIN { print $1 }"; }
wire_s() { calc "$1 * 10 / 9600"; }  # wire_s BYTES: seconds on the line
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f", s }'; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
percent() {  # percent TICKS SECONDS: CPU per cent of one core
  awk -v d="$1" -v t="$ticks" -v s="$2" 'BEGIN { printf "%.2f", 100 * d / t / s }'
}
percent_ns() {  # percent_ns NANOSECONDS SECONDS
  awk -v d="$1" -v s="$2" 'BEGIN { printf "%.3f", 100 * d / 1e9 / s }'
}
verdict() { if awk "BEGIN { exit !($1) }"; then echo met; else echo "not met"; fi; }

# sim_on NAME IDS: a simulator of its own on a pty, tracing to $tmp/NAME.log; its terminal goes to
# `line`.
sim_on() {
  stdbuf -oL "$build/app/audiodsp-sim" --ids "$2" --trace >"$tmp/$1.log" 2>&1 &
  pids+=($!)
  wait_for 5 test -s "$tmp/$1.log" || { echo "audiodsp-sim did not start" >&2; exit 1; }
  line=$(head -n1 "$tmp/$1.log")
}
# daemon_on NAME LINE [OPTION...]: audiodspd sharing LINE, its log in $tmp/NAME-daemon.log; its process
# goes to `daemon` and its socket to `sock`.
daemon_on() {
  local name=$1 path=$2
  shift 2
  "$build/app/audiodspd" --runtime-dir "$tmp/run-$name" "$@" "$path" 2>"$tmp/$name-daemon.log" &
  daemon=$!
  pids+=("$daemon")
  wait_for 10 test -s "$tmp/run-$name/lines.json" || {
    echo "audiodspd did not serve $path:" >&2
    cat "$tmp/$name-daemon.log" >&2
    exit 1
  }
  sock=$(find "$tmp/run-$name" -type s | head -n1)
}
stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

echo "machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# 1. Edit to first byte: one program run per line, each with its own simulator, tap and (for the
# daemon) audiodspd owning the tap's pty.
declare -A latency transit median
for how in pty daemon; do
  if ! "$build/bench/bench_window_latency" --repeat "$repeat" --line "$how" >"$tmp/latency-$how.log" \
    2>"$tmp/latency-$how.err"; then
    cat "$tmp/latency-$how.log" "$tmp/latency-$how.err" >&2
    exit 1
  fi
  cat "$tmp/latency-$how.log"
  latency[$how]=$(grep '^enter-to-wire' "$tmp/latency-$how.log" | sed 's/^enter-to-wire over [0-9]* edits: //')
  transit[$how]=$(grep '^write-to-wire' "$tmp/latency-$how.log" | sed 's/^write-to-wire over [0-9]* edits: //')
  median[$how]=$(sed -E 's/.*median ([0-9.]+) ms.*/\1/' <<<"${latency[$how]}")
done
edit_gap=$(calc "${median[daemon]} - ${median[pty]}")
edit_verdict="$(verdict "$edit_gap <= 5") ($(printf '%+.1f' "$edit_gap") ms)"
load_latency=$(cut -d' ' -f1-3 /proc/loadavg)

# 2. A bank backup through the daemon beside the window on the same line. The simulator of
# window_steps.sh (devices 1, 2, 7; its trace in $tmp/sim.log) so that open_window can follow it.
start_sim
daemon_on window "$pty"
start_xvfb
open_window "$sock" --trace  # its trace in $tmp/app.log: the polls it wrote
written0=$(grep -c 'TX A5 A5 A5 00 A2 00 2B' "$tmp/app.log" || true)
start=$(date +%s.%N)
"$build/app/audiodspctl" -p "$sock" backup bank -d 1 "$tmp/bank" >/dev/null
end=$(date +%s.%N)
backup=$(calc "$end - $start")
written=$(($(grep -c 'TX A5 A5 A5 00 A2 00 2B' "$tmp/app.log" || true) - written0))
stop "$app"
stop "$daemon"
# From the first block read heard to the last block reply sent: the backup's own frames (block reads
# A2 nn 29 and their replies 52 nn 29) and every other frame on the line meanwhile, the polls among them.
read -r bank_bytes other_bytes polls < <(awk '
  $2 == "RX" && $7 == "A2" && $9 == "29" && !first { first = NR }
  $2 == "TX" && $7 == "52" && $9 == "29" { last = NR }
  { line[NR] = $0 }
  END {
    for (i = first; i <= last; i++) {
      n = split(line[i], f, " ")
      bytes = n - 2
      if (f[7] f[9] == "A229" || f[7] f[9] == "5229") bank += bytes
      else other += bytes
      if (f[2] == "RX" && f[7] f[9] == "A22B") polls++
    }
    print bank + 0, other + 0, polls + 0
  }' "$tmp/sim.log")
bank_wire=$(wire_s "$bank_bytes")
poll_wire=$(wire_s "$other_bytes")
backup_limit=$(calc "1.25 * ($bank_wire + $poll_wire)")
backup_ratio=$(calc "$backup / ($bank_wire + $poll_wire)")
backup_verdict=$(verdict "$backup <= $backup_limit")

# 3. Eight clients, each polling its own device (1..8) every 500 ms, on one line.
sim_on eight 1,2,3,4,5,6,7,8
daemon_on eight "$line"
traced=$(wc -l <"$tmp/eight.log")
python3 bench/daemon_clients.py "$sock" --clients 8 --period 0.5 --seconds "$duration" >"$tmp/clients.log" &
clients=$!
pids+=("$clients")
sleep 2
rss_start=$(rss_kib "$daemon")
busy_ticks0=$(cpu_ticks "$daemon")
busy_ns0=$(cpu_ns "$daemon")
sleep "$(calc "$duration / 2 - 2")"
rss_middle=$(rss_kib "$daemon")
sleep "$(calc "$duration / 2 - 1")"
rss_end=$(rss_kib "$daemon")
busy_seconds=$(calc "$duration - 3")
busy_cpu=$(percent $(($(cpu_ticks "$daemon") - busy_ticks0)) "$busy_seconds")
busy_run=$(percent_ns $(($(cpu_ns "$daemon") - busy_ns0)) "$busy_seconds")
clients_ok=met
wait "$clients" || clients_ok="not met"
cat "$tmp/clients.log"
stop "$daemon"
# Busy share: the bytes of every frame heard and sent while the clients ran, on the wire; and the
# line held from a request's first byte to its reply's last, the devices' reply delay within.
read -r busy held < <(tail -n +$((traced + 1)) "$tmp/eight.log" | awk -v byte="$(calc "10 / 9600")" '
  $2 != "RX" && $2 != "TX" { next }
  !t0 { t0 = $1 }
  { bytes = NF - 2; total += bytes; t1 = $1 + ($2 == "TX" ? bytes * byte : 0) }
  $2 == "RX" { asked = $1 - bytes * byte }
  $2 == "TX" && asked != "" { held += $1 + bytes * byte - asked; asked = "" }
  END { printf "%.1f %.1f\n", 100 * total * byte / (t1 - t0), 100 * held / (t1 - t0) }')
totals=$(grep '^total:' "$tmp/clients.log" | sed 's/^total: //')
round_trip=$(grep '^round trip:' "$tmp/clients.log" | sed 's/^round trip: //')
# Flat: no more than 16 pages (64 KiB) from the middle to the end; the start may be lower, before the
# daemon has met every kind of traffic.
memory_verdict=$(verdict "$rss_end <= $rss_middle + 64")

# 4. Idle: 3 devices, no client; the daemon's own status poll every 2 s when it has one.
sim_on idle 1,2,3
poll_note=
if "$build/app/audiodspd" --help 2>&1 | grep -q -- '--poll'; then
  daemon_on idle "$line" --ids 1,2,3 --poll 2
else
  daemon_on idle "$line"
  poll_note="poll not yet built"
fi
sleep 5  # the daemon's start-up search
before=$(grep -c 'RX A5 A5 A5 0[0-2] A2 00 2B' "$tmp/idle.log" || true)
ticks0=$(cpu_ticks "$daemon")
ns0=$(cpu_ns "$daemon")
sleep "$idle"
idle_ticks=$(($(cpu_ticks "$daemon") - ticks0))
idle_ns=$(($(cpu_ns "$daemon") - ns0))
idle_polls=$(($(grep -c 'RX A5 A5 A5 0[0-2] A2 00 2B' "$tmp/idle.log" || true) - before))
idle_rss=$(rss_kib "$daemon")
stop "$daemon"
idle_cpu=$(percent "$idle_ticks" "$idle")
idle_run=$(percent_ns "$idle_ns" "$idle")
idle_verdict=$(verdict "$idle_cpu < 0.5 && $idle_run < 0.5")
[ -n "$poll_note" ] && idle_verdict+=" ($poll_note)"

echo
echo "| figure | target | measured | |"
echo "|---|---|---|---|"
echo "| Enter in a band field to the frame's first byte at the devices, ${repeat} edits, window on the pty | | ${latency[pty]} | |"
echo "| the same, window through audiodspd | median within 5 ms of the pty's | ${latency[daemon]} | ${edit_verdict} |"
echo "| of that, the window's write to the devices: pty / through audiodspd | | ${transit[pty]} / ${transit[daemon]} | |"
printf '| bank backup (audiodspctl, 20 groups) through audiodspd, the window polling the same line | under 1.25 x (%.2f s of the bank + %.2f s of the other frames meanwhile, %d polls, on the wire) = %.2f s | %.2f s (%.3f x) | %s |\n' \
  "$bank_wire" "$poll_wire" "$polls" "$backup_limit" "$backup" "$backup_ratio" "$backup_verdict"
echo "| the window's keep-alive polls written meanwhile (its trace) | one per 500 ms | ${written} | |"
echo "| 8 clients polling their own device every 500 ms, ${duration} s | every reply to its requester: none timed out, misrouted, damaged or late | ${totals} | ${clients_ok} |"
echo "| their poll written to its reply read | | ${round_trip} | |"
echo "| the line's busy share: bytes on the wire; held from request to reply | ~53 % | ${busy} %; ${held} % | |"
echo "| audiodspd VmRSS with the 8 clients: start / middle / end | flat | ${rss_start} / ${rss_middle} / ${rss_end} KiB | ${memory_verdict} |"
echo "| audiodspd's CPU of one core meanwhile (utime + stime; run time) | | ${busy_cpu} % (run time ${busy_run} %) | |"
echo "| audiodspd with 3 devices, no client, ${idle} s: CPU of one core (utime + stime; run time) | under 0.5 % | ${idle_cpu} % (run time ${idle_run} %) | ${idle_verdict} |"
echo "| status polls heard by the devices in that time; VmRSS at its end | $((3 * idle / 2)) (3 devices every 2 s) | ${idle_polls}; ${idle_rss} KiB | |"
echo
echo "load after the latency runs: ${load_latency}; after: $(cut -d' ' -f1-3 /proc/loadavg)"
