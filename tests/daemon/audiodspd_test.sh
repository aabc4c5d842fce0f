#!/usr/bin/env bash
# audiodspd in real time: the daemon owns an audiodsp-sim pseudo-terminal and two audiodspctl runs use
# the line through its socket at once, while a third client sends garbage and half a frame and leaves.
# The daemon's own search finds the simulator's IDs, and its poll notices one that falls silent.
# Judged by what each client gets back and by the daemon's log, not by timing.
#   audiodspd_test.sh AUDIODSPD AUDIODSPCTL AUDIODSP_SIM
set -uo pipefail
daemon=$1
ctl=$2
sim=$3
. "$(dirname "$0")/daemon_test_lib.sh"

start_sim --ids 1,2,7
start_daemon --ids 1-8 --poll 0.5

[ "$(stat -c %a "$run")" = 700 ] || fail "runtime folder mode $(stat -c %a "$run"), not 700"
[ "$(stat -c %a "$sock")" = 600 ] || fail "socket mode $(stat -c %a "$sock"), not 600"
grep -qF "\"line\": \"$dir/line\"" "$run/lines.json" || { fail "lines.json does not name the line:"; cat "$run/lines.json"; }

# A second daemon on the held line is refused and names it.
"$daemon" --runtime-dir "$dir/run2" "$dir/line" 2> "$dir/second.err"
rc=$?
[ "$rc" = 2 ] || fail "a second daemon on the line exited $rc, not 2"
grep -qF "cannot open $dir/line" "$dir/second.err" && grep -qF "held by audiodspd (pid $daemonpid)" "$dir/second.err" ||
  { fail "the refusal does not name the line and its holder:"; cat "$dir/second.err"; }

# No --timeout: on a shared line a request may wait for its turn, and the client allows for it.
ctlrun() { "$ctl" -p "$sock" "$@"; }
ctlrun set -d 1 high.gain=-3 > /dev/null || fail "set on ID 1 through the daemon"
ctlrun set -d 2 high.gain=-6 > /dev/null || fail "set on ID 2 through the daemon"

# Two clients at once: a bank backup of ID 1 and reads of ID 2 in between its requests.
ctlrun backup bank -d 1 "$dir/bank-shared" > "$dir/a.out" 2> "$dir/a.err" &
apid=$!
for _ in $(seq 8); do ctlrun get -d 2 high.gain; done > "$dir/b.out" 2> "$dir/b.err"
# A client that sends noise and half a poll, then leaves.
python3 - "$sock" <<'EOF'
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(bytes([0x00, 0x13, 0x37, 0xA5, 0xA5, 0xA5, 0x00, 0xA2]))
time.sleep(0.3)
s.close()
EOF
wait $apid || { fail "the bank backup through the daemon failed:"; cat "$dir/a.err"; }
[ "$(grep -c '^high.gain=-6$' "$dir/b.out")" = 8 ] || { fail "the reads of ID 2 got:"; cat "$dir/b.out" "$dir/b.err"; }
ctlrun backup bank -d 1 "$dir/bank-alone" > /dev/null || fail "the bank backup alone"
cmp -s "$dir/bank-shared" "$dir/bank-alone" || fail "the bank read beside another client differs from one read alone"

grep -qF "3 bytes that are no frame of the protocol dropped" "$dir/daemon.log" || fail "the noise was not logged"
grep -qF "gone with 5 bytes of a frame unsent" "$dir/daemon.log" || fail "the half frame was not logged"
grep -q "RX A5 A5 A5 00 A2$" "$dir/sim.out" && fail "the half frame reached the line"
connected=$(grep -c " connected$" "$dir/daemon.log")
gone=$(grep -c " gone" "$dir/daemon.log")
[ "$connected" -ge 12 ] && [ "$connected" = "$gone" ] || fail "$connected clients connected, $gone gone"

