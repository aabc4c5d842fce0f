#!/usr/bin/env bash
# Measures the window program on a line reached through the real ser2net on 127.0.0.1 next to the
# same line opened directly as a pty, in one run, and prints the figures:
#   - the time from Enter in an EQ band field to the first byte of the band's frame where the
#     simulator hears it, and the part of it from the window's write to there
#     (bench_window_latency --line pty|rfc2217|socket);
#   - CPU of the real `audiodsp` (on an Xvfb display, connected to audiodsp-sim) while idle, with
#     the simulator's pty as its port and with the same pty served by ser2net as rfc2217:// and
#     socket://, and once more as rfc2217:// with ser2net's character delay off; ser2net's own CPU
#     over the same periods; and the time from a keep-alive poll written to its reply read by the
#     window (from the window's --trace: the TX time is the write, the RX time the receive pass).
# CPU is utime + stime from /proc/<pid>/stat over the period, as in measure_window.sh, and beside it
# the scheduler's run time of the process's threads (/proc/<pid>/task/*/schedstat). Not run by CI.
#   bench/measure_network.sh           IDLE_SECONDS=30 REPEAT=20 by default
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps xdotool ser2net
build=${BUILD_DIR:-build}
idle=${IDLE_SECONDS:-30}
repeat=${REPEAT:-20}

cmake -S . -B "$build" -G Ninja -DAUDIODSP_QT=ON -DAUDIODSP_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target audiodsp audiodsp-sim bench_window_latency >/dev/null

. bench/window_steps.sh

# The scheduler's run time of all the process's threads in ns: the same CPU without the ticks'
# 10 ms steps, which at these shares are what tells two lines apart.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f", s }'; }
percent() {  # percent TICKS SECONDS: CPU per cent of one core
  awk -v d="$1" -v t="$ticks" -v s="$2" 'BEGIN { printf "%.2f", 100 * d / t / s }'
}
percent_ns() {  # percent_ns NANOSECONDS SECONDS
  awk -v d="$1" -v s="$2" 'BEGIN { printf "%.3f", 100 * d / 1e9 / s }'
}
# Something listens on the TCP port. Read from /proc, not by connecting: a connection to ser2net
# opens the pty, and ser2net holds it a while after.
taken() {
  awk -v p="$(printf ':%04X' "$1")" '$4 == "0A" && substr($2, length($2) - 4) == p { f = 1 }
    END { exit !f }' /proc/net/tcp /proc/net/tcp6
}
free_port() {
  local p=$1
  while taken "$p"; do p=$((p + 1)); done
  echo "$p"
}

echo "machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Edit to first byte: one program run per line, each with its own simulator, tap and server.
declare -A latency transit
for line in pty rfc2217 socket; do
  if ! "$build/bench/bench_window_latency" --repeat "$repeat" --line "$line" >"$tmp/latency-$line.log" \
    2>"$tmp/latency-$line.err"; then
    cat "$tmp/latency-$line.log" "$tmp/latency-$line.err" >&2
    exit 1
  fi
  cat "$tmp/latency-$line.log"
  latency[$line]=$(grep '^enter-to-wire' "$tmp/latency-$line.log")
  transit[$line]=$(grep '^write-to-wire' "$tmp/latency-$line.log")
done
load_latency=$(cut -d' ' -f1-3 /proc/loadavg)

# Idle CPU: one simulator on a pty; the window opens it directly or through ser2net.
start_sim
start_xvfb

rfc2217_port=$(free_port 7301)
socket_port=$(free_port $((rfc2217_port + 1)))
prompt_port=$(free_port $((socket_port + 1)))
# The window's settings on the raw port come from the server: 9600n81 there. By default ser2net
# holds what the device sends until the line has been quiet for two characters, at most 20 ms;
# the third connection forwards every byte at once.
{
  echo "connection: &rfc2217"
  echo "  accepter: telnet(rfc2217),tcp,127.0.0.1,$rfc2217_port"
  echo "  connector: serialdev,$pty,9600n81,local"
  echo "connection: &socket"
  echo "  accepter: tcp,127.0.0.1,$socket_port"
  echo "  connector: serialdev,$pty,9600n81,local"
  echo "connection: &prompt"
  echo "  accepter: telnet(rfc2217),tcp,127.0.0.1,$prompt_port"
  echo "  connector: serialdev,$pty,9600n81,local"
  echo "  options:"
  echo "    chardelay: false"
} >"$tmp/ser2net.yaml"
# -u: no UUCP lock files; the pty is ours. -P: a pid file of its own, since ser2net deletes the
# file when it ends (as root, "-P /dev/null" would take /dev/null away from the machine).
ser2net -n -u -c "$tmp/ser2net.yaml" -P "$tmp/ser2net.pid" >"$tmp/ser2net.log" 2>&1 &
server=$!
pids+=($server)
for p in "$rfc2217_port" "$socket_port" "$prompt_port"; do
  wait_for 10 taken "$p" || { echo "ser2net does not listen on $p" >&2; exit 1; }
