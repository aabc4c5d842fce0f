#!/usr/bin/env bash
# audiodspd's lines as the clients find them, in real time: the daemon holds an audiodsp-sim
# pseudo-terminal, `audiodspctl ports` (and the window's --list-ports) list it as shared, a client that
# names the terminal itself reaches it through the daemon, --direct is refused as busy naming the
# daemon, and so is a second daemon; a daemon names audiodspctl when that holds the terminal. A daemon
# that was killed leaves a lines.json that offers nothing.
# The runtime folder is the test's own ($XDG_RUNTIME_DIR points into its temporary folder).
#   audiodspd_ports_test.sh AUDIODSPD AUDIODSPCTL AUDIODSP_SIM [AUDIODSP]
set -uo pipefail
daemon=$1
ctl=$2
sim=$3
window=${4:-}
dir=$(mktemp -d)
simpid=
daemonpid=
monitorpid=
trap 'kill $simpid $daemonpid $monitorpid 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
waitfor() {  # waitfor TEST...: up to 5 s for the test to hold
  for _ in $(seq 50); do "$@" && return 0; sleep 0.1; done
  return 1
}
export XDG_RUNTIME_DIR=$dir/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
run=$XDG_RUNTIME_DIR/audiodsp

"$sim" --ids 1,2 --link "$dir/line" < /dev/null > "$dir/sim.out" 2>&1 &
simpid=$!
waitfor test -e "$dir/line" || fail "the simulator made no line"
pty=$(readlink -f "$dir/line")

"$daemon" "$pty" 2> "$dir/daemon.log" &
daemonpid=$!
sock=$run/$(basename "$pty")
waitfor test -S "$sock" || fail "no socket at $sock"
waitfor test -s "$run/lines.json" || fail "no lines.json in $run"
grep -qF "\"pid\": $daemonpid" "$run/lines.json" || { fail "lines.json does not give the daemon's pid:"; cat "$run/lines.json"; }

# The port lists show the daemon's line under a COM name, as shared.
"$ctl" ports > "$dir/ports.out" 2>&1 || fail "audiodspctl ports failed"
com=$(awk -v pty="$pty" '$2 == pty { print $1 }' "$dir/ports.out")
[[ "$com" == COM* ]] || { fail "audiodspctl ports does not list $pty:"; cat "$dir/ports.out"; }
grep -qE "^$com +$pty +shared \(audiodspd\)$" "$dir/ports.out" || { fail "$pty is not listed as shared:"; cat "$dir/ports.out"; }
"$ctl" ports --json > "$dir/ports.json" || fail "audiodspctl ports --json failed"
python3 - "$dir/ports.json" "$pty" <<'PY' || fail "audiodspctl ports --json does not describe the line as shared"
import json, sys
ports = [p for p in json.load(open(sys.argv[1])) if p["path"] == sys.argv[2]]
sys.exit(0 if len(ports) == 1 and ports[0]["description"] == "shared (audiodspd)" and ports[0]["access"] else 1)
PY
if [ -n "$window" ]; then
  QT_QPA_PLATFORM=offscreen "$window" --list-ports > "$dir/window-ports.out" 2>&1 || fail "audiodsp --list-ports failed"
  grep -qE "^COM[0-9]+ +$pty +shared \(audiodspd\)$" "$dir/window-ports.out" ||
    { fail "audiodsp --list-ports does not list $pty as shared:"; cat "$dir/window-ports.out"; }
fi

# The terminal itself, or its COM name, is reached through the daemon: each run is one of its clients.
"$ctl" -p "$pty" set -d 2 high.gain=-4 > /dev/null 2> "$dir/set.err" ||
  { fail "set through the daemon by the device path:"; cat "$dir/set.err"; }
[ "$("$ctl" -p "$pty" get -d 2 high.gain 2> "$dir/get.err")" = "high.gain=-4" ] ||
  { fail "get through the daemon by the device path:"; cat "$dir/get.err"; }
[ "$("$ctl" -p "$com" get -d 2 high.gain 2> "$dir/com.err")" = "high.gain=-4" ] ||
  { fail "get through the daemon by the COM name $com:"; cat "$dir/com.err"; }
