#!/usr/bin/env bash
# Measures how much later a set published on MQTT reaches the line than the same set through the HTTP
# API: mosquitto on 127.0.0.1 (its files in a temporary folder), audiodsp-sim with device 1 on a pty
# (9600 baud) tracing every frame, audiodspd with --http and --mqtt on it; bench/mqtt_latency.py sends
# ROUNDS sets each way in turns and prints, for each way, p50 / p99 / max from the set sent to the first
# byte of its block write on the line, and the difference of the medians (target: within 20 ms).
# Not run by CI.
#   bench/measure_mqtt.sh [--rounds N]   default 40
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=40
[ "${1:-}" = --rounds ] && rounds=$2
scripts/deps python3-paho-mqtt
python=/usr/bin/python3
cmake --build "$build" -j2 --target audiodspd audiodsp-sim >/dev/null

source bench/bench_lib.sh
free_port() { $python -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
echo "machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

mqtt_port=$(free_port)
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nuser %s\n' "$mqtt_port" "$(id -un)" \
  >"$tmp/mosquitto.conf"
mosquitto -c "$tmp/mosquitto.conf" 2>"$tmp/mosquitto.log" &
pids+=($!)
start_stamped_sim
make_token
http_port=$(free_port)
"$build/app/audiodspd" --runtime-dir "$tmp/run" --ids 1 --http "127.0.0.1:$http_port" --token-file "$tmp/token" \
  --mqtt "mqtt://127.0.0.1:$mqtt_port" --name bench "$line" 2>"$tmp/daemon.log" &
pids+=($!)
api() { curl -s --max-time 10 -H "Authorization: Bearer $token" "http://127.0.0.1:$http_port/api/v1/$1"; }
wait_for 10 api lines >/dev/null || { echo "audiodspd's API did not answer" >&2; cat "$tmp/daemon.log" >&2; exit 1; }
name=$(api lines | $python -c 'import json, sys; print(json.load(sys.stdin)[0]["name"])')
topic=audiodsp/bench/$(tr '/+#' '___' <<<"$name")/1
ready() { mosquitto_sub -h 127.0.0.1 -p "$mqtt_port" -t "$topic/state" -C 1 -W 2 >/dev/null 2>&1; }
wait_for 30 ready || { echo "no state on $topic" >&2; cat "$tmp/daemon.log" >&2; exit 1; }
echo "line $name ($line); broker 127.0.0.1:$mqtt_port; API 127.0.0.1:$http_port"
(cd bench && $python mqtt_latency.py "127.0.0.1:$mqtt_port" "$topic" "127.0.0.1:$http_port" "$token" "$name" 1 \
  "$tmp/sim.log" --rounds "$rounds") | tee "$tmp/latency.log"
difference=$(sed -n 's/^median difference (mqtt - http): \(-\{0,1\}[0-9.]*\) ms/\1/p' "$tmp/latency.log")
if awk "BEGIN { exit !(${difference:-1e9} <= 20) }"; then verdict=met; else verdict="not met"; fi
echo "MQTT within 20 ms of the HTTP API (median): $verdict"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
