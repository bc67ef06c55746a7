#!/usr/bin/env bash
# The real program on the test display: the first launch opens the manager
# window; a second launch hands over its arguments and working folder and
# exits 0; SIGTERM ends the first through its normal exit path.
set -euo pipefail
prog=$1
tmp=$(mktemp -d)
first=""
cleanup() {
  [[ -n $first ]] && kill -KILL "$first" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/home" "$tmp/work dir"
mkdir -m 700 "$tmp/run"
export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_STATE_HOME=$tmp/state XDG_RUNTIME_DIR=$tmp/run
log=$XDG_STATE_HOME/com.brackenwolde.purrlocke/logs/purrlocke.log

wait_for() {  # wait_for <what> <command...>
  local what=$1; shift
  for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "timed out waiting for $what" >&2
  [[ -f $log ]] && cat "$log" >&2
  return 1
}

"$prog" >"$tmp/first.out" 2>&1 &
first=$!
wait_for "the manager window" xdotool search --onlyvisible --name '^Purrlocke$'

rc=0
(cd "$tmp/work dir" && "$prog" -- settings "/tmp/a pet.zip") || rc=$?
if [[ $rc -ne 0 ]]; then echo "second launch exited with $rc" >&2; exit 1; fi

expected="second launch in \"$tmp/work dir\" with [\"--\" \"settings\" \"/tmp/a pet.zip\"]"
wait_for "the hand-over in the log" grep -qF "$expected" "$log"
kill -0 "$first" || { echo "the first instance died" >&2; cat "$tmp/first.out" >&2; exit 1; }

kill -TERM "$first"
rc=0
wait "$first" || rc=$?
first=""
if [[ $rc -ne 0 ]]; then echo "the first instance exited with $rc after SIGTERM" >&2; cat "$tmp/first.out" >&2; exit 1; fi
grep -qF "exiting with 0" "$log"
echo "ok"
