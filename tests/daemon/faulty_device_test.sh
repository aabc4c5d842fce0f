#!/usr/bin/env bash
# audiodspd in real time on a line whose devices answer with noise, damaged, split and lost replies
# (audiodsp-sim's faults, fixed seed). Four clients at once each ask one device one thing, a few hundred
# requests in all: every byte a client gets is a reply to its own request or nothing, and every byte the
# devices sent reached one client or is in the daemon's log as dropped.
#   faulty_device_test.sh AUDIODSPD AUDIODSP_SIM
set -uo pipefail
daemon=$1
sim=$2
. "$(dirname "$0")/daemon_test_lib.sh"

start_sim --ids 1,2,7 --noise 0.15 --drop 0.05 --split --seed 7
# Long enough for a split reply to come whole most of the time; some still come too late.
start_daemon --reply-timeout 200

# Each client its own device and command: a reply to another's request would show in its header.
clients=("1 2B 60" "2 21 60" "7 2B 60" "7 21 60")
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
  [ "${s:-0}" = 60 ] || fail "client ${clients[$i]} sent ${s:-nothing}, not 60"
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
for c in "00 A2 00 2B" "01 A2 00 21" "06 A2 00 2B" "06 A2 00 21"; do
  [ "$(grep -c " RX A5 A5 A5 $c " "$dir/sim.out")" = 60 ] || fail "the devices did not hear 60 of $c"
done

# Every byte the devices sent went to one client or is logged as dropped, none twice.
replied=$(grep ' TX ' "$dir/sim.out" | sed 's/.* TX //' | wc -w)
dropped=$(line_dropped_bytes)
echo "bytes from the devices $replied: to clients $delivered, logged as dropped $dropped"
[ "$replied" = $((delivered + dropped)) ] || fail "$replied bytes sent by the devices, $delivered delivered and $dropped dropped"
grep -qE ": (noise|a reply cut short|a reply nobody waits for) dropped: " "$dir/daemon.log" ||
  fail "nothing from the line was logged as dropped"

finish "audiodspd with a faulty line"
