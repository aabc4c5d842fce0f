# The steps the window measurements share; sourced by measure_window.sh and measure_network.sh after
# they have set `build`.
source "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"

ticks=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks (the fields after the command name in parentheses).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
polls_to() { grep -c "RX A5 A5 A5 $1 A2 00 2B" "$tmp/sim.log" || true; }
polled() { [ "$(polls_to "$1")" -ge "$2" ]; }  # polled ADDRESS N: N polls to that address heard

# The simulator (devices 1, 2, 7) on a pty whose path goes to `pty`; it prints its terminal, then
# (line-buffered) every frame it hears to $tmp/sim.log.
start_sim() {
  stdbuf -oL "$build/app/audiodsp-sim" --ids 1,2,7 --trace >"$tmp/sim.log" 2>&1 &
  pids+=($!)
  wait_for 5 test -s "$tmp/sim.log" || { echo "audiodsp-sim did not start" >&2; exit 1; }
  pty=$(head -n1 "$tmp/sim.log")
}

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x900x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  pids+=($!)
  # On a loaded machine its start (the keyboard map compiled among it) can take several seconds.
  wait_for 20 test -s "$tmp/display" || { echo "Xvfb did not start:" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$(cat "$tmp/display")"
}

# open_window PORT [OPTION...]: starts audiodsp with PORT as --port (its output to $tmp/app.log),
# lets the start-up search end and connects to device 1; the process goes to `app`.
open_window() {
  local port=$1 before wid height menu ports
  shift
  before=$(polls_to 09)
  "$build/app/audiodsp" --port "$port" "$@" >"$tmp/app.log" 2>&1 &
  app=$!
  pids+=($app)
  # The start-up search probes addresses 0..9 of every port, this one among them, 500 ms apart.
  wait_for 30 polled 09 $((before + 1)) || { echo "the start-up search never reached $port" >&2; exit 1; }
  ports=$("$build/app/audiodsp" --list-ports --port "$port" | wc -l)
  sleep $((5 * ports + 2))  # the other ports' probes, then the whole window shows

  # Connect: the button "Disconnect" at (55, 57) in the device bar, 84 x 25, below the menu bar; the
  # port named on the command line is the one chosen.
  wid=$(xdotool search --sync --name '^Audio $' | head -n1)
  height=$(xdotool getwindowgeometry "$wid" | awk '/Geometry/ { split($2, s, "x"); print s[2] }')
  menu=$((height - (753 - 39)))
  before=$(polls_to 00)
  xdotool mousemove --window "$wid" 97 $((menu + 69)) click 1
  wait_for 10 polled 00 $((before + 2)) || { echo "audiodsp did not connect on $port" >&2; exit 1; }
  sleep 2
}
