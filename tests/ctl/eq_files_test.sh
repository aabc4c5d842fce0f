#!/usr/bin/env bash
# audiodspctl eq import and eq export against audiodsp-sim on a pseudo-terminal, in real time: the
# report as printed, the band frames on the wire (--trace), what a dry run and a bad file leave alone,
# and the exit codes.
#   eq_files_test.sh AUDIODSPCTL AUDIODSP_SIM
set -uo pipefail
ctl=$1
sim=$2
source "$(dirname "$0")/ctl_test_lib.sh"
start_sim --ids 1

printf 'Filter Settings file\r\n\r\nRoom EQ V5.20.13\r\nDated: 13-Dec-2026 10:15:02\r\n\r\nNotes:Living room\r\n\r\nEqualiser: Generic\r\nAverage 1\r\nFilter  1: ON  PK       Fc   63,0 Hz  Gain  -3,00 dB  Q  2,500\r\nFilter  2: ON  LS       Fc   80,0 Hz  Gain   2,00 dB  Q  0,80\r\nFilter  3: OFF PK       Fc    125 Hz  Gain  -4,50 dB  Q  4,000\r\nFilter  4: ON  None\r\nFilter  5: ON  PK       Fc   2489 Hz  Gain  -4,10 dB  BW Oct 1,000\r\nFilter  6: ON  HS       Fc   8000 Hz  Gain  -1,50 dB\r\n' > "$dir/room.txt"

# The import: the report, then the band frames on the wire, then the values read back.
expect 0 --trace eq import -d 1 --output high "$dir/room.txt"
contains "ID 1  high  from $dir/room.txt"
contains "filter  1  PK 63 Hz -3 dB Q 2.5"
contains "->  band 1 PEQ 62.5 Hz -3 dB Q 2.4"
contains "->  band 2 LS 62.5 Hz (corner 79.5 Hz) +2 dB"
contains "->  band 3 PEQ 125 Hz 0 dB Q 4, flat (off)"
contains "->  no band"
contains "->  band 4 PEQ 2520 Hz -4 dB Q 1.4"
contains "band 6: flat (not in the file)"
# Band 1 of High: 62.5 Hz (28), PEQ, -3 dB (69 00), shelf 0 dB (78 00), Q 2.4 (0B).
errs "TX A5 A5 A5 00 A1 00 00 03 00 08 28 00 69 00 78 00 0B 00 98 AA"
# Band 2: LS +2 dB in the shelf gain (82 00), Q kept (04).
errs "TX A5 A5 A5 00 A1 00 00 04 00 08 28 01 78 00 82 00 04 00"
contains "ID 1: bands written and read back"
expect 0 get -d 1 high.eq1.freq high.eq2.type high.eq4.q high.eq5.type high.eq5.freq
contains "high.eq1.freq=62.5"
contains "high.eq2.type=LS"
contains "high.eq4.q=1.4"
contains "high.eq5.type=HS"
contains "high.eq5.freq=10300"

# A dry run reads and reports but writes nothing.
printf 'Filter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1\n' > "$dir/one.txt"
expect 0 --trace eq import -d 1 --output high --dry-run "$dir/one.txt"
contains "->  band 1 PEQ 1000 Hz +6 dB Q 1"
noerrs "A1 00"
contains "ID 1: nothing written (--dry-run)"
expect 0 get -d 1 high.eq1.freq
contains "high.eq1.freq=62.5"

# Export in REW's form, then import of that file onto Mid gives Mid the same bands.
expect 0 eq export -d 1 --output high
contains "Filter  1: ON  PK       Fc    62.5 Hz  Gain  -3.00 dB  Q 2.400"
contains "Filter  2: ON  LS       Fc   79.55 Hz  Gain   2.00 dB"
expect 0 eq export -d 1 --output high --format rew "$dir/high.txt"
contains "ID 1: high saved to $dir/high.txt"
expect 0 eq import -d 1 --output mid "$dir/high.txt"
expect 0 get -d 1 high.eq2.freq high.eq2.shelf-gain mid.eq2.freq mid.eq2.shelf-gain mid.eq2.type mid.eq5.freq
contains "high.eq2.freq=62.5"
contains "mid.eq2.freq=62.5"
contains "mid.eq2.shelf-gain=2"
contains "mid.eq5.freq=10300"
# Equalizer APO's form of every output.
expect 0 eq export -d 1 --format eqapo
contains "Channel: 1"
contains "Channel: 4"
expect 1 eq export -d 1 --format rew
errs "a REW file holds one output; give --output, or --format eqapo"

