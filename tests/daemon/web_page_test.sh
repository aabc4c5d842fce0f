#!/usr/bin/env bash
# audiodspd's page in headless chromium (selenium) against the real daemon and audiodsp-sim on a
# pseudo-terminal, over TCP with a token: the page asks for the token, fills the line and device list,
# shows a temperature the simulator changes without a reload, a gain typed on the page reaches the wire
# as the same block frame audiodspctl sends for it, presets are stored and recalled, the mutes and
# polarity reach the wire as the window's frames, the page retries with longer waits while the daemon
# is away and is live again when it is back, and the line's loss shows. Exits 77 (skipped) when
# chromium, its driver or selenium is not installed.
#   web_page_test.sh AUDIODSPD AUDIODSPCTL AUDIODSP_SIM [SCREENSHOT_DIR]
set -uo pipefail
for need in /usr/bin/chromium /usr/bin/chromedriver; do
  [ -x "$need" ] || { echo "SKIP: $need is not installed (scripts/deps installs it)"; exit 77; }
done
/usr/bin/python3 -c 'import selenium' 2> /dev/null || { echo "SKIP: python3-selenium is not installed"; exit 77; }
daemon=$1
ctl=$2
sim=$3
shots=${4:-}
source "$(dirname "$0")/daemon_test_lib.sh"
driver=$(dirname "$0")/web_page_test.py
token=t0ken-for-the-page
printf '%s\n' "$token" > "$dir/token"
chmod 600 "$dir/token"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
web=$(cd "$(dirname "$0")/../../web" && pwd)

start_sim --ids 1
daemon_options=(--ids 1 --poll 0.5 --http "127.0.0.1:$port" --token-file "$dir/token" --web-root "$web")
start_daemon "${daemon_options[@]}"
waitfor grep -q "API on .* and on 127.0.0.1:$port" "$dir/daemon.log" || fail "the API did not start"
code=$(curl -s -o "$dir/index.html" -w '%{http_code}' --max-time 10 "http://127.0.0.1:$port/")
[ "$code" = 200 ] && cmp -s "$dir/index.html" "$web/index.html" || fail "GET / without a token: $code"

steps=(token temp gain presets screens)

# page STEP...: the steps in a browser of their own, each of which must pass.
page() {
  /usr/bin/python3 "$driver" "http://127.0.0.1:$port/" "$token" "$dir" "$@" > "$dir/page.out" 2>&1
  local rc=$?
  cat "$dir/page.out"
  [ "$rc" = 0 ] || fail "the page's checks (exit $rc)"
  for step in "$@"; do
    grep -qx "ok $step" "$dir/page.out" || fail "the step $step did not pass"
  done
}
page "${steps[@]}"

# The page's -3 dB on High: the High output block, gain index 170 (0xAA), as the window builds it.
high_frames() { grep ' RX A5 A5 A5 00 A1 00 00 00 00 08 ' "$dir/sim.out" | sed 's/.* RX //'; }
if [[ " ${steps[*]} " == *" gain "* ]]; then
  grep -qx "wire high.gain -3" "$dir/page.out" || fail "the page did not reach the gain's wire check"
  page_frame=$(high_frames | tail -1)
  [ "$(high_frames | wc -l)" = 1 ] || fail "the page wrote the High block $(high_frames | wc -l) times: $(high_frames)"
  [ "$page_frame" = "A5 A5 A5 00 A1 00 00 00 00 08 AA 01 00 00 00 00 00 00 02 AA" ] ||
    fail "the page's high.gain -3 on the wire: $page_frame"
  # audiodspctl, on the daemon's line as the window uses it, sends the same frame for the same value.
  "$ctl" -p "$sock" set -d 1 high.gain=0 > /dev/null || fail "audiodspctl set high.gain=0"
  "$ctl" -p "$sock" set -d 1 high.gain=-3 > /dev/null || fail "audiodspctl set high.gain=-3"
  [ "$(high_frames | tail -1)" = "$page_frame" ] || fail "audiodspctl's frame $(high_frames | tail -1) is not the page's"
fi

# "Stage left" stored as slot 5 (the name in 20 bytes, NUL padded), then slot 5 recalled.
grep -qx "wire preset 5 Stage left" "$dir/page.out" || fail "the page did not reach the presets' wire check"
grep -q " RX A5 A5 A5 00 A1 05 27 00 00 14 53 74 61 67 65 20 6C 65 66 74$(printf ' 00%.0s' $(seq 10)) E8 AA\$" \
  "$dir/sim.out" || fail "no store frame of \"Stage left\" into slot 5 on the wire"
grep -q " RX A5 A5 A5 00 A2 05 28 00 00 00 8F AA\$" "$dir/sim.out" || fail "no recall frame of slot 5 on the wire"

# The daemon stopped under the page and started again when the page has retried thrice.
/usr/bin/python3 "$driver" "http://127.0.0.1:$port/" "$token" "$dir" reconnect > "$dir/reconnect.out" 2>&1 &
pagepid=$!
for _ in $(seq 600); do [ -e "$dir/stop-daemon" ] || ! kill -0 $pagepid 2> /dev/null && break; sleep 0.1; done
if [ -e "$dir/stop-daemon" ]; then
  kill "$daemonpid"
  wait "$daemonpid"
  for _ in $(seq 600); do [ -e "$dir/start-daemon" ] || ! kill -0 $pagepid 2> /dev/null && break; sleep 0.1; done
  start_daemon "${daemon_options[@]}"
fi
wait $pagepid || fail "the page's checks when the daemon was away (exit $?)"
cat "$dir/reconnect.out"
grep -qx "ok reconnect" "$dir/reconnect.out" || fail "the step reconnect did not pass"

# High muted, Main's polarity inverted, the master volume to Mute and back to 0.0 dB: the High block
# with its on flag 0, then the Main block thrice, each as the window builds it, and no other write.
heard=$(wc -l < "$dir/sim.out")
# The line lost is the last step, as it takes the simulator away.
page toggles lost
tail -n +$((heard + 1)) "$dir/sim.out" | grep ' RX A5 A5 A5 00 A1 ' | sed 's/.* RX //' > "$dir/toggles.frames"
diff - "$dir/toggles.frames" > "$dir/toggles.diff" <<FRAMES || fail "the toggles' frames: $(cat "$dir/toggles.diff")"
A5 A5 A5 00 A1 00 00 00 00 08 AA 00 00 00 00 00 00 00 03 AA
A5 A5 A5 00 A1 00 03 00 00 08 00 00 2D 01 00 00 01 00 87 AA
A5 A5 A5 00 A1 00 03 00 00 08 00 00 00 00 00 00 01 00 AB AA
A5 A5 A5 00 A1 00 03 00 00 08 00 00 2D 01 00 00 01 00 87 AA
FRAMES

if [ -n "$shots" ]; then
  cp "$dir/web-desktop.png" "$dir/web-phone.png" "$shots/" || fail "no screenshots"
fi
finish "audiodspd web page"
