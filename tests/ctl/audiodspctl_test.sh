#!/usr/bin/env bash
# audiodspctl as a script uses it: against audiodsp-sim on a pseudo-terminal, in real time, and through
# the real ser2net serving that pseudo-terminal as an RFC 2217 and a raw TCP port. Checks what each
# command prints and its exit code.
#   audiodspctl_test.sh AUDIODSPCTL AUDIODSP_SIM
set -uo pipefail
ctl=$1
sim=$2
dir=$(mktemp -d)
serverpid=
trap 'kill $simpid $serverpid 2>/dev/null; wait $simpid $serverpid 2>/dev/null; rm -rf "$dir"' EXIT
failures=0

"$sim" --ids 1,2,7 --temp 3219 --atten 3 --link "$dir/line" < /dev/null > "$dir/sim.out" 2>&1 &
simpid=$!
for _ in $(seq 50); do [ -e "$dir/line" ] && break; sleep 0.1; done

# expect CODE COMMAND...: runs audiodspctl on the line ($port), keeps its output in $out.
port=$dir/line
expect() {
  local want=$1; shift
  out=$("$ctl" -p "$port" "$@" 2>"$dir/err")
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: audiodspctl $* exited $got, not $want"; cat "$dir/err"; failures=$((failures + 1))
  fi
}
contains() {
  if ! grep -qF -- "$1" <<<"$out"; then echo "FAIL: output lacks '$1':"; echo "$out"; failures=$((failures + 1)); fi
}

expect 0 search --ids 1-10
contains "ID 7"
expect 0 status -d 2
contains "temperature 32 °C  attenuation 3 dB"
expect 0 set -d 1 high.gain=-3 main.eq3.freq=1000
expect 0 get -d 1 high.gain main.eq3.freq
contains "high.gain=-3"
contains "main.eq3.freq=1000"
expect 0 --json get -d 1 high.mute
contains '"high.mute": false'
expect 0 backup group "$dir/K_7146"
expect 0 --yes restore group -d 2 "$dir/K_7146"
expect 0 get -d 2 high.gain
contains "high.gain=-3"
expect 3 status -d 9
expect 5 status -d 1,9
printf 'A5A5\r\n' > "$dir/damaged"
expect 4 --yes restore group "$dir/damaged"
expect 1 restore group "$dir/K_7146" < /dev/null    # not confirmed: nothing is sent
expect 1 set -d 1 main.gain=1
out=$("$ctl" -p "$dir/missing" status 2>&1); got=$?
[ "$got" = 2 ] || { echo "FAIL: a missing port exited $got, not 2"; failures=$((failures + 1)); }

# Through ser2net. A port is free while nothing listens on it; ser2net listens once /proc says so.
listens() { grep -q ":$(printf '%04X' "$1") 00000000:0000 0A" /proc/net/tcp; }
free_port() {
  local p
  while :; do p=$((20000 + RANDOM % 30000)); listens "$p" || { echo "$p"; return; }; done
}
rfc=$(free_port); raw=$(free_port)
cat > "$dir/ser2net.yaml" <<EOF
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$rfc
  connector: serialdev,$dir/line,9600n81,local
connection: &raw
  accepter: tcp,127.0.0.1,$raw
  connector: serialdev,$dir/line,9600n81,local
EOF
start_server() {
  ser2net -n -u -c "$dir/ser2net.yaml" -P "$dir/ser2net.pid" >> "$dir/ser2net.log" 2>&1 &
  serverpid=$!
  for _ in $(seq 100); do listens "$rfc" && listens "$raw" && return; sleep 0.05; done
  echo "FAIL: ser2net does not listen"; cat "$dir/ser2net.log"; failures=$((failures + 1))
}
start_server
# ser2net lets go of the device a moment after each connection ends.
settle() { sleep 0.3; }

for port in "rfc2217://127.0.0.1:$rfc" "socket://127.0.0.1:$raw"; do
  expect 0 search --ids 1-10; settle
  contains "ID 7"
  expect 0 set -d 7 low.gain=-6; settle
  expect 0 get -d 7 low.gain; settle
  contains "low.gain=-6"
  expect 0 preset recall -d 2 3; settle
  expect 0 backup bank -d 1 "$dir/bank-${port%%:*}"; settle
  [ "$(wc -l < "$dir/bank-${port%%:*}")" -ge 20 ] || { echo "FAIL: bank backup through $port"; failures=$((failures + 1)); }
done
cmp -s "$dir/bank-rfc2217" "$dir/bank-socket" || { echo "FAIL: the two bank backups differ"; failures=$((failures + 1)); }
expect 0 ports
contains "socket://127.0.0.1:$raw"
contains "serial server (raw TCP)"

# The server stopped: the port cannot be opened, and it says why.
kill "$serverpid"; wait "$serverpid" 2>/dev/null
port="rfc2217://127.0.0.1:$rfc"
expect 2 status -d 1
grep -qF "connection refused" "$dir/err" || { echo "FAIL: no reason for a stopped server:"; cat "$dir/err"; failures=$((failures + 1)); }
# The server killed in the middle of a bank backup: a failure, said as such, and no file left behind.
start_server
"$ctl" -p "$port" backup bank -d 1 "$dir/cut" > /dev/null 2> "$dir/err" &
ctlpid=$!
sleep 2
kill -9 "$serverpid"; wait "$serverpid" 2>/dev/null
killed=$(date +%s%N)
wait "$ctlpid"; got=$?
# It stops when the connection ends, not after the retries' time-outs.
ended=$(( ($(date +%s%N) - killed) / 1000000 ))
[ "$ended" -lt 1000 ] || { echo "FAIL: a backup cut off by the server ended ${ended} ms later"; failures=$((failures + 1)); }
[ "$got" = 2 ] && grep -qF "the line is gone" "$dir/err" ||
  { echo "FAIL: a backup cut off by the server exited $got:"; cat "$dir/err"; failures=$((failures + 1)); }
[ ! -e "$dir/cut" ] || { echo "FAIL: a cut-off backup left a file"; failures=$((failures + 1)); }
start_server; settle
expect 0 status -d 1
# A monitor outlives a server restart: it says the line is gone, then carries on once it is back.
"$ctl" -p "$port" monitor -d 1 --interval 1 > "$dir/monitor" 2>&1 &
monitorpid=$!
sleep 2
kill -9 "$serverpid"; wait "$serverpid" 2>/dev/null
sleep 2
start_server
sleep 3
kill -INT "$monitorpid"; wait "$monitorpid"; got=$?
out=$(cat "$dir/monitor")
[ "$got" = 0 ] || { echo "FAIL: monitor exited $got"; failures=$((failures + 1)); }
contains "the line is gone"
tail -n 1 "$dir/monitor" | grep -q "^ID 1  temperature" ||
  { echo "FAIL: monitor did not carry on after the server came back:"; cat "$dir/monitor"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "audiodspctl: every command as expected"
exit $((failures > 0))