for id in 1 2 7; do grep -qF ": ID $id answers" "$dir/daemon.log" || fail "the daemon's search did not find ID $id"; done
grep -qF ": ID 3 answers" "$dir/daemon.log" && fail "the daemon found ID 3, which nothing answers to"
echo "silent 7" >&3
waitfor grep -qF ": ID 7 absent" "$dir/daemon.log" || fail "ID 7 fell silent and was not logged absent"
grep -q "RX A5 A5 A5 06 A2 00 2B" "$dir/sim.out" || fail "the simulator heard no poll of ID 7"

# The IDs to search are checked as audiodspctl search checks them.
"$daemon" --runtime-dir "$dir/run3" --ids 0-300 "$dir/nothing" 2> "$dir/ids.err"
rc=$?
[ "$rc" = 1 ] || fail "--ids 0-300 exited $rc, not 1"
grep -qF -- "--ids 0-300: a range or list of IDs 1..255" "$dir/ids.err" || { fail "--ids 0-300 said:"; cat "$dir/ids.err"; }

# The line goes away in the middle of a bank backup and of a client's polls: both are disconnected,
# the backup's file keeps what it had, and each client's end is logged.
cp "$dir/bank-alone" "$dir/bank-cut"
ctlrun backup bank -d 1 "$dir/bank-cut" > /dev/null 2> "$dir/cut.err" &
cutpid=$!
python3 "$client" "$sock" until-closed 2 > "$dir/polls.out" 2>&1 &
pollpid=$!
# The client's own polls are answered before the line goes (the trace has other polls of ID 2).
waitfor grep -qx "first reply" "$dir/polls.out" || fail "the polling client got no reply"
echo close >&3
wait $cutpid && fail "the backup went on without the line"
cmp -s "$dir/bank-cut" "$dir/bank-alone" || fail "the backup cut short changed its file"
wait $pollpid
grep -qE "^replies [1-9][0-9]* closed$" "$dir/polls.out" || fail "the polling client: $(cat "$dir/polls.out")"
# The line is down: the socket refuses connections and a client says the port cannot be opened.
waitfor test ! -e "$sock" || fail "the socket stays while the line is down"
grep -q "line lost" "$dir/daemon.log" || fail "the lost line was not logged"
[ "$(python3 "$client" "$sock" connect)" != connected ] || fail "a connection to the lost line was taken"
"$ctl" -p "$sock" status -d 1 > /dev/null 2>&1
rc=$?
[ "$rc" = 2 ] || fail "a client of the lost line exited $rc, not 2"
connected=$(grep -c " connected$" "$dir/daemon.log")
gone=$(grep -c " gone" "$dir/daemon.log")
[ "$connected" = "$gone" ] || fail "$connected clients connected, $gone gone after the line was lost"

# The line comes back (a new simulator on the same path): so does the socket, after the daemon's pause.
exec 3>&-
wait $simpid
"$sim" --ids 1 --link "$dir/line" < /dev/null > "$dir/sim2.out" 2>&1 &
simpid=$!
for _ in $(seq 150); do [ -S "$sock" ] && break; sleep 0.1; done
[ -S "$sock" ] || fail "the socket did not come back with the line"
grep -q "line back" "$dir/daemon.log" || fail "the line's return was not logged"
ctlrun status -d 1 > /dev/null || fail "status through the daemon after the line came back"
python3 "$client" "$sock" ask 1 2B 10 > "$dir/back.out" 2>&1
grep -q "^sent 10 whole 10 damaged 0 none 0 " "$dir/back.out" || fail "a client after the line came back: $(cat "$dir/back.out")"

# What the daemon knew outlives the line: ID 2 is missing from the new simulator and becomes absent; ID 7
# was absent already and is not said to be again.
waitfor grep -qF ": ID 2 absent" "$dir/daemon.log" || fail "ID 2, gone with the line, was not logged absent"
[ "$(grep -c ": ID 7 absent" "$dir/daemon.log")" = 1 ] || fail "ID 7's absence was logged more than once"

kill $daemonpid
wait $daemonpid
rc=$?
[ "$rc" = 0 ] || fail "the daemon exited $rc after SIGTERM"
daemonpid=
[ ! -e "$run/lines.json" ] || fail "lines.json stays after the daemon has stopped"

finish audiodspd
