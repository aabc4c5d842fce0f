#!/usr/bin/env bash
# audiodspctl against audiodsp-sim on a pseudo-terminal, paced at 9600 baud: the time of a bank backup
# next to the time its bytes need on the wire, a search of 255 addresses next to the window's full
# search, and a set of one value with its read-back. Prints a table of the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps >/dev/null
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target audiodspctl audiodsp-sim >/dev/null
ctl=build/app/audiodspctl
sim=build/app/audiodsp-sim
dir=$(mktemp -d)
trap 'kill $simpid 2>/dev/null; rm -rf "$dir"' EXIT
"$sim" --ids 1,2,7 --link "$dir/line" < /dev/null >/dev/null 2>&1 &
simpid=$!
for _ in $(seq 50); do [ -e "$dir/line" ] && break; sleep 0.1; done

seconds() {  # seconds COMMAND...: wall time of one run
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  calc "$end - $start"
}
calc() { awk "BEGIN { print $1 }"; }

wire=$(calc "20 * (12 + 332) * 10 / 9600")            # requests and replies on the wire
delays=$(calc "20 * 0.005")                               # the simulator's reply delay
bank=$(seconds "$ctl" -p "$dir/line" backup bank "$dir/bank")
search=$(seconds "$ctl" -p "$dir/line" search --ids 1-255)
window_search=$(calc "256 * 0.1")                         # the window's 100 ms per address
set_one=$(seconds "$ctl" -p "$dir/line" set high.gain=-3)
window_bank=$(calc "20 * 0.7 + 0.7")                      # 700 ms a request, the last reply after

printf '| figure | target | measured |\n|---|---|---|\n'
limit=$(calc "1.15 * ($wire + $delays)")
ratio=$(calc "$bank / ($wire + $delays)")
printf '| bank backup, 20 groups | under 1.15 x (%.2f s on the wire + %.2f s of reply delays) = %.2f s | %.2f s (%.3f x) |\n' \
  "$wire" "$delays" "$limit" "$bank" "$ratio"
printf '| the window'"'"'s bank save, for comparison | | about %.1f s (its 700 ms spacing) |\n' "$window_bank"
printf '| search of 255 addresses, 3 devices | no slower than the window'"'"'s %.1f s | %.2f s |\n' "$window_search" "$search"
printf '| set of one value with its read-back | under 1 s | %.2f s |\n' "$set_one"
