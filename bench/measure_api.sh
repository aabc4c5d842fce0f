#!/usr/bin/env bash
# Measures audiodspd's HTTP and WebSocket API over TCP (--http 127.0.0.1:PORT --token-file), the daemon
# owning an audiodsp-sim pty (9600 baud) with device 1, and prints the figures against their targets:
#   1. GET /api/v1/devices/{line}/1, answered from the daemon's state, by 50 clients at once, each on a
#      kept-alive connection of its own with the bearer token, asking again as soon as it has its answer
#      (bench/api_clients.py get: 5 processes of threads, raw HTTP/1.1): requests done, p50 / p99 / max
#      from a request's first byte written to its answer's last byte read; then the same clients each
#      asking every 100 ms;
#   2. 200 WebSocket subscribers of /api/v1/events (each shows the token first), while one more client
#      PATCHes {"high.gain": X} ROUNDS times, X alternating and new every round (api_clients.py events):
#      for each change and subscriber, the time from the PATCH's answer to the subscriber's `values`
#      message with the new value (negative when the event came first); p50 / p99 / max and how many of
#      200 x ROUNDS arrived; and the same events from the block write that carried the change onto the
#      line (its first byte, from the simulator's trace): the device answers no block write, and the
#      daemon publishes the value as it sends the write on, before its read-back and answer;
#   3. with MINUTES above 0: both loads at once for that long, the daemon's VmRSS (/proc/PID/status)
#      every 30 s: first / last / max; with --pace P the GET clients of that load each ask every P
#      seconds instead of at once (gentler on a machine shared with others).
# The clients run on the same machine as the daemon and take CPU from it; the load before and after is
# printed. Not run by CI.
#   bench/measure_api.sh [--seconds S] [--rounds N] [--minutes M] [--pace P]   defaults 10, 20, 1, 0;
#   the figure for memory flat over 10 minutes is --minutes 10.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
seconds=10
rounds=20
minutes=1
pace=0
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    --pace) pace=$2; shift 2 ;;
    *) echo "usage: $0 [--seconds S] [--rounds N] [--minutes M] [--pace P]" >&2; exit 2 ;;
  esac
done
scripts/deps  # curl and python3-websocket among them
python=/usr/bin/python3  # Debian's, with its python3-websocket
clients="$python bench/api_clients.py"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j2 --target audiodspd audiodsp-sim >/dev/null

source bench/bench_lib.sh
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
verdict() { if awk "BEGIN { exit !($1) }"; then echo met; else echo "not met"; fi; }
field() { sed -n "s/.*$1 \(-\{0,1\}[0-9.]*\).*/\1/p" <<<"$2" | head -n1; }  # field NAME TEXT: the number after NAME

