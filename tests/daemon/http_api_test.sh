#!/usr/bin/env bash
# audiodspd's HTTP API against the real daemon and audiodsp-sim on a pseudo-terminal: the lines over the
# API's unix socket and over TCP with and without the token, the line's events when it is lost and back,
# and the set-ups it refuses at start (an address other than loopback without a token file, a token file
# others may read or that holds nothing).
#   http_api_test.sh AUDIODSPD AUDIODSP_SIM
set -uo pipefail
daemon=$1
sim=$2
source "$(dirname "$0")/daemon_test_lib.sh"
events=$(dirname "$0")/api_events.py
token=t0ken-for-the-tests
printf '%s\n' "$token" > "$dir/token"
chmod 600 "$dir/token"
freeport() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Refused at start, with a message, before any line is served: exit 1.
printf '%s\n' "$token" > "$dir/open-token"
chmod 644 "$dir/open-token"
: > "$dir/empty-token"
chmod 600 "$dir/empty-token"
while IFS='|' read -r options says; do
  # shellcheck disable=SC2086
  "$daemon" --runtime-dir "$dir/refused" $options "$dir/line" > /dev/null 2> "$dir/refused.err"
  rc=$?
  [ "$rc" = 1 ] || fail "$options: exit $rc, not 1"
  grep -qF "$says" "$dir/refused.err" || fail "$options: $(cat "$dir/refused.err"), not: $says"
  [ -e "$dir/refused/line" ] && fail "$options: the line was served anyway"
  [ -e "$dir/refused/api" ] && fail "$options: the API was served anyway"
done <<LIST
--http 0.0.0.0:8080|audiodspd: --http 0.0.0.0:8080: an address other than loopback needs --token-file FILE
--http 192.0.2.1:8080|an address other than loopback needs --token-file FILE
--http 127.0.0.1:8080 --token-file $dir/open-token|audiodspd: the token file $dir/open-token may be read by others (mode 644); make it readable by its owner only (chmod 600)
--http 0.0.0.0:8080 --token-file $dir/empty-token|audiodspd: the token file $dir/empty-token holds no token
--token-file $dir/none|audiodspd: cannot read the token file $dir/none
--http localhost:8080|localhost:8080: an IP address and a port
LIST

start_sim --ids 1
port=$(freeport)
start_daemon --poll 0 --http "127.0.0.1:$port" --token-file "$dir/token"
api=$run/api
waitfor test -S "$api" || fail "no API socket at $api"
[ "$(stat -c %a "$api")" = 600 ] || fail "the API socket's mode is $(stat -c %a "$api"), not the lines' 600"
waitfor grep -q "API on $api and on 127.0.0.1:$port" "$dir/daemon.log" || fail "the API was not logged"

