#!/usr/bin/env bash
# A note typed on without a pause reaches the disk while the typing goes
# on: the program holds a note's save until the typing rests, but never
# longer than 2 s. The real program, a note typed for 9 s at a steady
# pace, then kill -9 at once: notes.json holds at least what was typed in
# the first 2 s.
#   notes_while_typing_test.sh PROGRAM
set -euo pipefail
prog=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/program.sh"

only_reminders
notes_hold() { grep -qF "$1" "$data/notes.json" 2>/dev/null; }

start
wait_for 60 "the start" grep -q "scanned the library" "$log"
"$prog" --notes || fail "the second launch failed"
wait_for 60 "the manager" manager_shown

# A new note, its first word saved after a pause: the editor has the keys.
# Until it has, another try.
started=""
for _ in $(seq 8); do
  xdotool windowfocus --sync "$(visible '^Purrlocke$')" key --clearmodifiers ctrl+n
  sleep 0.3  # the editor takes the focus on the page's next frame
  xdotool type --delay 15 "Typing:"
  poll 5 notes_hold "Typing:" && { started=1; break; }
done
[[ -n $started ]] || fail "the note's first word never reached notes.json"

# 32 words of 5 keys, at least 60 ms apart (xdotool waits half its delay
# a key, and on a busy machine longer): over 9 s of typing (it is never
# faster than its delay, only slower), no pause anywhere near the half
# second a save is held for. The first 2 s are the first 6 words.
words=()
for i in $(seq -w 1 32); do words+=("w0$i"); done
first="Typing: ${words[*]:0:6}"
ms() { echo $((${EPOCHREALTIME/./} / 1000)); }
began=$(ms)
xdotool type --delay 120 " ${words[*]}"
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
pid=""
took=$(($(ms) - began))
((took >= 9000)) || fail "the typing took only $took ms"

echo "--- notes.json after kill -9"
cat "$data/notes.json"
notes_hold "$first" || fail "after 9 s of typing and kill -9, notes.json lacks \"$first\""
echo ok
