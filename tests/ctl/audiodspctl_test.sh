#!/usr/bin/env bash
# audiodspctl as a script uses it: against audiodsp-sim on a pseudo-terminal, in real time, and through
# the real ser2net serving that pseudo-terminal as an RFC 2217 and a raw TCP port. Checks what each
# command prints and its exit code.
#   audiodspctl_test.sh AUDIODSPCTL AUDIODSP_SIM
set -uo pipefail
ctl=$1
sim=$2
source "$(dirname "$0")/ctl_test_lib.sh"
start_sim --ids 1,2,7 --temp 3219 --atten 3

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

# ---- what scripts rely on: exit codes, messages and the standard output, through the real program
# Usage errors: out-of-range options, a mistyped command, lists where one device is meant, empty names.
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  expect 1 $args
  errs "$message"
done <<'CASES'
--retries -1 status|audiodspctl: --retries: Value -1 not in range
monitor --interval -1|audiodspctl: --interval: seconds 0.1 .. 86400
monitor --interval 0|audiodspctl: --interval: seconds 0.1 .. 86400
monitor --interval nan|audiodspctl: --interval: seconds 0.1 .. 86400
set -d broadcast --from 0 high.gain=-3|audiodspctl: --from: Value 0 not in range
set -d broadcast --from 256 high.gain=-3|audiodspctl: --from: Value 256 not in range
staus|audiodspctl: unknown command "staus"; did you mean "status"?
preset lst|audiodspctl: unknown command "lst"; did you mean "list"?
set-id -d 1,2 5|set-id: one device at a time (-d ID)
set-id -d all 5|set-id: one device at a time (-d ID)
set-id -d 7 2|ID 2 is in use: a unit already answers to it (--force gives it anyway)
backup group -d 1-2 -|-: one device at a time
CASES
expect 1 backup group ""
errs "an empty file name"
expect 1 preset store -d 1 3 "$(printf 'Two\nLines')"
errs "control characters are not allowed"
# Line addresses: schemes are case-insensitive, and one we do not take is named as such.
for url in telnet://127.0.0.1:7 tcp://127.0.0.1:7; do
  port=$url expect 2 status
  errs "cannot open $url: not a line address (rfc2217://host:port or socket://host:port)"
done
port=RFC2217://127.0.0.1:1 expect 2 status
errs "connection refused"
port=$dir/line
# The port from the environment.
out=$(AUDIODSP_PORT=$dir/line "$ctl" status -d 2 2>"$dir/err"); got=$?
[ "$got" = 0 ] && grep -qF "ID 2  temperature" <<<"$out" || { echo "FAIL: AUDIODSP_PORT ($got)"; cat "$dir/err"; failures=$((failures + 1)); }
# One JSON document for every run, errors included, with numbers beside the texts.
expect 3 --json status -d 9
contains '"exit": 3'
contains '"ok": false'
expect 1 --json staus
contains '"error": "unknown command \"staus\"; did you mean \"status\"?"'
expect 0 --json status -d 2
contains '"temperature_c": 32'
contains '"threshold_c": 70'
expect 0 --json get -d 1 main.volume
contains '"main.volume.mute": false'
expect 3 search --ids 3-5
errs "no device answered on $dir/line (IDs 3-5)"
expect 0 --json search --ids 7-7
contains "\"port\": \"$dir/line\""
# The shape follows what was asked: a range of one device is still a list.
expect 0 --json status -d 2-2
[ "${out:0:1}" = "[" ] || { echo "FAIL: -d 2-2 did not print a list"; failures=$((failures + 1)); }
# A broadcast set writes even when the device it starts from already holds the value.
expect 0 set -d 1 mid.gain=-2
out=$("$ctl" -p "$port" --trace set -d broadcast --from 1 mid.gain=-2 2>&1)
[ "$(grep -c 'TX A5 A5 A5 FF A1' <<<"$out")" = 2 ] || { echo "FAIL: broadcast set sent nothing:"; echo "$out"; failures=$((failures + 1)); }
# Files: a device node, a pipe and a folder are not files; a damaged one says where; - is stdin/stdout.
mkfifo "$dir/fifo"
expect 4 backup group "$dir/fifo"
errs "Cannot save \"$dir/fifo\": it is not a regular file."
[ -p "$dir/fifo" ] || { echo "FAIL: the pipe was replaced"; failures=$((failures + 1)); }
if mknod "$dir/null" c 1 3 2>/dev/null; then
  expect 4 backup group "$dir/null"
  [ -c "$dir/null" ] || { echo "FAIL: the device node was replaced"; failures=$((failures + 1)); }
