#!/usr/bin/env bash
# The window on the demo line under Xvfb, driven with the mouse and keyboard: band 2 of High set to
# 1000 Hz, then dragged on the graph; Ctrl+Z puts the curve and the marker back pixel for pixel and
# sends the band's frame as it was before the drag. Skipped (77) without xvfb-run, xdotool or import.
# Argument: the audiodsp program.
set -euo pipefail
program=$1
for tool in xvfb-run xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export program work
# The window on the X server, whatever the other Qt tests asked for (scripts/test runs them offscreen).
export QT_QPA_PLATFORM=xcb
# Every wait below is bounded: a window that never shows, or an X server that never starts, ends the
# test with what the program said instead of running into ctest's time-out.
timeout 150 xvfb-run -a -s "-screen 0 1024x900x24" bash -c '
  set -euo pipefail
  shot() { import -window root -crop 720x250+10+440 "$work/$1.png"; }
  click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }
  writes() { grep -c " TX A5 A5 A5 00 A1 " "$work/trace" || true; }
  lastWrite() { grep " TX A5 A5 A5 00 A1 " "$work/trace" | tail -1 | sed "s/.* TX //"; }
  "$program" --demo --trace > "$work/trace" 2>"$work/stderr" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  if ! timeout 60 xdotool search --sync --onlyvisible --name "^Audio" >/dev/null; then
    echo "the window did not show within 60 s (program $(kill -0 $pid 2>/dev/null && echo running || echo gone)):"
    tail -20 "$work/stderr"; tail -5 "$work/trace"
    echo "windows shown:"; xdotool search --onlyvisible --name "" getwindowname %@ 2>&1 | head -20
    echo "windows:"; xdotool search --name "" getwindowname %@ 2>&1 | head -20
    exit 1
  fi
  # The connect button shows once the start-up search is over; the handshake asks for the group.
  for i in $(seq 60); do
    click 96 88 1
    grep -q " TX A5 A5 A5 00 A2 00 28 " "$work/trace" && break
  done
  grep -q " TX A5 A5 A5 00 A2 00 28 " "$work/trace" || { echo "never connected"; exit 1; }
  sleep 4
  click 250 166 2                       # High: EQ/HPF/LPF
  click 117 326 0.5                     # band 2 frequency: 1000, Enter
  xdotool key ctrl+a type 1000; xdotool key Return; sleep 2
  click 600 600 1
  before=$(lastWrite)
  [ -n "$before" ] || { echo "the typed frequency sent nothing"; exit 1; }
  shot before
  xdotool mousemove 439 529 mousedown 1 sleep 0.3 mousemove 300 500 sleep 0.3 \
    mousemove 450 490 sleep 0.3 mouseup 1; sleep 2
  shot dragged
  dragged=$(lastWrite)
  [ "$dragged" != "$before" ] || { echo "the drag sent nothing new"; exit 1; }
  n=$(writes)
  xdotool key ctrl+z; sleep 2
  shot undone
  [ "$(writes)" -gt "$n" ] || { echo "Ctrl+Z sent nothing"; exit 1; }
  [ "$(lastWrite)" = "$before" ] || { echo "Ctrl+Z sent $(lastWrite), not $before"; exit 1; }
  if ! diff=$(compare -metric AE "$work/before.png" "$work/undone.png" null: 2>&1); then
    echo "the graph after Ctrl+Z differs from before the drag in $diff pixels"; exit 1
  fi
  if compare -metric AE "$work/before.png" "$work/dragged.png" null: 2>/dev/null; then
    echo "the drag did not change the graph"; exit 1
  fi
  echo "Ctrl+Z after the drag: graph and frame as before"
' || { status=$?; [ "$status" = 124 ] && echo "no result within 150 s (the X server or the window hung)"; exit "$status"; }