# Bad files: nothing is written, each bad line is named, exit 4.
printf 'Filter 1: ON PK Fc 63 Hz Gain -3 dB Q 2\nFilter 2: ON PK Fc 100 Hz Q 1\nFilter 3: ON NO Fc 60 Hz\nFilter 4: ON PK Fc 1,2,3 Hz Gain 1 dB Q 1\n' > "$dir/bad.txt"
expect 4 --trace eq import -d 1 --output low "$dir/bad.txt"
errs "audiodspctl: $dir/bad.txt: line 2: no Gain"
errs "audiodspctl: $dir/bad.txt: line 3: NO (a notch) is not supported"
errs "audiodspctl: $dir/bad.txt: line 4: Fc: cannot read \"1,2,3\""
errs "3 line(s) cannot be imported; nothing was written"
noerrs "TX"
expect 4 eq import -d 1 --output low --skip-unsupported "$dir/bad.txt"
errs "line 2: no Gain"
expect 4 --json eq import -d 1 --output low "$dir/bad.txt"
contains '"problems": ['
contains '"line": 4'
printf 'Filter 1: ON PK Fc 63 Hz Gain -3 dB Q 2\nFilter 2: ON AP Fc 500 Hz Q 1\n' > "$dir/allpass.txt"
expect 4 eq import -d 1 --output low "$dir/allpass.txt"
errs "(--skip-unsupported imports the rest)"
expect 0 eq import -d 1 --output low --skip-unsupported "$dir/allpass.txt"
errs "warning: $dir/allpass.txt: line 2: skipped: AP (an all-pass) is not supported"
printf 'PK\003\004\000\000' > "$dir/binary.txt"
expect 4 eq import -d 1 --output low "$dir/binary.txt"
errs "it is not a text file"
: > "$dir/empty.txt"
expect 4 eq import -d 1 --output low "$dir/empty.txt"
errs "it holds no filter line; nothing was written"
head -c 10485760 /dev/zero | tr '\0' ' ' > "$dir/huge.txt"
expect 4 eq import -d 1 --output low "$dir/huge.txt"
errs "it is larger than 1 MB"
expect 4 eq import -d 1 --output low "$dir/missing.txt"
errs "Cannot read \"$dir/missing.txt\": No such file or directory."

# Seven filters: refused unless six are picked; --json carries each filter's report.
for n in 1 2 3 4 5 6 7; do echo "Filter $n: ON PK Fc ${n}00 Hz Gain -1 dB Q 2"; done > "$dir/seven.txt"
expect 4 eq import -d 1 --output main "$dir/seven.txt"
errs "main: filter 7 (line 7) does not fit; an output has six bands; pick six with --filters"
expect 0 --json eq import -d 1 --output main --filters 1,2,3,5,6,7 "$dir/seven.txt"
contains '"largest_difference_db"'
contains '"number": 7'
lacks '"number": 4'
contains '"written": true'
expect 0 get -d 1 main.eq4.freq
contains "main.eq4.freq=500"
expect 1 eq import -d 1 --output side "$dir/seven.txt"
errs "--output side: high, mid, low or main (or 1..4)"

# Equalizer APO's channels: each named output, the preamp into the gain.
printf 'Preamp: -6 dB\r\nChannel: 2\r\nFilter: ON PK Fc 50 Hz Gain -3 dB Q 10\r\nChannel: low\r\nFilter: ON HP Fc 30 Hz\r\n' > "$dir/apo.txt"
expect 0 eq import -d 1 --preamp gain "$dir/apo.txt"
contains "ID 1  mid  from"
contains "ID 1  low  from"
contains "->  HPF 12db-Bworth 30.4 Hz"
expect 0 get -d 1 mid.eq1.freq low.hpf.freq low.hpf.slope mid.gain
contains "mid.eq1.freq=49.6"
contains "low.hpf.freq=30.4"
contains "low.hpf.slope=12db-Bworth"
contains "mid.gain=-6"

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all eq file checks passed"
