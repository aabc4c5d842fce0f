# What the measurement scripts share; sourced by them. A temporary folder `tmp`, the processes in `pids`
# ended (and the folder removed) when the script ends, and `wait_for`.

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# start_stamped_sim: audiodsp-sim with device 1 on a pty, its trace (line-buffered) stamped with the
# clock the clients use (api_clients.py stamp) in $tmp/sim.log; the pty's path in `line`.
start_stamped_sim() {
  stdbuf -oL "$build/app/audiodsp-sim" --ids 1 --trace > >(/usr/bin/python3 bench/api_clients.py stamp >"$tmp/sim.log") 2>&1 &
  pids+=($!)
  wait_for 5 test -s "$tmp/sim.log" || { echo "audiodsp-sim did not start" >&2; exit 1; }
  line=$(head -n1 "$tmp/sim.log" | cut -d' ' -f2)
}

# make_token: a random API token in `token` and in $tmp/token, readable by its owner only.
make_token() {
  token=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
  printf '%s\n' "$token" >"$tmp/token"
  chmod 600 "$tmp/token"
}

wait_for() {  # wait_for SECONDS COMMAND...: true once the command succeeds
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $until ] && return 1
    sleep 0.2
  done
}
