# What the audiodspctl scripts share; sourced after they have set `ctl` and `sim`. A temporary folder
# `dir`, removed at the end with the simulator and the processes in `others`; the test's own runtime
# folder (no daemon is found there); `fail`, which counts failures; the simulator on a pty; and checks
# of a run's standard output (`out`) and error ($dir/err).
dir=$(mktemp -d)
simpid=
others=
failures=0
trap 'kill $simpid $others 2>/dev/null; wait $simpid $others 2>/dev/null; chmod -R u+w "$dir"; rm -rf "$dir"' EXIT
export XDG_RUNTIME_DIR=$dir/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset AUDIODSP_PORT
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# start_sim OPTION...: audiodsp-sim on a pty linked at $dir/line, which becomes `port`.
start_sim() {
  "$sim" "$@" --link "$dir/line" < /dev/null > "$dir/sim.out" 2>&1 &
  simpid=$!
  for _ in $(seq 50); do [ -e "$dir/line" ] && break; sleep 0.1; done
  port=$dir/line
}

# expect CODE ARGS...: runs audiodspctl with ARGS, after -p PORT unless `with_port` is emptied; its
# output in `out`, its standard error in $dir/err.
with_port=yes
expect() {
  local want=$1; shift
  out=$("$ctl" ${with_port:+-p "$port"} "$@" 2>"$dir/err")
  local got=$?
  [ "$got" = "$want" ] || { fail "audiodspctl $* exited $got, not $want"; cat "$dir/err"; }
}
is() { [ "$out" = "$1" ] || { fail "output is not '$1':"; echo "$out"; }; }
contains() { grep -qF -- "$1" <<<"$out" || { fail "output lacks '$1':"; echo "$out"; }; }
lacks() { ! grep -qF -- "$1" <<<"$out" || { fail "output has '$1':"; echo "$out"; }; }
errs() { grep -qF -- "$1" "$dir/err" || { fail "stderr lacks '$1':"; cat "$dir/err"; }; }
noerrs() { ! grep -qF -- "$1" "$dir/err" || { fail "stderr has '$1':"; cat "$dir/err"; }; }
