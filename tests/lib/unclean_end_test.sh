#!/usr/bin/env bash
# The real program on the test display, ended outside its exit sequence the
# way a library ends a process, by `_exit(1)` (here called into it by the
# debugger): no exit line in the log. The next start names that end once, in
# its log and with the manager open on the notice; a run that then ends
# through its exit sequence leaves nothing to name.
#   unclean_end_test.sh PROGRAM
set -euo pipefail
prog=$(readlink -f "$1")
. "$(dirname "$0")/../support/program.sh"
command -v gdb >/dev/null || { echo "skipped: gdb is not installed"; exit 77; }

only_reminders
named="the last run ended without going through its exit sequence"
# The start has read the last run's marker once it has logged where it runs.
started() { [[ $(grep -c "desktop: X11 session" "$log" 2>/dev/null) -ge $1 ]]; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

# 1. A run that ends by _exit(1) from inside. The debugger may fail in its
# own way once the program has gone under it: only the program's end counts
# (and no core file of the debugger's is left behind).
start
wait_for 60 "the first start" started 1
(
  ulimit -c 0
  unset DEBUGINFOD_URLS
  timeout 120 gdb -q -nx -batch -p "$pid" -ex 'call (void)_exit(1)'
) >"$tmp/gdb.out" 2>&1 || true
wait_for 30 "the run to end" ended
rc=0
wait "$pid" || rc=$?
pid=""
[[ $rc -eq 1 ]] || { cat "$tmp/gdb.out" >&2; fail "the run did not end by _exit(1) (exit code $rc)"; }
grep -q "Purrlocke exiting" "$log" && fail "the run went through its exit sequence"
grep -q "$named" "$log" && fail "the end was named before the next start"

# 2. The next start names it, and opens the manager on the notice.
start
wait_for 60 "the second start" started 2
grep -q "\[error\] \[purrlocke_lib\] $named" "$log" || fail "the next start did not name the end"
wait_for 30 "the manager with the notice" manager_shown
stop

# 3. That run ended well: the start after it names nothing. (The manager,
# opened by a second launch, shows that the program has come to its event
# loop, where SIGTERM is its own to handle.)
start
wait_for 60 "the third start" started 3
"$prog" >>"$tmp/out" 2>&1 || fail "the second launch failed"
wait_for 30 "the manager" manager_shown
stop
[[ $(grep -c "$named" "$log") -eq 1 ]] || fail "the end was named more than once"
grep -q "died of signal" "$log" && fail "a signal was named"
echo ok
