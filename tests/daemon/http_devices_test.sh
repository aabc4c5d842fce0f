#!/usr/bin/env bash
# audiodspd's device routes against the real daemon and audiodsp-sim on a pseudo-terminal: values read
# and set (the frames on the wire those of audiodspctl's set, which are the window's), presets, backups
# byte for byte as audiodspctl saves them, restores, every error status, and the events a change made
# through the line's socket (as the window makes it) brings to a subscriber.
#   http_devices_test.sh AUDIODSPD AUDIODSP_SIM AUDIODSPCTL
set -uo pipefail
daemon=$1
sim=$2
ctl=$3
source "$(dirname "$0")/daemon_test_lib.sh"
events=$(dirname "$0")/api_events.py

start_sim --ids 1,2
start_daemon --poll 0.5
api=$run/api
waitfor test -S "$api" || fail "no API socket"
base=http://localhost/api/v1
# call METHOD PATH [CURL-ARGS...]: the status; the body in $dir/body.
call() {
  local method=$1 path=$2
  shift 2
  curl -s -o "$dir/body" -w '%{http_code}' --max-time 60 --unix-socket "$api" -X "$method" "$@" "$base$path"
}
body() { cat "$dir/body"; }
# field EXPRESSION: a Python expression over the body's JSON `d`, printed.
field() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print($1)" "$dir/body"; }
# The writes (frames of another type than a read's A2) the device was sent since the trace had `mark`
# lines.
mark() { wc -l < "$dir/sim.out"; }
writes_since() { tail -n +$(($1 + 1)) "$dir/sim.out" | awk '$2 == "RX" && $7 != "A2" { $1 = ""; print }'; }

waitfor grep -q "ID 2 answers" "$dir/daemon.log" || fail "the daemon's search did not find ID 2"
code=$(call GET /lines)
line=$(field 'd[0]["name"]')
dev=/devices/$line/1

# The devices, their status, and a device's values as audiodspctl get --json shows them.
statuses_known() { call GET /devices > /dev/null && [ "$(field '[x["temperature_c"] for x in d]')" = "[32, 32]" ]; }
waitfor statuses_known || fail "the statuses did not come: $(body)"
code=$(call GET /devices)
[ "$code" = 200 ] || fail "GET /devices: $code"
[ "$(field '[(x["line"], x["id"], x["online"], x["temperature"], x["temperature_c"], x["attenuation_db"]) for x in d]')" = \
  "[('$line', 1, True, '32 °C', 32, 0), ('$line', 2, True, '32 °C', 32, 0)]" ] || fail "GET /devices: $(body)"
field 'd[0]["last_seen"]' | grep -qE '^20[0-9]{2}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$' ||
  fail "last_seen: $(body)"
"$ctl" -p "$sock" -d 1 get --json > "$dir/ctl-get.json" || fail "audiodspctl get"
code=$(call GET "$dev")
[ "$code" = 200 ] || fail "GET $dev: $code $(body)"
python3 - "$dir/body" "$dir/ctl-get.json" "$line" <<'PY' || fail "GET $dev differs from audiodspctl get: $(body)"
import json, sys
api, ctl = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))
sys.exit(0 if api == {"line": sys.argv[3], "id": 1, "values": ctl["values"]} else 1)
PY

code=$(call GET "/devices/$line/2")
[ "$code" = 200 ] || fail "GET device 2: $code $(body)"
/usr/bin/python3 "$events" unix "$api" 100 > "$dir/events" 2>&1 &
waitfor grep -q '"type":"snapshot"' "$dir/events" || fail "no snapshot"
[ "$(head -1 "$dir/events" | python3 -c 'import json,sys; d=json.load(sys.stdin); print([(x["id"], x["values"]["high.gain"]) for x in d["devices"]])')" = \
  "[(1, 0.0), (2, 0.0)]" ] || fail "the snapshot's devices: $(head -c 300 "$dir/events")"

# PATCH: snapped as audiodspctl snaps, written as it writes, answered with the values read back.
from=$(mark)
code=$(call PATCH "$dev" -d '{"high.gain": -3.04, "high.mute": true, "main.volume.mute": true}')
[ "$code" = 200 ] || fail "PATCH: $code $(body)"
[ "$(field '[d["values"][k] for k in ("high.gain", "high.mute", "main.volume", "main.volume.mute")]')" = \
  "[-3.0, True, None, True]" ] || fail "PATCH's answer: $(body)"
