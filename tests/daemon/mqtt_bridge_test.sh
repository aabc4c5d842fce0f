#!/usr/bin/env bash
# audiodspd on a real mosquitto broker: two daemons (one started before the broker), each on its own audiodsp-sim on a pseudo-terminal,
# publish their devices; a set published to one device is written as audiodspctl's set writes it (the
# window's frames) and comes back in its state; refused commands are answered on result and write
# nothing; a repeated command id is answered again and written once; results go to the response topic
# with the correlation data; a daemon killed shows offline through its last will; a broker restarted
# gets everything published again while the daemon kept serving its API.
#   mqtt_bridge_test.sh AUDIODSPD AUDIODSP_SIM AUDIODSPCTL
set -uo pipefail
daemon=$1
sim=$2
ctl=$3
source "$(dirname "$0")/daemon_test_lib.sh"
source "$(dirname "$0")/mqtt_test_lib.sh"
results() { grep -cF "/result " "$dir/sub.out"; }
more_results() { [ "$(results)" -gt "$1" ]; }
# seen N TEXT: the subscriber has had TEXT N times.
seen() { [ "$(grep -cF "$2" "$dir/sub.out")" = "$1" ]; }
# state_has FILE TEXT: the last state of rack-a's device 1 in FILE holds TEXT.
state_has() { last_on "$1" "$a/1/state" | grep -qF "$2"; }

# Options that cannot be used stop the daemon before it opens a line.
printf 'secret\n' > "$dir/password"
chmod 644 "$dir/password"
while IFS='|' read -r options says; do
  read -ra words <<< "$options"
  "$daemon" --runtime-dir "$dir/run0" "${words[@]}" "$dir/nothing" > /dev/null 2> "$dir/refused" &&
    fail "$options was taken"
  grep -qxF "audiodspd: $says" "$dir/refused" || fail "$options: $(cat "$dir/refused"), not: $says"
done <<LIST
--mqtt foo://host|--mqtt foo://host: mqtt://HOST[:PORT] or mqtts://HOST[:PORT]
--mqtt mqtt://|--mqtt mqtt://: no host
--mqtt mqtt://host:0|--mqtt mqtt://host:0: a port is 1..65535
--mqtt mqtts://[::1|--mqtt mqtts://[::1: no ] after the address
--mqtt mqtt://host --mqtt-ca /etc/hostname|--mqtt-ca needs an mqtts:// broker
--mqtt mqtts://host --mqtt-ca $dir/none.pem|--mqtt-ca $dir/none.pem: cannot read it
--mqtt mqtt://host --mqtt-password-file $dir/password|--mqtt-password-file needs --mqtt-user
--mqtt mqtt://host --mqtt-user u --mqtt-password-file $dir/password|the password file $dir/password may be read by others; make it readable by its owner only (chmod 600)
--mqtt mqtt://host --mqtt-prefix a/+/b|--mqtt-prefix a/+/b: topic levels without +, # or a slash at either end
--mqtt mqtt://host --mqtt-forget 0|--mqtt-forget: 1 .. 604800 seconds
LIST

# rack-a starts before the broker is there, and joins it when it comes.
start_sim --ids 1,2
start_daemon --poll 0.5 --mqtt "mqtt://127.0.0.1:$port" --name rack-a
waitfor grep -qF "ID 2 answers" "$dir/daemon.log" || fail "rack-a's search did not find ID 2"
start_broker
subscribe "$dir/sub.out" 'audiodsp/#'
subscribe "$dir/ha.out" 'homeassistant/#'
# The second rack: its own simulator and daemon.
mkfifo "$dir/simin2"
"$sim" --trace --link "$dir/line2" --ids 1 < "$dir/simin2" > "$dir/sim2.out" 2>&1 &
others="$others $!"
exec 4> "$dir/simin2"
waitfor test -e "$dir/line2" || fail "the second simulator made no line"
"$daemon" --runtime-dir "$dir/run2" --poll 0.5 --mqtt "mqtt://127.0.0.1:$port" --name rack-b "$dir/line2" \
  2> "$dir/daemon2.log" &
daemon2=$!
others="$others $daemon2"