echo "machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# The simulator with device 1 on a pty, its trace stamped with the clock the clients use; audiodspd on
# it with its API on a free TCP port.
start_stamped_sim
make_token
port=$($python -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/app/audiodspd" --runtime-dir "$tmp/run" --ids 1 --http "127.0.0.1:$port" --token-file "$tmp/token" \
  "$line" 2>"$tmp/daemon.log" &
daemon=$!
pids+=("$daemon")
api() { curl -s --max-time 10 -H "Authorization: Bearer $token" "http://127.0.0.1:$port/api/v1/$1"; }
wait_for 10 api lines >/dev/null || { echo "audiodspd's API did not answer:" >&2; cat "$tmp/daemon.log" >&2; exit 1; }
name=$(api lines | $python -c 'import json, sys; print(json.load(sys.stdin)[0]["name"])')
name_url=$($python -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$name")
device=devices/$name_url/1
# Device 1 found and read by the daemon's start-up search, so that it answers from its state.
device_ready() { [ "$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" \
  "http://127.0.0.1:$port/api/v1/$device")" = 200 ]; }
if wait_for 30 device_ready; then
  device_note=
else
  device_note=" (GET $device: not 200; the device routes missing?)"
  echo "GET /api/v1/$device: $(api "$device")" >&2
fi
echo "line $name ($line), API on 127.0.0.1:$port$device_note"

# 1. GET under 50 clients.
$clients get "127.0.0.1:$port" "$token" "/api/v1/$device" --clients 50 --seconds "$seconds" | tee "$tmp/get.log"
get_latency=$(grep '^latency:' "$tmp/get.log" | sed 's/^latency: //')
get_requests=$(grep '^requests:' "$tmp/get.log" | sed 's/^requests: //')
get_p99=$(field p99 "$get_latency")
get_ok=$(sed -n 's/.*200: \([0-9]*\).*/\1/p' "$tmp/get.log" | head -n1)
get_verdict=$(verdict "${get_p99:-1e9} < 5 && ${get_ok:-0} > 0")
# The same 50 clients at a control system's pace, each asking every 100 ms (500 requests a second).
$clients get "127.0.0.1:$port" "$token" "/api/v1/$device" --clients 50 --seconds "$seconds" --period 0.1 |
  tee "$tmp/paced.log"
paced_latency=$(grep '^latency:' "$tmp/paced.log" | sed 's/^latency: //')
paced_requests=$(grep '^requests:' "$tmp/paced.log" | sed 's/^requests: //')
load_get=$(cut -d' ' -f1-3 /proc/loadavg)

# 2. One change to 200 subscribers, ROUNDS times.
$clients events "127.0.0.1:$port" "$token" "$name" 1 --subscribers 200 --rounds "$rounds" \
  --trace "$tmp/sim.log" | tee "$tmp/events.log"
events_delay=$(grep '^answer to event:' "$tmp/events.log" | sed 's/^answer to event: //')
events_write=$(grep '^write to event:' "$tmp/events.log" | sed 's/^write to event: //')
events_arrived=$(grep '^arrived:' "$tmp/events.log" | sed 's/^arrived: //')
arrived=${events_arrived%% of *}
events_max=$(field max "$events_delay")
events_verdict=$(verdict "$arrived == 200 * $rounds && ${events_max:-1e9} <= 100")
load_events=$(cut -d' ' -f1-3 /proc/loadavg)

# 3. Both loads for MINUTES, the daemon's memory every 30 s.
memory_row=
if awk "BEGIN { exit !($minutes > 0) }"; then
  long=$(awk "BEGIN { print $minutes * 60 }")
  $clients get "127.0.0.1:$port" "$token" "/api/v1/$device" --clients 50 --seconds "$long" --period "$pace" \
    >"$tmp/long-get.log" &
  long_get=$!
  pids+=("$long_get")
  $clients events "127.0.0.1:$port" "$token" "$name" 1 --subscribers 200 --seconds "$long" \
    --trace "$tmp/sim.log" >"$tmp/long-events.log" &
  long_events=$!
  pids+=("$long_events")
  samples=()
  sleep 5  # every client connected and asking
  start=$SECONDS
  while :; do
    samples+=("$(rss_kib "$daemon")")
    [ $((SECONDS - start + 35)) -gt "${long%.*}" ] && break
    sleep 30
  done
  wait "$long_get" || true
  wait "$long_events" || true
  samples+=("$(rss_kib "$daemon")")
  echo "VmRSS every 30 s (KiB): ${samples[*]}"
  cat "$tmp/long-get.log" "$tmp/long-events.log"
  first=${samples[0]}
  last=${samples[-1]}
  max=$(printf '%s\n' "${samples[@]}" | sort -n | tail -n1)
  middle=${samples[$((${#samples[@]} / 2))]}
  # Flat: no more than 16 pages (64 KiB) from the middle to the end, as in measure_daemon.sh.
  how="at once"
  [ "$pace" != 0 ] && how="each every $pace s"
  memory_row="| audiodspd VmRSS under both loads (GETs ${how}), ${minutes} min, every 30 s: first / last / max | flat | ${first} / ${last} / ${max} KiB | $(verdict "$last <= $middle + 64") |"
  long_latency=$(grep '^latency:' "$tmp/long-get.log" | sed 's/^latency: //')
  long_delay=$(grep '^answer to event:' "$tmp/long-events.log" | sed 's/^answer to event: //')
  long_write=$(grep '^write to event:' "$tmp/long-events.log" | sed 's/^write to event: //')
  long_arrived=$(grep '^arrived:' "$tmp/long-events.log" | sed 's/^arrived: //')
fi

echo
echo "| figure | target | measured | |"
echo "|---|---|---|---|"
echo "| GET /api/v1/devices/{line}/1 from the state, 50 clients on kept-alive connections, ${seconds} s | p99 under 5 ms | ${get_latency}; ${get_requests} | ${get_verdict} |"
echo "| the same, each client asking every 100 ms | | ${paced_latency}; ${paced_requests} | |"
echo "| a PATCH of high.gain: its answer (read by its client) to the \`values\` event at each of 200 subscribers, ${rounds} changes | every one within 100 ms | ${events_delay}; arrived ${events_arrived} | ${events_verdict} |"
echo "| the same events from the block write that carried the change onto the line (its first byte) | | ${events_write} | |"
if [ -n "$memory_row" ]; then
  echo "$memory_row"
  echo "| meanwhile: GET latency; PATCH answer to event; write to event | | ${long_latency}; ${long_delay}; ${long_write}; arrived ${long_arrived} | |"
fi
echo
echo "load after the GETs: ${load_get}; after the events: ${load_events}; at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
