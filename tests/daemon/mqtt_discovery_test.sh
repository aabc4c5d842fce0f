#!/usr/bin/env bash
# Home Assistant's view of audiodspd on a real mosquitto broker: the discovery configs of the daemon and
# of each device; commands built from those configs as Home Assistant builds them reach the device;
# the configs come again when Home Assistant says it is online; the preset select follows the names;
# a device away longer than --mqtt-forget, and one the broker kept from an earlier run, have their
# retained messages cleared, and a device back is published again. The daemon reads each device's group
# once when it comes (the status poll's read, not one of the bridge's own).
#   mqtt_discovery_test.sh AUDIODSPD AUDIODSP_SIM AUDIODSPCTL
set -uo pipefail
daemon=$1
sim=$2
ctl=$3
source "$(dirname "$0")/daemon_test_lib.sh"
source "$(dirname "$0")/mqtt_test_lib.sh"

start_broker
# What an earlier run left on the broker: a device on a line this daemon no longer has.
old=audiodsp/rack-c/OLD/9
pub "$old/availability" online -r
pub "$old/state" '{"high.gain":0.0}' -r
pub homeassistant/sensor/audiodsp_rack-c_OLD_9/temperature/config '{"name":"Temperature"}' -r
subscribe "$dir/sub.out" 'audiodsp/#' 'homeassistant/#'
start_sim --ids 1,2
start_daemon --poll 0.5 --mqtt "mqtt://127.0.0.1:$port" --name rack-c --mqtt-forget 3
waitfor test -S "$run/api" || fail "no API socket"
line=$(curl -s --max-time 10 --unix-socket "$run/api" http://localhost/api/v1/lines |
  python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["name"])')
level=$(tr '/+#' '___' <<< "$line")
node=$(tr -c 'a-zA-Z0-9\n-' '_' <<< "audiodsp/rack-c/$level")
dev=audiodsp/rack-c/$level
configs() { grep -cE "^homeassistant/[a-z_]+/${node}_$1/[a-z_]+/config \{" "$dir/sub.out"; }
has_configs() { [ "$(configs "$1")" -ge "$2" ]; }
waitlong has_configs 1 11 || fail "device 1's configs: $(grep ^homeassistant "$dir/sub.out" | cut -c1-200)"
waitfor has_configs 2 11 || fail "device 2's configs"
waitfor grep -qF "$dev/1/state {" "$dir/sub.out" || fail "no state of device 1"
waitfor grep -qF "$dev/1/status {" "$dir/sub.out" || fail "no status of device 1"

# The group of each device is read once as it comes: by the status poll, not again for MQTT. Its names
# are read once, for the preset select.
reads() { awk -v c="$1" -v a="$2" '$2 == "RX" && $7 == "A2" && $9 == c && $6 == a' "$dir/sim.out" | wc -l; }
sleep 1
for address in 00 01; do
  [ "$(reads 28 "$address")" = 1 ] || fail "address $address: the group was read $(reads 28 "$address") times"
  [ "$(reads 26 "$address")" = 1 ] || fail "address $address: the names were read $(reads 26 "$address") times"
done

# Every entity of device 1 as Home Assistant reads it.
grep -E "^homeassistant/[a-z_]+/${node}_1/" "$dir/sub.out" > "$dir/dev1.configs"
grep -E "^homeassistant/binary_sensor/audiodsp_rack-c/" "$dir/sub.out" > "$dir/daemon.configs"
python3 - "$dir/dev1.configs" "$dir/daemon.configs" "$node" "$dev" "rack-c $line ID 1" <<'PY' || fail "the configs"
import json, sys
configs = {}
for row in open(sys.argv[1]):
    topic, payload = row.rstrip("\n").split(" ", 1)
    configs[tuple(topic.split("/")[1::2])] = json.loads(payload)  # (component, object)
node, dev, name = sys.argv[3], sys.argv[4] + "/1", sys.argv[5]
want = {("sensor", "temperature"), ("sensor", "attenuation"), ("select", "preset"), ("number", "volume"),
        ("switch", "volume_mute")}
for o in ("high", "mid", "low"):
    want |= {("number", o + "_gain"), ("switch", o + "_mute")}
assert set(configs) == want, sorted(set(configs) ^ want)
for (component, obj), c in configs.items():
    assert c["unique_id"] == node + "_1_" + obj, c["unique_id"]
    assert c["device"] == {"identifiers": [node + "_1"], "name": name, "model": "DSP amplifier",
                           "via_device": "audiodsp_rack-c"}, c["device"]
    assert c["availability_mode"] == "all"
    assert c["availability"] == [{"topic": "audiodsp/rack-c/availability"}, {"topic": dev + "/availability"}]
t = configs[("sensor", "temperature")]
assert (t["state_topic"], t["value_template"], t["unit_of_measurement"], t["device_class"]) == (
    dev + "/status", "{{ value_json.temperature_c }}", "°C", "temperature"), t
a = configs[("sensor", "attenuation")]
assert (a["value_template"], a["unit_of_measurement"]) == ("{{ value_json.attenuation_db }}", "dB"), a
for obj, key, low, high, step in (("high_gain", "high.gain", -20, 5, 0.1), ("low_gain", "low.gain", -20, 0, 0.1),
                                  ("volume", "main.volume", -60, 0, 0.2)):
    n = configs[("number", obj)]
    assert (n["min"], n["max"], n["step"], n["unit_of_measurement"]) == (low, high, step, "dB"), n
    assert (n["command_topic"], n["command_template"]) == (dev + "/set", '{"%s": {{ value }}}' % key), n
    assert n["value_template"] == "{{ value_json['%s'] }}" % key, n
