#!/usr/bin/env bash
# audiodspd in real time with clients that misbehave beside two that behave: garbage, half a frame, a
# frame whose length field is wrong, one whose check byte is wrong, a flood of frames (more than 64 KiB)
# and one of garbage. Each is dropped or cut off with its log line and puts nothing on the wire; the two
# others get every reply. Clients that leave just as others ask leave the others' replies in place.
# Then other users: the socket's mode refuses them.
#   bad_clients_test.sh AUDIODSPD AUDIODSP_SIM
set -uo pipefail
daemon=$1
sim=$2
. "$(dirname "$0")/daemon_test_lib.sh"

start_sim --ids 1,2
start_daemon --poll 0

# The two that behave ask all the while the others misbehave.
python3 "$client" "$sock" ask 1 2B 120 > "$dir/good1.out" 2>&1 &
good1=$!
python3 "$client" "$sock" ask 2 21 120 > "$dir/good2.out" 2>&1 &
good2=$!
sleep 0.5

# name | bytes | what the log says about them
cases=(
  "garbage|00 13 37 42 99 FF FF 10|8 bytes that are no frame of the protocol dropped"
  "half a frame|A5 A5 A5 01 A2 00 21 00|gone with 8 bytes of a frame unsent"
  "wrong length|A5 A5 A5 00 A2 00 2B 00 00 08 81 AA|12 bytes that are no frame of the protocol dropped"
  "wrong check byte|A5 A5 A5 00 A2 00 2B 00 00 00 88 AA|frame with a wrong check byte dropped: A5A5A500A2002B00000088AA"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name bytes logged <<< "$c"
  got=$(python3 "$client" "$sock" send "${bytes// /}" 0.5)
  [ "$got" = "got " ] || fail "$name: the client got '$got'"
  grep -qF "$logged" "$dir/daemon.log" || fail "$name: no log line '$logged'"
  grep -q " RX ${bytes}\$" "$dir/sim.out" && fail "$name: reached the line"
done

# A flood: polls of a device that is not there, far faster than the line takes them.
python3 "$client" "$sock" flood 3 200 > "$dir/flood.out" 2>&1 || fail "the flood: $(cat "$dir/flood.out")"
grep -q "^cut off after " "$dir/flood.out" || fail "the flood was not cut off: $(cat "$dir/flood.out")"
grep -qF "more than 64 KiB waiting; cut off" "$dir/daemon.log" || fail "the cut-off was not logged"
flooded=$(grep -c " RX A5 A5 A5 02 A2 00 2B " "$dir/sim.out")
[ "$flooded" -lt 100 ] || fail "$flooded polls of the flood reached the line"

# A flood of garbage, faster than the daemon can drop it: the daemon reads it only as fast as it
# drops it (its memory stays small), logs every byte, and the others go on.
flooder="client $(($(grep -c " connected$" "$dir/daemon.log") + 1))"
python3 "$client" "$sock" flood-garbage 128 > "$dir/garbage.out" 2>&1 || fail "the garbage flood: $(cat "$dir/garbage.out")"
waitfor grep -q "$flooder gone" "$dir/daemon.log" || fail "the garbage flood never ended"
garbage=$(grep -F "$flooder: " "$dir/daemon.log" | grep -F " bytes that are no frame of the protocol dropped" |
  awk '{ n += $5 } END { print n }')
[ "sent $garbage" = "$(cat "$dir/garbage.out")" ] || fail "the daemon dropped $garbage bytes of the flood: $(cat "$dir/garbage.out")"
peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$daemonpid/status")
[ "$peak" -lt 49152 ] || fail "the daemon grew to $peak KiB with a garbage flood"

for g in good1 good2; do
  wait "${!g}" || fail "$g: $(cat "$dir/$g.out")"
  grep -q "^sent 120 whole 120 damaged 0 none 0 " "$dir/$g.out" || fail "$g got: $(cat "$dir/$g.out")"
done
[ "$(grep -c ' RX A5 A5 A5 00 A2 00 2B ' "$dir/sim.out")" = 120 ] || fail "device 1 did not hear 120 polls"
[ "$(grep -c ' RX A5 A5 A5 01 A2 00 21 ' "$dir/sim.out")" = 120 ] || fail "device 2 did not hear 120 reads"
# Each client's connection and end is logged.
connected=$(grep -c " connected$" "$dir/daemon.log")
gone=$(grep -cE " gone| cut off$" "$dir/daemon.log")
[ "$connected" = 8 ] && [ "$gone" = 8 ] || fail "$connected clients connected, $gone gone or cut off"

# A client that leaves just as two others ask: each of them gets its own reply.
python3 "$client" "$sock" trio 1 2 20 > "$dir/trio.out" 2>&1 || fail "clients beside one that leaves: $(cat "$dir/trio.out")"

# Another user: the runtime folder keeps them out, and so does the socket's own mode once the folder
# lets them through.
if [ "$(id -u)" = 0 ]; then
  as_other() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  # A python3 the other user may run (root's own may live in a folder only root can enter).
  py=
  for p in /usr/bin/python3 /usr/local/bin/python3 "$(command -v python3)"; do
    as_other "$p" -c "" 2> /dev/null && { py=$p; break; }
  done
  [ -n "$py" ] || fail "no python3 that another user can run"
  other() { as_other "$py" -c "$(cat "$client")" "$sock" connect; }
  [ "$(other)" = EACCES ] || fail "another user connecting through the runtime folder got $(other)"
  chmod 711 "$run"
  [ "$(other)" = EACCES ] || fail "another user connecting to the 0600 socket got $(other)"
  [ "$(python3 "$client" "$sock" connect)" = connected ] || fail "the socket's own user cannot connect"
else
  echo "SKIP: other users' connections (needs root to become another user)"
fi

finish "audiodspd with misbehaving clients"
