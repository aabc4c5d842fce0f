#!/usr/bin/env bash
# Takes the screenshots in docs/ of the window on the demo line under Xvfb, driving it with the
# mouse and keyboard as a user would: the start-up search, its result, connected with High's EQ
# panel open, band 2 dragged up, High's gain pop-up with the fader moved, and the initial data box
# of a broadcast connection. Run after a build; AUDIODSP names the program if it is not
# build/app/audiodsp.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps xdotool imagemagick
export AUDIODSP=${AUDIODSP:-build/app/audiodsp}
exec xvfb-run -a -s "-screen 0 1024x900x24" bash -c '
  set -e
  shot() { import -window root -crop 750x760+0+0 "docs/$1.png"; }
  click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }
  "$AUDIODSP" --demo & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  sleep 3; shot startup-search
  sleep 9; shot search-result
  click 96 88 5                        # Connect
  click 250 166 2                      # High: EQ/HPF/LPF
  click 117 326 0.5                    # band 2 frequency: 1000, Enter
  xdotool key ctrl+a type 1000; xdotool key Return; sleep 1
  shot high-eq-panel
  xdotool mousemove 439 529 mousedown 1 sleep 0.3 mousemove 300 500 sleep 0.3 \
    mousemove 450 490 sleep 0.3 mouseup 1; sleep 2
  shot connected-band-dragged
  click 719 262                        # close the EQ panel
  click 178 166                        # High: Gain
  xdotool mousemove 290 262 mousedown 1 sleep 0.3 mousemove 290 300 sleep 0.3 mouseup 1; sleep 1
  shot gain-popup
  click 393 189 0.5                    # close the pop-up
  click 96 88 2                        # Disconnect
  click 181 88                         # Broadcast Mode
  xdotool key Return; sleep 0.5        # "The broadcast mode has been opened."
  click 96 64                          # Connect: the broadcast notice
  xdotool key alt+y; sleep 1.5
  shot initial-data-box' _

