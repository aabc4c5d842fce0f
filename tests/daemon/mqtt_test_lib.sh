# What the MQTT scripts share; sourced after daemon_test_lib.sh. A mosquitto broker of the test's own on
# 127.0.0.1 (`start_broker`, port `port`), subscribers writing "topic payload" lines to a file, publishing
# at QoS 1 over MQTT 5, and the frames the simulator took since a mark.
for tool in mosquitto mosquitto_sub mosquitto_pub; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed (scripts/deps installs it)"; exit 1; }
done

brokerpid=
others=
trap 'kill $brokerpid $others 2>/dev/null; cleanup' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$dir/mosquitto.conf" <<CONF
listener $port 127.0.0.1
allow_anonymous true
persistence false
user $(id -un)
log_dest file $dir/mosquitto.log
CONF
start_broker() {
  mosquitto -c "$dir/mosquitto.conf" 2>> "$dir/mosquitto.err" &
  brokerpid=$!
  waitfor mosquitto_sub -h 127.0.0.1 -p "$port" -t probe -W 1 -C 1 -E 2> /dev/null || fail "the broker did not start"
}
# subscribe FILE TOPIC...: a subscriber writing "topic payload" lines to FILE.
subscribe() {
  local file=$1 topics=()
  shift
  for t in "$@"; do topics+=(-t "$t"); done
  mosquitto_sub -V mqttv5 -h 127.0.0.1 -p "$port" -v "${topics[@]}" > "$file" 2>&1 &
  others="$others $!"
}
pub() {  # pub TOPIC MESSAGE [OPTION...]
  local topic=$1 message=$2
  shift 2
  mosquitto_pub -V mqttv5 -q 1 -h 127.0.0.1 -p "$port" -t "$topic" -m "$message" "$@" || fail "mosquitto_pub $topic"
}
# retained TOPIC...: what the broker keeps on those topics now, as "topic payload" lines.
retained() {
  local topics=()
  for t in "$@"; do topics+=(-t "$t"); done
  mosquitto_sub -V mqttv5 -h 127.0.0.1 -p "$port" -v --retained-only -W 1 "${topics[@]}" 2> /dev/null
}
mark() { wc -l < "$dir/sim.out"; }
writes_since() { tail -n +$(($1 + 1)) "$dir/sim.out" | awk '$2 == "RX" && $7 != "A2" { $1 = ""; print }'; }
# The last message on a topic that the subscriber's FILE holds.
last_on() { grep -F "$2 " "$1" | tail -1 | cut -d' ' -f2-; }
waitlong() {  # waitlong TEST...: up to 30 s
  for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
  return 1
}
