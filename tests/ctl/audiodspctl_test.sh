#!/usr/bin/env bash
# audiodspctl as a script uses it: against audiodsp-sim on a pseudo-terminal, in real time. Checks what
# each command prints and its exit code.
#   audiodspctl_test.sh AUDIODSPCTL AUDIODSP_SIM
set -uo pipefail
ctl=$1
sim=$2
dir=$(mktemp -d)
trap 'kill $simpid 2>/dev/null; wait $simpid 2>/dev/null; rm -rf "$dir"' EXIT
failures=0

"$sim" --ids 1,2,7 --temp 3219 --atten 3 --link "$dir/line" < /dev/null > "$dir/sim.out" 2>&1 &
simpid=$!
for _ in $(seq 50); do [ -e "$dir/line" ] && break; sleep 0.1; done

# expect CODE COMMAND...: runs audiodspctl on the line, keeps its output in $out.
expect() {
  local want=$1; shift
  out=$("$ctl" -p "$dir/line" "$@" 2>"$dir/err")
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

[ $failures -eq 0 ] && echo "audiodspctl: every command as expected"
exit $((failures > 0))