# Both daemons' devices, each under its own name and line (as the API names it, one topic level).
line_level() {
  waitfor test -S "$1" || fail "no API socket $1"
  curl -s --max-time 10 --unix-socket "$1" http://localhost/api/v1/lines |
    python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["name"].translate(str.maketrans("/+#", "___")))'
}
line1=$(line_level "$run/api")
line2=$(line_level "$dir/run2/api")
a=audiodsp/rack-a/$line1
b=audiodsp/rack-b/$line2
# rack-a tries again after a pause that grows, so it may take a while.
waitlong grep -qxF "audiodsp/rack-a/availability online" "$dir/sub.out" || fail "rack-a did not join the broker"
for topic in audiodsp/rack-a/availability audiodsp/rack-b/availability "$a/1/availability" "$a/2/availability" \
  "$b/1/availability"; do
  waitfor grep -qxF "$topic online" "$dir/sub.out" || fail "no $topic online: $(cat "$dir/sub.out")"
done
waitfor grep -qF "$a/1/state {" "$dir/sub.out" || fail "no state of rack-a's device 1"
# Home Assistant's configs of both racks' devices (their content: mqtt_discovery_test.sh).
for node in "audiodsp_rack-a_${line1}_1" "audiodsp_rack-a_${line1}_2" "audiodsp_rack-b_${line2}_1"; do
  waitfor grep -qF "homeassistant/sensor/$node/temperature/config {" "$dir/ha.out" || fail "no discovery of $node"
done
waitfor grep -qF "$b/1/status {" "$dir/sub.out" || fail "no status of rack-b's device 1"
"$ctl" -p "$sock" -d 1 get --json > "$dir/ctl-get.json" || fail "audiodspctl get"
python3 - "$(last_on "$dir/sub.out" "$a/1/state")" "$(last_on "$dir/sub.out" "$b/1/status")" "$dir/ctl-get.json" <<'PY' ||
import json, sys
state, status, ctl = json.loads(sys.argv[1]), json.loads(sys.argv[2]), json.load(open(sys.argv[3]))
assert state == ctl["values"], (state, ctl["values"])
assert (status["temperature"], status["temperature_c"], status["attenuation_db"]) == ("32 °C", 32, 0), status
PY
  fail "state or status: $(last_on "$dir/sub.out" "$a/1/state") $(last_on "$dir/sub.out" "$b/1/status")"

# A set: the frames audiodspctl's set writes, the new values in the state and in the result.
# Replies as "topic|correlation data|payload"; subscribed once a probe comes through.
mosquitto_sub -V mqttv5 -h 127.0.0.1 -p "$port" -t 'reply/#' -F '%t|%D|%p' > "$dir/replies.out" 2>&1 &
others="$others $!"
probed() { pub reply/probe ready && grep -qxF 'reply/probe||ready' "$dir/replies.out"; }
waitfor probed || fail "the reply subscriber did not subscribe"
from=$(mark)
pub "$a/1/set" '{"id": "s1", "high.gain": -3.04, "high.mute": true, "main.volume.mute": true}' \
  -D publish response-topic reply/s1 -D publish correlation-data corr-s1
waitfor grep -qF "$a/1/result {\"id\":\"s1\",\"ok\":true" "$dir/sub.out" || fail "no result for s1: $(grep result "$dir/sub.out")"
python3 - "$(last_on "$dir/sub.out" "$a/1/result")" <<'PY' || fail "s1's result: $(last_on "$dir/sub.out" "$a/1/result")"
import json, sys
v = json.loads(sys.argv[1])["values"]
sys.exit(0 if [v[k] for k in ("high.gain", "high.mute", "main.volume", "main.volume.mute")] == [-3.0, True, None, True] else 1)
PY
waitfor state_has "$dir/sub.out" '"high.gain":-3.0,' && state_has "$dir/sub.out" '"high.mute":true,' ||
  fail "the state after the set: $(last_on "$dir/sub.out" "$a/1/state")"