fi
expect 4 --yes restore group "$dir"
errs "Cannot read \"$dir\": it is a directory."
expect 4 --yes restore group "$dir/damaged"
errs "$dir/damaged: File damaged. Line 1 has 4 characters, not 664."
expect 0 backup group -d 2 -
printf '%s\n' "$out" > "$dir/from-stdout"
"$ctl" -p "$port" --yes restore group -d 1 - < "$dir/from-stdout" > /dev/null 2>"$dir/err" ||
  { echo "FAIL: restore from the standard input"; cat "$dir/err"; failures=$((failures + 1)); }
expect 0 backup group -d 1,2 "$dir/pair"
expect 0 --yes restore group -d 1,2 "$dir/pair"
contains "ID 2: current group written and read back"
# A file-size limit stops a backup: exit 4, the old file as it was, no temporary file left.
cp "$dir/K_7146" "$dir/limited"
(ulimit -f 1; "$ctl" -p "$port" backup bank -d 1 "$dir/limited" > /dev/null 2>"$dir/err"); got=$?
[ "$got" = 4 ] && cmp -s "$dir/K_7146" "$dir/limited" && ! ls -A "$dir" | grep -q '^\.limited' ||
  { echo "FAIL: a backup over the file-size limit exited $got"; cat "$dir/err"; ls -a "$dir"; failures=$((failures + 1)); }
# Output that cannot be written is an error; a monitor whose reader went away ends and frees the port.
"$ctl" -p "$port" get -d 1 high.gain > /dev/full 2>"$dir/err"; got=$?
[ "$got" = 4 ] || { echo "FAIL: get > /dev/full exited $got"; failures=$((failures + 1)); }
errs "audiodspctl: cannot write the output: No space left on device"
timeout 10 bash -c "'$ctl' -p '$port' monitor -d 1 --interval 30 2>'$dir/err' | head -1 > /dev/null; exit \${PIPESTATUS[0]}"; got=$?
[ "$got" = 4 ] || { echo "FAIL: monitor | head -1 exited $got"; cat "$dir/err"; failures=$((failures + 1)); }
expect 0 status -d 1
# Ctrl-C while an image is on its way: the frame is finished, then the run stops and says so.
"$ctl" -p "$port" --trace --yes restore group -d 1 "$dir/K_7146" > /dev/null 2>"$dir/cut.err" &
ctlpid=$!
# (Up to 20 s for the image's header to go out: a loaded machine may be slow to start the run.)
for _ in $(seq 4000); do grep -q 'TX A5 A5 A5 00 A1 00 28 00 01 40$' "$dir/cut.err" && break; sleep 0.005; done
kill -INT "$ctlpid"; wait "$ctlpid"; got=$?
[ "$got" = 130 ] && grep -q "interrupted: 1 of 1 device(s) done" "$dir/cut.err" && grep -q " TX .* AA$" "$dir/cut.err" ||
  { echo "FAIL: Ctrl-C in an image write exited $got:"; cat "$dir/cut.err"; failures=$((failures + 1)); }
expect 0 get -d 1 high.gain
contains "high.gain=-3"
# A device that answers a recall with group byte 0, and one that is alone on its line.
"$sim" --ids 4 --recall-group0 --link "$dir/solo" < /dev/null > "$dir/solo.out" 2>&1 &
solopid=$!
for _ in $(seq 50); do [ -e "$dir/solo" ] && break; sleep 0.1; done
port=$dir/solo
expect 0 preset recall -d 4 3
expect 0 --json -d all status
[ "${out:0:1}" = "[" ] || { echo "FAIL: -d all with one unit did not print a list"; failures=$((failures + 1)); }
expect 0 -d all backup group "$dir/solo-backup"
[ -e "$dir/solo-backup-ID4" ] || { echo "FAIL: -d all with one unit did not name its file by ID"; failures=$((failures + 1)); }
kill "$solopid"; wait "$solopid" 2>/dev/null
port=$dir/line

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
  others="$others $serverpid"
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
# A second client of a line that ser2net already serves is turned away, said alike for both kinds of URL.
"$ctl" -p "socket://127.0.0.1:$raw" monitor -d 1 --interval 1 > /dev/null 2>&1 &
holder=$!
sleep 1
for port in "rfc2217://127.0.0.1:$rfc" "socket://127.0.0.1:$raw"; do
  expect 2 status -d 1
  errs "cannot open $port: connection closed by the server"
done
kill -INT "$holder"; wait "$holder"; settle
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
tail -n 1 "$dir/monitor" | grep -q "^[0-9T:+-]*  ID 1  temperature" ||
  { echo "FAIL: monitor did not carry on after the server came back:"; cat "$dir/monitor"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "audiodspctl: every command as expected"
exit $((failures > 0))
