#!/usr/bin/env bash
# The real program on the test display: the first launch opens the manager
# window; a second launch hands over its arguments and working folder and
# exits 0; SIGTERM ends the first through its normal exit path.
set -euo pipefail
prog=$(readlink -f "$1")
. "$(dirname "$0")/../support/program.sh"
mkdir -p "$tmp/work dir"

start
wait_for 20 "the manager window" xdotool search --onlyvisible --name '^Purrlocke$'

rc=0
(cd "$tmp/work dir" && "$prog" -- settings "/tmp/a pet.zip") || rc=$?
[[ $rc -eq 0 ]] || fail "the second launch exited with $rc"

expected="second launch in \"$tmp/work dir\" with [\"--\" \"settings\" \"/tmp/a pet.zip\"]"
wait_for 20 "the hand-over in the log" grep -qF "$expected" "$log"
kill -0 "$pid" 2>/dev/null || fail "the first instance died"

stop
grep -qF "exiting with 0" "$log" || fail "no orderly exit in the log"
echo "ok"
