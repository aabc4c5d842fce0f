#!/usr/bin/env bash
# audiodspd in real time on a line whose devices answer with noise, damaged, split and lost replies
# (audiodsp-sim's faults, fixed seed). Four clients at once each ask their own device, a few hundred
# requests in all: every byte a client gets is a reply to its own request or nothing, and every byte the
# devices sent reached one client or is in the daemon's log as dropped.
#   faulty_device_test.sh AUDIODSPD AUDIODSP_SIM
set -uo pipefail
daemon=$1
sim=$2
. "$(dirname "$0")/daemon_test_lib.sh"

start_sim --ids 1,2,3,7 --noise 0.15 --drop 0.05 --split --seed 7
# Long enough for a split reply to come whole most of the time; some still come too late.
start_daemon --poll 0 --reply-timeout 200

# Each client its own device, and two requests in turn: a reply to another's request, or one that
# comes after its request's time, would show in its header.
clients=("1 2B,21 50" "2 21,2B 50" "3 2B,21 50" "7 21,2B 50")
pids=()
for i in "${!clients[@]}"; do
  python3 "$client" "$sock" ask ${clients[$i]} > "$dir/client$i.out" 2>&1 &
  pids+=($!)
done
for i in "${!clients[@]}"; do
  wait "${pids[$i]}" || { fail "client ${clients[$i]}:"; cat "$dir/client$i.out"; }
done

sent=0 whole=0 damaged=0 none=0 delivered=0
for i in "${!clients[@]}"; do
  read -r _ s _ w _ d _ n _ b < <(grep '^sent ' "$dir/client$i.out")
  [ "${s:-0}" = 50 ] || fail "client ${clients[$i]} sent ${s:-nothing}, not 50"
  sent=$((sent + ${s:-0})) whole=$((whole + ${w:-0})) damaged=$((damaged + ${d:-0}))
  none=$((none + ${n:-0})) delivered=$((delivered + ${b:-0}))
done
echo "requests $sent: whole replies $whole, damaged $damaged, none $none"
# The faults happened, and most requests were still answered.
[ "$damaged" -ge 1 ] || fail "no client got a damaged reply"
[ "$none" -ge 5 ] || fail "only $none requests went unanswered; the faults did not reach the clients"
[ $((whole * 10)) -ge $((sent * 6)) ] || fail "only $whole whole replies to $sent requests"

# On the wire: the devices heard each client's request, and only those.
heard=$(grep -c ' RX A5 A5 A5 ' "$dir/sim.out")
[ "$heard" = "$sent" ] || fail "the devices heard $heard frames for $sent requests"
for address in 00 01 02 06; do
  for command in 2B 21; do
    [ "$(grep -c " RX A5 A5 A5 $address A2 00 $command " "$dir/sim.out")" = 25 ] ||
      fail "the devices did not hear 25 requests $command to address $address"
  done
done

# Every byte the devices sent went to one client or is logged as dropped, none twice.
replied=$(grep ' TX ' "$dir/sim.out" | sed 's/.* TX //' | wc -w)
dropped=$(line_dropped_bytes)
echo "bytes from the devices $replied: to clients $delivered, logged as dropped $dropped"
[ "$replied" = $((delivered + dropped)) ] || fail "$replied bytes sent by the devices, $delivered delivered and $dropped dropped"
grep -qE ": (noise|a reply cut short|a reply nobody waits for) dropped: " "$dir/daemon.log" ||
  fail "nothing from the line was logged as dropped"

# Devices that answer only after their reply's time: each reply comes while the line is another's (or
# nobody's) and goes to no client.
kill $daemonpid $simpid
wait $daemonpid $simpid 2> /dev/null
start_sim --ids 1,2,3,7 --delay-ms 60
start_daemon --poll 0 --reply-timeout 10
pids=()
for i in "${!clients[@]}"; do
  python3 "$client" "$sock" ask ${clients[$i]%50}10 0.8 > "$dir/late$i.out" 2>&1 &
  pids+=($!)
done
for i in "${!clients[@]}"; do
  wait "${pids[$i]}" || { fail "client ${clients[$i]} of late devices:"; cat "$dir/late$i.out"; }
  grep -q "^sent 10 whole 0 damaged 0 none 10 bytes 0$" "$dir/late$i.out" ||
    fail "late devices, client ${clients[$i]}: $(cat "$dir/late$i.out")"
done
# The devices answered every request, late; each reply is in the log, whole or (when the next
# request's time ran out within it) cut short and its rest as noise.
[ "$(grep -c ' TX A5 A5 A5 ' "$dir/sim.out")" = 40 ] || fail "the late devices did not answer 40 requests"
replied=$(grep ' TX ' "$dir/sim.out" | sed 's/.* TX //' | wc -w)
[ "$replied" = "$(line_dropped_bytes)" ] || fail "$replied bytes from late devices, $(line_dropped_bytes) logged as dropped"
grep -q ": a reply nobody waits for dropped: A5A5A5" "$dir/daemon.log" || fail "no late reply logged whole"

finish "audiodspd with a faulty line"