writes_since "$from" > "$dir/api-frames"
[ "$(wc -l < "$dir/api-frames")" = 2 ] || fail "PATCH wrote: $(cat "$dir/api-frames")"
waitfor grep -qF '"type":"values","values":{"high.gain":-3.0,"high.mute":true}' "$dir/events" ||
  fail "no values event for the PATCH: $(tail -3 "$dir/events")"
"$ctl" -p "$sock" -d 1 set high.gain=0 high.mute=false main.volume=0 > /dev/null || fail "audiodspctl reset"
# A change made through the line's socket, as the window makes it, reaches the subscribers.
waitfor grep -qF '"type":"values","values":{"high.gain":0.0,"high.mute":false}' "$dir/events" ||
  fail "no values event for audiodspctl's change: $(tail -3 "$dir/events")"
from=$(mark)
"$ctl" -p "$sock" -d 1 set high.gain=-3.04 high.mute=true main.volume=mute > /dev/null || fail "audiodspctl set"
writes_since "$from" > "$dir/ctl-frames"
cmp -s "$dir/api-frames" "$dir/ctl-frames" || fail "PATCH's frames $(cat "$dir/api-frames") are not audiodspctl's $(cat "$dir/ctl-frames")"

# Errors answered before anything is written.
from=$(mark)
big=$(python3 -c 'print("{\"high.gain\": 1, \"x\": \"" + "a" * 70000 + "\"}")')
while IFS='|' read -r method path data want says; do
  code=$(call "$method" "$path" -d "$data")
  [ "$code" = "$want" ] || fail "$method $path $data: $code, not $want: $(body)"
  body | grep -qF -- "$says" || fail "$method $path $data: $(body), not: $says"
