#!/usr/bin/env bash
# audiodspd's set-up: a config file with the same names as the options, the command line winning over
# it, a config file it cannot take, and the folder and socket modes for a user and as a service.
#   audiodspd_setup_test.sh AUDIODSPD AUDIODSP_SIM
set -uo pipefail
daemon=$1
sim=$2
. "$(dirname "$0")/daemon_test_lib.sh"
stopdaemon() { kill "$daemonpid" 2>/dev/null; wait "$daemonpid" 2>/dev/null; daemonpid=; }

start_sim --ids 1

# The lines and options from a config file; a line on the command line wins over the file's.
cat > "$dir/a.conf" <<EOF
line = ["$dir/no-such-line"]
reply-timeout = 150
runtime-dir = "$dir/conf-run"
EOF
"$daemon" --config "$dir/a.conf" "$dir/line" 2> "$dir/a.log" &
daemonpid=$!
waitfor test -S "$dir/conf-run/line" || { fail "no socket from the config's runtime folder:"; cat "$dir/a.log"; }
stopdaemon
printf 'line = ["%s"]\n' "$dir/line" > "$dir/b.conf"
"$daemon" --config "$dir/b.conf" 2> "$dir/b.log" &  # in $XDG_RUNTIME_DIR/audiodsp
daemonpid=$!
waitfor test -S "$dir/audiodsp/line" || { fail "the config's line is not served:"; cat "$dir/b.log"; }
[ "$(stat -c %a "$dir/audiodsp")" = 700 ] || fail "user folder mode $(stat -c %a "$dir/audiodsp")"
[ "$(stat -c %a "$dir/audiodsp/line")" = 600 ] || fail "user socket mode $(stat -c %a "$dir/audiodsp/line")"
stopdaemon

# Config files it cannot take: an unknown name, a value out of range, a file that is not there.
printf 'line = ["%s"]\nreply-timout = 150\n' "$dir/line" > "$dir/typo.conf"
printf 'line = ["%s"]\nreply-timeout = 0\n' "$dir/line" > "$dir/range.conf"
for conf in typo range missing; do
  "$daemon" --runtime-dir "$dir/bad" --config "$dir/$conf.conf" > /dev/null 2> "$dir/$conf.err"
  rc=$?
  [ "$rc" = 1 ] || fail "config $conf: exit $rc, not 1"
  [ -s "$dir/$conf.err" ] || fail "config $conf: no message"
  [ -e "$dir/bad/line" ] && fail "config $conf: the line was served anyway"
done
grep -q 'reply-timout' "$dir/typo.err" || { fail "the unknown name is not named:"; cat "$dir/typo.err"; }

# As a service: the folder open to the group to pass, the sockets to read and write.
RUNTIME_DIRECTORY=$dir/service "$daemon" --service "$dir/line" 2> "$dir/s.log" &
daemonpid=$!
waitfor test -S "$dir/service/line" || { fail "no service socket in \$RUNTIME_DIRECTORY:"; cat "$dir/s.log"; }
[ "$(stat -c %a "$dir/service")" = 750 ] || fail "service folder mode $(stat -c %a "$dir/service")"
[ "$(stat -c %a "$dir/service/line")" = 660 ] || fail "service socket mode $(stat -c %a "$dir/service/line")"
stopdaemon

finish "audiodspd set-up"