# status BODYFILE CURL-ARGS...: the status, the body to the file.
status() { local out=$1; shift; curl -s -o "$out" -w '%{http_code}' --max-time 10 "$@"; }
lines_are() {  # lines_are FILE OPEN: the one line, its path and whether it is open
  python3 - "$1" "$dir/line" "$2" <<'PY'
import json, sys
got = json.load(open(sys.argv[1]))
want_open = sys.argv[3] == "true"
ok = (isinstance(got, list) and len(got) == 1 and got[0]["path"] == sys.argv[2]
      and got[0]["open"] is want_open and isinstance(got[0]["name"], str) and got[0]["name"])
sys.exit(0 if ok else 1)
PY
}
code=$(status "$dir/unix.json" --unix-socket "$api" http://localhost/api/v1/lines)
[ "$code" = 200 ] || fail "GET /api/v1/lines on the unix socket: $code"
lines_are "$dir/unix.json" true || fail "the lines on the unix socket: $(cat "$dir/unix.json")"

url=http://127.0.0.1:$port/api/v1/lines
while IFS='|' read -r header want body; do
  args=()
  [ -n "$header" ] && args=(-H "$header")
  code=$(status "$dir/tcp.json" "${args[@]}" "$url")
  [ "$code" = "$want" ] || fail "over TCP with '$header': $code, not $want"
  if [ "$want" = 200 ]; then
    cmp -s "$dir/tcp.json" "$dir/unix.json" || fail "the lines over TCP: $(cat "$dir/tcp.json")"
  else
    [ "$(cat "$dir/tcp.json")" = "$body" ] || fail "over TCP with '$header': $(cat "$dir/tcp.json")"
  fi
done <<LIST
|401|{"error":"this API needs Authorization: Bearer TOKEN"}
Authorization: Bearer wrong|403|{"error":"wrong token"}
Authorization: Bearer ${token}x|403|{"error":"wrong token"}
Authorization: Bearer $token|200|
LIST
code=$(status "$dir/none.json" -H "Authorization: Bearer $token" "http://127.0.0.1:$port/api/v1/nothing")
[ "$code" = 404 ] || fail "an unknown route: $code"
[ "$(cat "$dir/none.json")" = '{"error":"no such resource: /api/v1/nothing"}' ] || fail "404: $(cat "$dir/none.json")"
code=$(status "$dir/post.json" --unix-socket "$api" -X POST -d '{}' http://localhost/api/v1/lines)
[ "$code" = 405 ] || fail "POST /api/v1/lines: $code"

# The line lost and back, as the events tell it: over TCP after the token, and on the unix socket.
/usr/bin/python3 "$events" tcp "127.0.0.1:$port" 3 "$token" > "$dir/tcp-events" 2>&1 &
tcpevents=$!
/usr/bin/python3 "$events" unix "$api" 3 > "$dir/unix-events" 2>&1 &
unixevents=$!
waitfor grep -q '"type":"snapshot"' "$dir/tcp-events" || fail "no snapshot over TCP: $(cat "$dir/tcp-events")"
waitfor grep -q '"type":"snapshot"' "$dir/unix-events" || fail "no snapshot on the unix socket"
grep -qF "\"path\":\"$dir/line\"" "$dir/tcp-events" || fail "the snapshot's lines: $(cat "$dir/tcp-events")"
echo close >&3
waitfor grep -qF '"open":false,"type":"line"' "$dir/tcp-events" || fail "no event of the lost line"
code=$(status "$dir/lost.json" --unix-socket "$api" http://localhost/api/v1/lines)
lines_are "$dir/lost.json" false || fail "the lost line's state: $(cat "$dir/lost.json")"
exec 3>&-
wait $simpid
"$sim" --ids 1 --link "$dir/line" < /dev/null > "$dir/sim2.out" 2>&1 &
simpid=$!
wait $tcpevents $unixevents
for f in tcp-events unix-events; do
  name=$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["lines"][0]["name"])' "$dir/$f")
  [ "$(sed -n 2p "$dir/$f")" = "{\"line\":\"$name\",\"open\":false,\"type\":\"line\"}" ] || fail "$f, lost: $(cat "$dir/$f")"
  [ "$(sed -n 3p "$dir/$f")" = "{\"line\":\"$name\",\"open\":true,\"type\":\"line\"}" ] || fail "$f, back: $(cat "$dir/$f")"
done
code=$(status "$dir/back.json" --unix-socket "$api" http://localhost/api/v1/lines)
lines_are "$dir/back.json" true || fail "the line back: $(cat "$dir/back.json")"
# A WebSocket over TCP that does not show the token is closed.
/usr/bin/python3 "$events" tcp "127.0.0.1:$port" 2 > "$dir/no-token-events" 2>&1
[ "$(cat "$dir/no-token-events")" = closed ] || fail "a WebSocket without the token: $(cat "$dir/no-token-events")"

# Stopped, the daemon takes its API socket away.
kill "$daemonpid"
wait "$daemonpid"
daemonpid=
[ -e "$api" ] && fail "the API socket stays after the daemon stopped"

# Over loopback without a token file the daemon makes a token of its own, for its user alone; a line
# called "api" gets a socket of another name.
ln -s "$dir/line" "$dir/api"
port=$(freeport)
"$daemon" --runtime-dir "$dir/run2" --poll 0 --http "127.0.0.1:$port" "$dir/api" 2> "$dir/daemon2.log" &
daemonpid=$!
waitfor test -S "$dir/run2/api" || fail "no API socket beside a line called api: $(cat "$dir/daemon2.log")"
waitfor test -S "$dir/run2/line" || fail "the line called api has no socket: $(ls "$dir/run2")"
[ "$(stat -c %a "$dir/run2/api.token")" = 600 ] || fail "the made token's mode: $(stat -c %a "$dir/run2/api.token")"
made=$(cat "$dir/run2/api.token")
[ ${#made} = 32 ] || fail "the made token: $made"
code=$(status "$dir/made.json" -H "Authorization: Bearer $made" "http://127.0.0.1:$port/api/v1/lines")
[ "$code" = 200 ] || fail "the made token: $code"
grep -qF "\"path\":\"$dir/api\"" "$dir/made.json" || fail "the lines with the made token: $(cat "$dir/made.json")"
code=$(status "$dir/made.json" "http://127.0.0.1:$port/api/v1/lines")
[ "$code" = 401 ] || fail "no token with a made one: $code"

finish "audiodspd HTTP API"
