#!/usr/bin/env bash
# audiodspctl on groups without writing to a device: diff between group files, bank slots and devices,
# set --file, and restore --dry-run, against audiodsp-sim on a pseudo-terminal. Checks what each command
# prints, its exit code and the files' bytes.
#   group_files_test.sh AUDIODSPCTL AUDIODSP_SIM
set -uo pipefail
ctl=$1
sim=$2
source "$(dirname "$0")/ctl_test_lib.sh"
start_sim --ids 1,2
with_port=  # each command names its port, or none
same() { cmp -s "$1" "$2" || fail "$1 and $2 differ"; }

# Device 1 neutral, device 2 changed in two fields; files of both, and a bank of device 1 with slot 4
# taken from device 2's group.
expect 0 -p "$port" set -d 2 high.gain=-3 main.eq3.peq-gain=-2.4
expect 0 -p "$port" backup group -d 1 "$dir/one"
expect 0 -p "$port" backup group -d 2 "$dir/two"
expect 0 -p "$port" backup bank -d 1 "$dir/bank"
# The check byte of a group line: the XOR of frame bytes 3..329.
checkbyte() { local c=0 i; for ((i = 6; i < 660; i += 2)); do c=$((c ^ 16#${1:i:2})); done; printf '%02X' "$c"; }
two=$(head -c 664 "$dir/two")
four=$(sed -n 4p "$dir/bank" | tr -d '\r')
four="${four:0:20}${two:20:640}"
{ sed -n 1,3p "$dir/bank"; printf '%s%sAA\r\n' "$four" "$(checkbyte "$four")"; sed -n '5,$p' "$dir/bank"; } > "$dir/bank4"
changes=$'high.gain: 0.0 -> -3.0\nmain.eq3.peq-gain: 0.0 -> -2.4'

# Every pair of source kinds; a device is read, never written.
while IFS='|' read -r left right expected; do
  expect 0 -p "$port" diff "${left//@/$dir/}" "${right//@/$dir/}"
  if [ "$expected" = same ]; then is ""; else is "$changes"; fi
done <<'PAIRS'
@one|@two|changes
@one|@bank#3|same
@one|@bank4#4|changes
@bank4#3|@bank4#4|changes
@two|device:2|same
device:1|@bank4#4|changes
device:1|device:2|changes
PAIRS
# The other way round, the sides swap.
expect 0 -p "$port" diff device:2 "$dir/one"
is $'high.gain: -3.0 -> 0.0\nmain.eq3.peq-gain: -2.4 -> 0.0'
# JSON: a list of {key, left, right}; nothing differing is an empty list.
expect 0 --json diff "$dir/one" "$dir/two"
[ "$(tr -d ' \n' <<<"$out")" = '[{"key":"high.gain","left":0.0,"right":-3.0},{"key":"main.eq3.peq-gain","left":0.0,"right":-2.4}]' ] ||
  { fail "diff --json:"; echo "$out"; }
expect 0 --json diff "$dir/one" "$dir/bank#1"
is "[]"
# --exit-code: 6 when they differ, 0 when not; without it 0 either way.
expect 6 diff --exit-code "$dir/one" "$dir/two"
expect 0 diff --exit-code "$dir/one" "$dir/bank#2"
# A file whose whole name has the '#' is that file.
cp "$dir/two" "$dir/show#2"
expect 0 diff "$dir/one" "$dir/show#2"
is "$changes"
# Damaged and missing files exit 4 with a restore's messages; what names no group is a usage error.
printf 'A5A5\r\n' > "$dir/damaged"
while IFS='|' read -r code left right message; do
  expect "$code" diff "${left//@/$dir/}" "${right//@/$dir/}"
  errs "${message//@/$dir/}"
done <<'CASES'
4|@damaged|@one|audiodspctl: @damaged: File damaged. Line 1 has 4 characters, not 664.
4|@one|@one#3|audiodspctl: @one: File damaged. It has 1 lines, not 20.
4|@bank|@one|audiodspctl: @bank: File damaged. Its 20 lines has 13280 characters, not 664.
4|@one|@missing|audiodspctl: Cannot read "@missing": No such file or directory.
4|@|@one|audiodspctl: Cannot read "@": it is a directory.
1|@bank#21|@one|audiodspctl: @bank#21: FILE#N names stored group N of a bank file, 1..20
1|device:0|@one|audiodspctl: device:0: a device is device:ID, with an ID 1..255
1|device:1|@one|audiodspctl: no port: give one with -p
CASES
expect 3 -p "$port" diff device:9 "$dir/one"
errs "device 9: the device did not answer"

# set --file gives the file the device saves after the same set, byte for byte.
cp "$dir/one" "$dir/edited"
expect 0 set --file "$dir/edited" high.gain=-3.04 main.eq3.gain=-2.5 low.gain=+3
is "$dir/edited: 3 value(s) set"
errs "warning: low.gain: 3 dB is out of range (-20 .. 0 dB), set to 0 dB"
expect 0 -p "$port" set -d 1 high.gain=-3.04 main.eq3.gain=-2.5 low.gain=+3
expect 0 -p "$port" backup group -d 1 "$dir/one-after"
same "$dir/edited" "$dir/one-after"
# A bank slot: that line changes, the other 19 stay byte for byte.
cp "$dir/bank" "$dir/bank-edited"
expect 0 set --file "$dir/bank-edited#4" high.gain=-3 main.eq3.peq-gain=-2.4
same "$dir/bank-edited" "$dir/bank4"
# No device with it: -p, -d and --from are usage errors; a port from the environment is no -p.
for args in "-p $port" "-d 2" "--from 2"; do
  # shellcheck disable=SC2086
  expect 1 set $args --file "$dir/edited" high.gain=-6
  errs "set --file: no -p, -d or --from"
done
cp "$dir/edited" "$dir/before"
out=$(AUDIODSP_PORT=$port "$ctl" set --file "$dir/edited" high.gain=-6 2>"$dir/err") || fail "set --file with AUDIODSP_PORT"
expect 0 diff "$dir/before" "$dir/edited"
is "high.gain: -3.0 -> -6.0"
expect 1 set --file "$dir/edited" device.threshold=60
errs "device.threshold: kept in the device's settings, not in a group file"
expect 4 set --file "$dir/damaged" high.gain=-6
errs "$dir/damaged: File damaged. Line 1 has 4 characters, not 664."
# A read-only file is refused (also for root) and kept; --force saves it and it stays read-only.
cp "$dir/edited" "$dir/before"
chmod 444 "$dir/edited"
expect 4 set --file "$dir/edited" high.gain=-9
errs "Cannot save \"$dir/edited\": it is read-only (--force saves it anyway)."
same "$dir/edited" "$dir/before"
expect 0 set --file "$dir/edited" --force high.gain=-9
[ "$(stat -c %a "$dir/edited")" = 444 ] || fail "--force changed the file's permissions"
expect 0 diff "$dir/before" "$dir/edited"
is "high.gain: -6.0 -> -9.0"
# Through a symbolic link: the file it points to is saved, the link stays a link.
ln -s two "$dir/link"
expect 0 set --file "$dir/link" mid.mute=true
[ -L "$dir/link" ] || fail "set --file replaced the symbolic link"
expect 0 diff "$dir/bank4#4" "$dir/two"
is "mid.mute: false -> true"

# restore --dry-run: the device is read, the changes, frames and time told, no write frame goes out.
out=$("$ctl" -p "$port" --trace restore group -d 1 --dry-run "$dir/two" 2>"$dir/err"); got=$?
[ "$got" = 0 ] || { fail "restore group --dry-run exited $got"; cat "$dir/err"; }
grep -q ' TX A5 A5 A5 00 A1' "$dir/err" && fail "restore group --dry-run wrote to the device"
grep -qF 'mid.mute: false -> true' <<<"$out" || { fail "dry run lacks the change:"; echo "$out"; }
grep -qF '    0.000 TX A5 A5 A5 00 A1 00 28 00 01 40' <<<"$out" || { fail "dry run lacks the header frame:"; echo "$out"; }
grep -qF 'ID 1: dry run: 2 field(s) would change; 3 frames, 0.805 s' <<<"$out" || { fail "dry run summary:"; echo "$out"; }
expect 0 -p "$port" backup group -d 1 "$dir/still"
same "$dir/still" "$dir/one-after"
out=$("$ctl" -p "$port" --trace --json restore bank -d 1 --dry-run "$dir/bank4" 2>"$dir/err"); got=$?
[ "$got" = 0 ] || { fail "restore bank --dry-run exited $got"; cat "$dir/err"; }
grep -q ' TX A5 A5 A5 00 A1' "$dir/err" && fail "restore bank --dry-run wrote to the device"
grep -qF '"group": 4' <<<"$out" && grep -qF '"dry_run": true' <<<"$out" || { fail "bank dry run:"; echo "$out"; }
[ "$(grep -c '"bytes"' <<<"$out")" = 60 ] || fail "bank dry run does not list 60 frames"
expect 1 -p "$port" restore group -d broadcast --dry-run "$dir/two"
errs "--dry-run: not with broadcast"

[ $failures -eq 0 ] && echo "audiodspctl diff, set --file and restore --dry-run: as expected"
exit $((failures > 0))