m = configs[("switch", "mid_mute")]
assert (m["payload_on"], m["payload_off"]) == ('{"mid.mute":true}', '{"mid.mute":false}'), m
s = configs[("select", "preset")]
assert s["options"] == [str(n) for n in range(1, 9)], s["options"]
assert s["command_topic"] == dev + "/preset/recall", s
d = json.loads(open(sys.argv[2]).read().split(" ", 1)[1])
assert (d["state_topic"], d["device_class"], d["device"]["identifiers"]) == (
    "audiodsp/rack-c/availability", "connectivity", ["audiodsp_rack-c"]), d
PY

# Commands as Home Assistant builds them from the configs (the templates filled in).
config_of() { last_on "$dir/sub.out" "homeassistant/$1/${node}_1/$2/config"; }
field() { python3 -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }
state_has() { last_on "$dir/sub.out" "$dev/1/state" | grep -qF "$1"; }
number_set() {  # number_set OBJECT VALUE
  local c
  c=$(config_of number "$1")
  pub "$(field "$c" command_topic)" "$(field "$c" command_template | sed "s/{{ value }}/$2/")"
}
switch_set() {  # switch_set OBJECT payload_on|payload_off
  local c
  c=$(config_of switch "$1")
  pub "$(field "$c" command_topic)" "$(field "$c" "$2")"
}
from=$(mark)
number_set high_gain -4.5
waitfor state_has '"high.gain":-4.5,' || fail "high gain from Home Assistant: $(last_on "$dir/sub.out" "$dev/1/state" | cut -c1-300)"
"$ctl" -p "$sock" -d 1 get high.gain | grep -qx 'high.gain=-4.5' || fail "high.gain on the device"
switch_set low_mute payload_on
waitfor state_has '"low.mute":true,' || fail "low mute from Home Assistant"
number_set volume -12
waitfor state_has '"main.volume":-12.0,' || fail "the volume from Home Assistant"
# Mute and unmute from the volume's switch: back to the volume it had, not to full volume.
switch_set volume_mute payload_on
waitfor state_has '"main.volume":null,"main.volume.mute":true' || fail "the volume muted"
switch_set volume_mute payload_off
waitfor state_has '"main.volume":-12.0,"main.volume.mute":false' ||
  fail "unmuted: $(last_on "$dir/sub.out" "$dev/1/state" | grep -o '"main.volume[^,]*,[^,]*')"
[ "$(writes_since "$from" | wc -l)" = 5 ] || fail "five commands wrote: $(writes_since "$from")"

# A preset stored with a name: the select offers it; choosing it recalls preset 3.
pub "$dev/1/preset/store" '{"preset": 3, "name": "Evening"}'
offers() { config_of select preset | grep -qF '"3: Evening"'; }
waitfor offers || fail "the select's options: $(config_of select preset | cut -c1-400)"
"$ctl" -p "$sock" -d 1 set high.gain=0 > /dev/null || fail "audiodspctl set"
c=$(config_of select preset)
pub "$(field "$c" command_topic)" "{\"preset\": $(field "$c" options | python3 -c 'import ast,sys; print(ast.literal_eval(sys.stdin.read())[2].split(":")[0])')}"
waitfor state_has '"high.gain":-4.5,' || fail "preset 3 from the select"

# Home Assistant back online reads every config again.
before=$(configs 1)
pub homeassistant/status online
waitfor has_configs 1 $((before + 11)) || fail "the configs were not published again: $(configs 1) after $before"

# Device 2 away longer than --mqtt-forget, and the device of the earlier run: their retained messages
# go; device 1's stay. Device 2 back is published again.
echo "silent 2" >&3
waitfor grep -qxF "$dev/2/availability offline" "$dir/sub.out" || fail "device 2 is not offline"
waitfor grep -qF "$level ID 2 away for 3 s; its retained messages are cleared" "$dir/daemon.log" ||
  fail "no word of device 2's clearing"
waitfor grep -qF "OLD ID 9 away for 3 s; its retained messages are cleared" "$dir/daemon.log" ||
  fail "no word of the earlier run's device cleared"
sleep 0.5
kept=$(retained "$dev/2/#" "homeassistant/+/${node}_2/#" "$old/#" 'homeassistant/+/audiodsp_rack-c_OLD_9/#')
[ -z "$kept" ] || fail "still kept: $kept"
[ "$(retained "$dev/1/#" "homeassistant/+/${node}_1/#" | wc -l)" = 14 ] ||
  fail "device 1's retained messages: $(retained "$dev/1/#" "homeassistant/+/${node}_1/#" | cut -c1-100)"
onlines() { grep -cxF "$dev/2/availability online" "$dir/sub.out"; }
was=$(onlines)
echo speak >&3
more_onlines() { [ "$(onlines)" -gt "$was" ]; }
waitlong more_onlines || fail "device 2 back is not online"
sleep 0.5
[ "$(retained "homeassistant/+/${node}_2/#" | wc -l)" = 11 ] || fail "device 2's configs are not published again"

[ "$failures" -ne 0 ] && { echo "--- subscriber"; cut -c1-200 "$dir/sub.out" | head -80; }
finish "audiodspd for Home Assistant"