done

# Poll of device 1 to its reply in the window's trace: min, median and max over every answered one.
reply_times() {
  awk '/ TX A5 A5 A5 00 A2 00 2B / { t = $1; next }
       / RX A5 A5 A5 00 52 00 2B / && t != "" { print ($1 - t) * 1000; t = "" }' "$1" | sort -n |
    awk '{ v[NR] = $1 }
      END { if (NR == 0) print "none"; else
              printf "min %.0f ms, median %.0f ms, max %.0f ms", v[1], v[int(NR / 2) + 1], v[NR] }'
}

# idle_window PORT: starts audiodsp on PORT, connects to device 1 and sets cpu_app, cpu_server
# (ser2net over the same period), polls (keep-alive polls heard by the device) and replies (poll
# to reply in the window); then ends it.
idle_window() {
  local before app0 srv0 appns srvns traced
  open_window "$1" --trace
  traced=$(wc -l <"$tmp/app.log")  # the idle period's frames come after these lines
  before=$(polls_to 00)
  app0=$(cpu_ticks "$app")
  srv0=$(cpu_ticks "$server")
  appns=$(cpu_ns "$app")
  srvns=$(cpu_ns "$server")
  sleep "$idle"
  cpu_app="$(percent $(($(cpu_ticks "$app") - app0)) "$idle") %"
  cpu_app+=" (run time $(percent_ns $(($(cpu_ns "$app") - appns)) "$idle") %)"
  cpu_server="$(percent $(($(cpu_ticks "$server") - srv0)) "$idle") %"
  cpu_server+=" (run time $(percent_ns $(($(cpu_ns "$server") - srvns)) "$idle") %)"
  polls=$(($(polls_to 00) - before))
  tail -n +$((traced + 1)) "$tmp/app.log" >"$tmp/idle.log"
  replies=$(reply_times "$tmp/idle.log")
  kill "$app"
  wait "$app" 2>/dev/null || true
  sleep 1  # ser2net lets the pty go about 100 ms after a connection ends
}

lines=(pty rfc2217 socket prompt)
declare -A idle_app idle_server idle_polls idle_replies
for line in "${lines[@]}"; do
  case $line in
    pty) port=$pty ;;
    rfc2217) port=rfc2217://127.0.0.1:$rfc2217_port ;;
    socket) port=socket://127.0.0.1:$socket_port ;;
    prompt) port=rfc2217://127.0.0.1:$prompt_port ;;
  esac
  idle_window "$port"
  idle_app[$line]=$cpu_app
  idle_server[$line]=$cpu_server
  idle_polls[$line]=$polls
  idle_replies[$line]=$replies
done
idle_server[pty]+=" (no connection)"

declare -A edit transfer
for line in pty rfc2217 socket; do
  edit[$line]=${latency[$line]#enter-to-wire over * edits: }
  transfer[$line]=${transit[$line]#write-to-wire over * edits: }
done
edit[prompt]="not measured"
transfer[prompt]="not measured"

row() {  # row LABEL ARRAY: a table row with the array's value for every line
  local -n values=$2
  local out="| $1 |"
  for line in "${lines[@]}"; do out+=" ${values[$line]} |"; done
  echo "$out"
}

echo
echo "| figure | pty | ser2net, rfc2217:// | ser2net, socket:// | ser2net (chardelay: false), rfc2217:// |"
echo "|---|---|---|---|---|"
row "Enter in a band field to the frame's first byte at the simulator, ${repeat} edits" edit
row "of that, from the window's write to the simulator" transfer
row "audiodsp connected to audiodsp-sim, Xvfb, idle ${idle} s: CPU of one core (utime + stime; run time)" idle_app
row "ser2net over the same period: CPU of one core" idle_server
row "keep-alive polls heard by the device in that time" idle_polls
row "a keep-alive poll written to its reply read by the window (the 50 ms gather pause included)" idle_replies
echo
echo "load after the latency runs: ${load_latency}; after: $(cut -d' ' -f1-3 /proc/loadavg)"