done <<LIST
PATCH|$dev|{"high.gan": 1}|400|{"error":"high.gan: no such key;
PATCH|$dev|{"main.gain": 1}|400|"key":"main.gain"
PATCH|$dev|{"high.gain": "loud"}|400|high.gain: cannot read \"loud\"
PATCH|$dev|{"high.gain": [1]}|400|high.gain: a number, a text or true/false
PATCH|$dev|[1, 2]|400|the body must be a JSON object
PATCH|$dev|{"high.gain": 1,|400|the body must be a JSON object
PATCH|$dev|{}|400|no values to set
PATCH|$dev|{"high.gain": 1, "low.gain": 99}|422|{"error":"low.gain: 99 dB is out of range (-20 .. 0 dB)","key":"low.gain","max":0.0,"min":-20.0,"unit":"dB"}
PATCH|$dev|{"main.volume.mute": false}|400|false needs a main.volume to go to
PATCH|/devices/$line/0|{"high.gain": 1}|404|no such resource
PATCH|/devices/$line/256|{"high.gain": 1}|404|no such resource
GET|/devices/$line/9||404|no device 9 is known on $line; ?refresh=1 asks it
GET|/devices/COM99/1||404|no line COM99
DELETE|$dev||405|only GET and PATCH
POST|$dev/presets/9/recall||404|no preset 9: presets are 1..8
GET|$dev/presets/1/recall||405|only POST
PUT|$dev/presets/1|{"title": "x"}|400|the body must be {\"name\": \"...\"}
PUT|$dev/presets/1|{"name": "a\u0001b"}|422|control characters are not allowed
PUT|$dev/restore/group|0123|422|the group file: File damaged. Line 1 has 4 characters, not 664.
PUT|$dev/restore/bank|0123|422|the bank file: File damaged. It has 1 lines, not 20.
PATCH|$dev|$big|413|
LIST
[ -z "$(writes_since "$from")" ] || fail "refused requests wrote: $(writes_since "$from")"
code=$(call PATCH "$dev?clamp=1" -d '{"low.gain": 99}')
[ "$code" = 200 ] || fail "PATCH ?clamp=1: $code $(body)"
[ "$(field 'd["values"]["low.gain"], d["warnings"]')" = "0.0 ['low.gain: 99 dB is out of range (-20 .. 0 dB), set to 0 dB']" ] ||
  fail "PATCH ?clamp=1: $(body)"

# Presets: stored under a name, listed, recalled.
code=$(call PUT "$dev/presets/3" -d '{"name": "Evening"}')
[ "$code" = 200 ] || fail "PUT preset 3: $code $(body)"
[ "$(field 'd[2]')" = "{'name': 'Evening', 'slot': 3}" ] || fail "the presets after a store: $(body)"
code=$(call GET "$dev/presets?refresh=1")
[ "$(field 'len(d), d[2]["name"]')" = "8 Evening" ] || fail "GET presets: $code $(body)"
"$ctl" -p "$sock" -d 1 set high.gain=-7 low.gain=-7 > /dev/null || fail "audiodspctl set before the recall"
code=$(call POST "$dev/presets/3/recall")
[ "$code" = 200 ] || fail "recall: $code $(body)"
[ "$(field 'd["values"]["high.gain"], d["values"]["low.gain"]')" = "-3.0 0.0" ] || fail "the recalled group: $(body)"
waitfor test "$(call GET /devices > /dev/null && field 'd[0]["last_preset"]')" = 3 || fail "last_preset after the recall: $(body)"

# Backups as audiodspctl saves them, byte for byte; restores of them.
call GET "$dev/backup/group" > /dev/null
cp "$dir/body" "$dir/api-group"
"$ctl" -p "$sock" -d 1 backup group "$dir/ctl-group" > /dev/null || fail "audiodspctl backup group"
cmp "$dir/api-group" "$dir/ctl-group" || fail "the group backup differs from audiodspctl's"
code=$(call GET "$dev/backup/bank")
[ "$code" = 200 ] || fail "GET backup/bank: $code"
cp "$dir/body" "$dir/api-bank"
"$ctl" -p "$sock" -d 1 backup bank "$dir/ctl-bank" > /dev/null || fail "audiodspctl backup bank"
cmp "$dir/api-bank" "$dir/ctl-bank" || fail "the bank backup differs from audiodspctl's"
"$ctl" -p "$sock" -d 1 set high.gain=-9 > /dev/null
code=$(call PUT "$dev/restore/group" --data-binary "@$dir/api-group")
[ "$code" = 200 ] || fail "restore group: $code $(body)"
[ "$(field 'd["values"]["high.gain"]')" = "-3.0" ] || fail "the restored group: $(body)"
# A bank restore runs alone on its device: other operations on it are refused at once, not queued.
curl -s -o "$dir/bank-body" -w '%{http_code}' --max-time 90 --unix-socket "$api" -X PUT --data-binary "@$dir/api-bank" \
  "$base$dev/restore/bank" > "$dir/bank-code" &
bankpid=$!
sleep 1
code=$(call PATCH "$dev" -d '{"high.gain": 1}')
[ "$code" = 409 ] || fail "PATCH during a bank restore: $code $(body)"
body | grep -qF "is busy restoring a bank" || fail "409: $(body)"
code=$(call GET "/devices/$line/2?refresh=1")
[ "$code" = 200 ] || fail "another device during the bank restore: $code"
wait $bankpid
[ "$(cat "$dir/bank-code")" = 200 ] || fail "restore bank: $(cat "$dir/bank-code") $(cat "$dir/bank-body")"

# Status changes and a device that goes silent, as events; a silent device is 504.
echo "temp 3400 2" >&3
waitfor grep -qE '"id":2,.*"temperature":"30 °C".*"type":"status"' "$dir/events" || fail "no status event: $(tail -2 "$dir/events")"
echo "silent 2" >&3
code=$(call PATCH "/devices/$line/2" -d '{"high.gain": 1}')
[ "$code" = 504 ] || fail "PATCH to a silent device: $code $(body)"
body | grep -qF "the device did not answer" || fail "504: $(body)"
waitfor grep -qF '"id":2,"line":"'"$line"'","online":false,"type":"device"' "$dir/events" || fail "no offline event"

# A line that is gone: 503.
echo close >&3
waitfor grep -qF '"open":false,"type":"line"' "$dir/events" || fail "no line event"
code=$(call PATCH "$dev" -d '{"high.gain": 1}')
[ "$code" = 503 ] || fail "PATCH on a lost line: $code $(body)"

finish "audiodspd device API"