waitfor grep -qF 'reply/s1|corr-s1|{"id":"s1","ok":true' "$dir/replies.out" || fail "no reply on the response topic: $(cat "$dir/replies.out")"
writes_since "$from" > "$dir/mqtt-frames"
[ "$(wc -l < "$dir/mqtt-frames")" = 2 ] || fail "the set wrote: $(cat "$dir/mqtt-frames")"
"$ctl" -p "$sock" -d 1 set high.gain=0 high.mute=false main.volume=0 > /dev/null || fail "audiodspctl reset"
from=$(mark)
"$ctl" -p "$sock" -d 1 set high.gain=-3.04 high.mute=true main.volume=mute > /dev/null || fail "audiodspctl set"
writes_since "$from" > "$dir/ctl-frames"
cmp -s "$dir/mqtt-frames" "$dir/ctl-frames" ||
  fail "the published set's frames $(cat "$dir/mqtt-frames") are not audiodspctl's $(cat "$dir/ctl-frames")"
# A command to another device, answered on its own response topic with its own correlation data.
pub "$a/2/set" '{"id": "c1", "low.gain": -2}' -D publish response-topic reply/c1 -D publish correlation-data corr-c1
waitfor grep -qF 'reply/c1|corr-c1|{"id":"c1","ok":true' "$dir/replies.out" || fail "the correlated reply: $(cat "$dir/replies.out")"

# Refused commands: an error on result, nothing written.
from=$(mark)
while IFS='|' read -r topic message says; do
  before=$(results)
  pub "$topic" "$message"
  waitfor more_results "$before" || { fail "no result for $topic $message"; continue; }
  got=$(grep -F "/result " "$dir/sub.out" | tail -1)
  grep -qF '"ok":false' <<< "$got" || fail "$topic $message: not refused: $got"
  grep -qF -- "$says" <<< "$got" || fail "$topic $message: $got, not: $says"
