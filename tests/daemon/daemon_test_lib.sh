# What the audiodspd scripts share; sourced after they have set `daemon` and `sim`. Makes a temporary
# folder `dir` (removed at the end, with the processes started here), `fail` that counts failures,
# `waitfor`, and starts the simulator and the daemon.
dir=$(mktemp -d)
chmod 711 "$dir"  # other users may pass through to the runtime folder; its own mode then keeps them out
export XDG_RUNTIME_DIR=$dir
client=$(dirname "${BASH_SOURCE[0]}")/line_client.py
simpid=
daemonpid=
failures=0
cleanup() {
  exec 3>&-
  kill $simpid $daemonpid 2>/dev/null
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
waitfor() {  # waitfor TEST...: up to 5 s for the test to hold
  for _ in $(seq 50); do "$@" && return 0; sleep 0.1; done
  return 1
}

# start_sim OPTION...: audiodsp-sim on a pty linked at $dir/line, tracing to $dir/sim.out; its commands
# go to file descriptor 3 ("close" takes the line away).
start_sim() {
  [ -p "$dir/simin" ] || mkfifo "$dir/simin"
  "$sim" --trace --link "$dir/line" "$@" < "$dir/simin" > "$dir/sim.out" 2>&1 &
  simpid=$!
  exec 3> "$dir/simin"
  waitfor test -e "$dir/line" || fail "the simulator made no line"
}

# start_daemon OPTION...: audiodspd on $dir/line with its runtime folder $dir/run, logging to
# $dir/daemon.log; its socket is `sock`.
start_daemon() {
  run=$dir/run
  sock=$run/line
  "$daemon" --runtime-dir "$run" "$@" "$dir/line" 2> "$dir/daemon.log" &
  daemonpid=$!
  waitfor test -S "$sock" || fail "no socket at $sock"
}

# How many bytes from the line (not from a client) the daemon logged as dropped.
line_dropped_bytes() {
  local digits
  digits=$(grep -E "^audiodspd: $dir/line: [a-z ]+ dropped: " "$dir/daemon.log" | sed 's/.* dropped: //' |
    tr -d ' \n' | wc -c)
  echo $((digits / 2))
}

finish() {  # finish NAME: the verdict, with the daemon's log on failure
  if [ "$failures" -ne 0 ]; then
    echo "--- daemon log"; cat "$dir/daemon.log"
    exit 1
  fi
  echo "$1: all checks passed"
  exit 0
}