waitfor test "$(grep -c ' connected$' "$dir/daemon.log")" -ge 3 ||
  fail "the daemon's log shows $(grep -c ' connected$' "$dir/daemon.log") clients, not 3"
[ "$(grep -c ' connected$' "$dir/daemon.log")" -le 3 ] || fail "more clients than runs in the daemon's log"

# --direct opens the terminal itself, and is refused: the daemon holds it.
"$ctl" -p "$pty" --direct --timeout 1000 status -d 1 > /dev/null 2> "$dir/direct.err"
rc=$?
[ "$rc" = 2 ] || fail "audiodspctl --direct on the held line exited $rc, not 2"
grep -qF "cannot open $pty: held by audiodspd (pid $daemonpid)" "$dir/direct.err" ||
  { fail "the --direct refusal does not name the daemon:"; cat "$dir/direct.err"; }

# A second daemon, in this runtime folder (the line's lock) and in another (the device's lock).
for second in "" "--runtime-dir $dir/run2"; do
  # shellcheck disable=SC2086
  "$daemon" $second "$pty" 2> "$dir/second.err"
  rc=$?
  [ "$rc" = 2 ] || fail "a second daemon ($second) exited $rc, not 2"
  grep -qF "cannot open $pty" "$dir/second.err" && grep -qF "held by audiodspd (pid $daemonpid)" "$dir/second.err" ||
    { fail "the second daemon ($second) does not name the line and its holder:"; cat "$dir/second.err"; }
done
[ -S "$sock" ] && grep -qF "\"pid\": $daemonpid" "$run/lines.json" || fail "the second daemon spoilt the first one's folder"

# The daemon dies without tidying up: its lines.json stays but offers nothing, and the line is free.
kill -KILL $daemonpid
wait $daemonpid 2>/dev/null
daemonpid=
[ -e "$run/lines.json" ] || fail "lines.json was removed by a daemon that was killed (the test needs it)"
"$ctl" ports > "$dir/ports-after.out" 2>&1
grep -qF "shared (audiodspd)" "$dir/ports-after.out" && { fail "a dead daemon's line is still listed:"; cat "$dir/ports-after.out"; }
"$ctl" -p "$pty" --timeout 1000 status -d 1 > /dev/null 2> "$dir/alone.err" ||
  { fail "the line does not open directly after the daemon died:"; cat "$dir/alone.err"; }
echo "garbage {" > "$run/lines.json"
"$ctl" ports > /dev/null 2> "$dir/damaged.err" || { fail "a damaged lines.json breaks audiodspctl ports:"; cat "$dir/damaged.err"; }

# While audiodspctl holds the terminal itself, a daemon is refused and names it.
"$ctl" -p "$pty" --timeout 1000 monitor -d 1 --interval 0.2 > "$dir/monitor.out" 2>&1 &
monitorpid=$!
waitfor test -s "$dir/monitor.out" || fail "the monitor printed nothing"
"$daemon" "$pty" 2> "$dir/refused.err"
rc=$?
[ "$rc" = 2 ] || fail "a daemon on a line audiodspctl holds exited $rc, not 2"
grep -qF "cannot open $pty" "$dir/refused.err" && grep -qF "held by audiodspctl (pid $monitorpid)" "$dir/refused.err" ||
  { fail "the daemon does not name audiodspctl as the holder:"; cat "$dir/refused.err"; }
kill $monitorpid
wait $monitorpid 2>/dev/null

# A new daemon takes the line again: the lock file left behind blocks nothing.
"$daemon" "$pty" 2> "$dir/daemon2.log" &
daemonpid=$!
waitfor grep -qF "\"pid\": $daemonpid" "$run/lines.json" || { fail "a new daemon did not take the line:"; cat "$dir/daemon2.log"; }
"$ctl" -p "$pty" status -d 1 > /dev/null || fail "status through the new daemon"
kill $daemonpid
wait $daemonpid
daemonpid=

if [ $failures -ne 0 ]; then
  echo "--- daemon log"; cat "$dir/daemon.log"
  exit 1
fi
echo "audiodspd ports and routing: all checks passed"