done <<LIST
$a/1/set|{"high.gain": 1,|"error":"the message must be a JSON object","id":null
$a/1/set|[1, 2]|the message must be a JSON object
$a/1/set|{"id": "e1", "high.gan": 1}|"error":"high.gan: no such key
$a/1/set|{"id": "e2", "main.gain": 1}|"key":"main.gain"
$a/1/set|{"id": "e3", "high.gain": "loud"}|high.gain: cannot read \"loud\"
$a/1/set|{"id": "e4", "high.gain": 1, "low.gain": 99}|{"error":"low.gain: 99 dB is out of range (-20 .. 0 dB)","id":"e4","key":"low.gain","max":0.0,"min":-20.0,"ok":false,"unit":"dB"}
$a/1/set|{"id": "e5"}|no values to set
$a/0/set|{"id": "e7", "high.gain": 1}|no device 0: IDs are 1..255
audiodsp/rack-a/COM99/1/set|{"id": "e8", "high.gain": 1}|no line COM99 on rack-a
$a/1/preset/recall|{"id": "e9", "preset": 9}|the message must be {\"preset\": N} with N 1..8
$a/1/preset/store|{"id": "e10", "preset": 2}|the message must be {\"preset\": N, \"name\": \"...\"} with N 1..8
$a/1/preset/store|{"id": "e11", "preset": 2, "name": "a\u0001b"}|control characters are not allowed
LIST
[ -z "$(writes_since "$from")" ] || fail "refused commands wrote: $(writes_since "$from")"

# Presets: stored, recalled, the recalled values in the result.
pub "$a/1/preset/store" '{"id": "p1", "preset": 3, "name": "Evening"}'
waitfor grep -qF "$a/1/result {\"id\":\"p1\",\"ok\":true" "$dir/sub.out" || fail "no result for the store: $(last_on "$dir/sub.out" "$a/1/result")"
"$ctl" -p "$sock" -d 1 set high.gain=-7 > /dev/null || fail "audiodspctl set before the recall"
pub "$a/1/preset/recall" '{"id": "p2", "preset": 3}'
waitfor grep -qF "$a/1/result {\"id\":\"p2\",\"ok\":true" "$dir/sub.out" || fail "no result for the recall: $(last_on "$dir/sub.out" "$a/1/result")"
grep -qF '"high.gain":-3.0' <<< "$(last_on "$dir/sub.out" "$a/1/result")" || fail "the recalled values: $(last_on "$dir/sub.out" "$a/1/result")"

# A command id taken again is answered again and not run again: once after its result (the value
# changed meanwhile through the line's socket stays), and twice at once with different values (one of
# them is written, both answers are the same).
pub "$a/1/set" '{"id": "r1", "high.gain": -6}'
waitfor grep -qF '{"id":"r1","ok":true' "$dir/sub.out" || fail "no result for r1"
"$ctl" -p "$sock" -d 1 set high.gain=0 > /dev/null || fail "audiodspctl set between the repeats"
from=$(mark)
pub "$a/1/set" '{"id": "r1", "high.gain": -6}'
waitfor seen 2 '{"id":"r1","ok":true' || fail "r1 was not answered again"
[ -z "$(writes_since "$from")" ] || fail "r1 repeated wrote: $(writes_since "$from")"
[ "$("$ctl" -p "$sock" -d 1 get --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["values"]["high.gain"])')" = 0.0 ] ||
  fail "high.gain after r1's repeat is not audiodspctl's 0"
from=$(mark)
pub "$a/1/set" '{"id": "r2", "high.gain": -9}' &
pub "$a/1/set" '{"id": "r2", "high.gain": -12}'
wait $!
waitfor seen 2 '{"id":"r2","ok":true' || fail "r2 was not answered twice"
sleep 0.5
[ "$(writes_since "$from" | wc -l)" = 1 ] || fail "r2 wrote: $(writes_since "$from")"
[ "$(grep -F '{"id":"r2","ok":true' "$dir/sub.out" | sort -u | wc -l)" = 1 ] || fail "r2's answers differ"

# A change made on the line's socket, as the window makes it, reaches the state.
"$ctl" -p "$sock" -d 1 set mid.gain=-4 > /dev/null || fail "audiodspctl set mid.gain"
waitfor state_has "$dir/sub.out" '"mid.gain":-4.0' || fail "the state after audiodspctl's set"

# A daemon killed: offline by its last will.
{ kill -KILL "$daemon2"; wait "$daemon2"; } 2> /dev/null
waitfor grep -qxF "audiodsp/rack-b/availability offline" "$dir/sub.out" || fail "no last will of rack-b"

# The broker restarted: the daemon goes on serving its API and publishes everything again.
kill "$brokerpid"
wait "$brokerpid"
curl -s -o /dev/null -w '%{http_code}' --max-time 10 --unix-socket "$run/api" http://localhost/api/v1/lines | grep -qx 200 ||
  fail "the API while the broker is away"
start_broker
subscribe "$dir/sub2.out" 'audiodsp/#'
waitlong grep -qxF "audiodsp/rack-a/availability online" "$dir/sub2.out" || fail "rack-a is not back online"
waitlong grep -qF "$a/1/state {" "$dir/sub2.out" || fail "rack-a's state was not published again"
state_has "$dir/sub2.out" '"mid.gain":-4.0' || fail "the state published again: $(last_on "$dir/sub2.out" "$a/1/state")"
pub "$a/1/set" '{"id": "after", "mid.gain": -1}'
waitlong grep -qF '{"id":"after","ok":true' "$dir/sub2.out" || fail "no result after the broker's restart"
grep -qF "MQTT: back on the broker" "$dir/daemon.log" || fail "the daemon did not say it is back on the broker"

# A line lost: its devices offline, the daemon still online.
offline_count() { [ "$(grep -cxF "$a/1/availability offline" "$dir/sub2.out")" = "$1" ]; }
echo close >&3
waitfor offline_count 1 || fail "rack-a's device 1 is not offline with its line lost"
grep -qxF "audiodsp/rack-a/availability offline" "$dir/sub2.out" && fail "rack-a went offline with its line"

# Stopped cleanly: the daemon offline, and its devices (again).
kill "$daemonpid"
wait "$daemonpid"
waitfor grep -qxF "audiodsp/rack-a/availability offline" "$dir/sub2.out" || fail "rack-a stopped is not offline"
waitfor offline_count 2 || fail "rack-a's device 1 is not offline once more when it stopped"

[ "$failures" -ne 0 ] && { echo "--- subscriber"; head -c 3000 "$dir/sub.out"; echo "--- rack-b's log"; cat "$dir/daemon2.log"; echo "--- broker log"; cat "$dir/mosquitto.log"; }
finish "audiodspd on MQTT"
