#!/usr/bin/env bash
# audiodspd on a mosquitto broker that takes only TLS with a user and password (a CA of the test's
# own): with the CA, the user and the password file the daemon joins and publishes; a wrong password
# is refused by the broker and said in the log; the system's CAs do not know the broker, and the daemon
# says so instead of joining.
#   mqtt_tls_test.sh AUDIODSPD AUDIODSP_SIM
set -uo pipefail
daemon=$(realpath "$1")
sim=$(realpath "$2")
source "$(dirname "$0")/daemon_test_lib.sh"
source "$(dirname "$0")/mqtt_test_lib.sh"
command -v openssl > /dev/null || { echo "FAIL: openssl is not installed (scripts/deps installs it)"; exit 1; }

# A CA, and the broker's certificate for 127.0.0.1 signed by it.
cd "$dir" || exit 1
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=audiodsp test CA" -keyout ca.key -out ca.pem 2> /dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout broker.key -out broker.csr 2> /dev/null
printf 'subjectAltName=IP:127.0.0.1\n' > san.ext
openssl x509 -req -in broker.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext -out broker.pem 2> /dev/null ||
  fail "no broker certificate"
chmod 644 broker.key
mosquitto_passwd -b -c passwd rack 'rack secret' 2> /dev/null || fail "mosquitto_passwd"
chmod 644 passwd
cat > mosquitto.conf <<CONF
listener $port 127.0.0.1
cafile $dir/ca.pem
certfile $dir/broker.pem
keyfile $dir/broker.key
allow_anonymous false
password_file $dir/passwd
persistence false
user $(id -un)
log_dest file $dir/mosquitto.log
CONF
mosquitto -c mosquitto.conf 2>> mosquitto.err &
brokerpid=$!
sub() { mosquitto_sub -V mqttv5 -h 127.0.0.1 -p "$port" --cafile ca.pem -u rack -P 'rack secret' "$@"; }
waitfor sub -t probe -W 1 -C 1 -E 2> /dev/null || fail "the broker did not start"
# Started as a command of its own (not through sub), so that its pid is the subscriber's.
mosquitto_sub -V mqttv5 -h 127.0.0.1 -p "$port" --cafile ca.pem -u rack -P 'rack secret' -v -t 'audiodsp/#' > sub.out 2>&1 &
others="$others $!"
printf 'rack secret\n' > password
chmod 600 password
printf 'wrong\n' > wrong
chmod 600 wrong

start_sim --ids 1
start_daemon --poll 0.5 --mqtt "mqtts://127.0.0.1:$port" --mqtt-ca ca.pem --mqtt-user rack \
  --mqtt-password-file password --name rack-t
waitfor grep -qxF "audiodsp/rack-t/availability online" sub.out || fail "the daemon did not join over TLS"
waitfor grep -q "^audiodsp/rack-t/.*/1/state {" sub.out || fail "no state over TLS"

# The wrong password, and no CA that knows the broker: the daemons say why, and never join.
for n in 2 3; do
  mkfifo "simin$n"
  "$sim" --link "line$n" --ids 1 < "simin$n" > /dev/null 2>&1 &
  others="$others $!"
  eval "exec $((n + 4))> simin$n"
done
waitfor test -e line3 || fail "no more simulated lines"
"$daemon" --runtime-dir run2 --poll 0 --mqtt "mqtts://127.0.0.1:$port" --mqtt-ca ca.pem --mqtt-user rack \
  --mqtt-password-file wrong --name rack-w "$dir/line2" 2> wrong.log &
others="$others $!"
"$daemon" --runtime-dir run3 --poll 0 --mqtt "mqtts://127.0.0.1:$port" --mqtt-user rack \
  --mqtt-password-file password --name rack-s "$dir/line3" 2> system.log &
others="$others $!"
waitfor grep -qF "MQTT: the broker refused the connection: " wrong.log || fail "the wrong password: $(cat wrong.log)"
waitfor grep -qF "certificate verify failed" system.log || fail "the unknown CA: $(cat system.log)"
sleep 1
grep -qE "^audiodsp/rack-(w|s)/availability online" sub.out && fail "a daemon joined: $(grep availability sub.out)"

finish "audiodspd on a TLS broker with a password"
