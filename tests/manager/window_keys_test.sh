#!/usr/bin/env bash
# The manager window's own keys work from the moment it shows, and while its
# page starts again:
#  1. Ctrl+W, pressed as soon as the window maps, closes it; the program
#     goes on;
#  2. Ctrl+Q, pressed as soon as a second launch's manager maps, quits;
#  3. with the manager up, its page's web process is killed: Ctrl+W, pressed
#     at once, closes the window (its page is not back yet), and so, after
#     another kill, Ctrl+Q quits.
# Usage: window_keys_test.sh PROGRAM
set -euo pipefail
prog=$(readlink -f "$1")
. "$(dirname "$0")/../support/program.sh"

web_processes() { pgrep -P "$pid" -f WebKitWebProcess || true; }
running() { kill -0 "$pid" 2>/dev/null; }

# The manager as soon as it maps: asked for as fast as the X server answers,
# within a bound.
mapped_manager() {
  local w="" began=$SECONDS
  while [[ -z $w ]] && ((SECONDS - began < 90)); do w=$(manager); done
  [[ -n $w ]] || fail "the manager never showed"
  echo "$w"
}
# The key into the window at once: it takes the keyboard focus first, as a
# window manager gives a new window, so the key cannot land elsewhere.
press() {  # press <window> <key>
  xdotool windowfocus --sync "$1" key --clearmodifiers "$2"
}
quit_in_log() { [[ $(tail -n1 "$log") == *"Purrlocke exiting with 0 (Quit)" ]]; }
no_errors() {
  ! grep -E '\] \[(error|critical)\]' "$log" >&2 || fail "the log has errors"
}

# Not a first launch, no pets: the manager opens at the start.
mkdir -p "$data"
echo '{}' >"$data/settings.json"

# 1. Ctrl+W as the window maps.
start
press "$(mapped_manager)" ctrl+w
wait_for 10 "Ctrl+W to close the manager" manager_gone
running || fail "Ctrl+W ended the program"

# 2. Ctrl+Q as a second launch's manager maps.
"$prog" >>"$tmp/out" 2>&1 || fail "the second launch failed"
press "$(mapped_manager)" ctrl+q
exited "Ctrl+Q"
quit_in_log || fail "after Ctrl+Q the log ends with: $(tail -n1 "$log")"
no_errors
mv "$log" "$tmp/log-1"

# 3. The page's web process ends under a shown manager: once the program
# has heard of it, the keys work before the page is back. The pages' web
# processes go at once (the hidden capture window's too, which is rebuilt
# as well).
ended() { grep -c "web process of window manager crashed" "$log" || true; }
ended_more_than() { (($(ended) > $1)); }
kill_pages() {
  local pages ends
  pages=$(web_processes)
  [[ -n $pages ]] || fail "no web process serves the manager"
  ends=$(ended)
  kill -KILL $pages
  wait_for 10 "the program to hear that the manager's page ended" ended_more_than "$ends"
}
start
w=$(mapped_manager)
kill_pages
press "$w" ctrl+w
wait_for 10 "Ctrl+W to close the manager while its page starts again" manager_gone
running || fail "Ctrl+W ended the program"

"$prog" >>"$tmp/out" 2>&1 || fail "the second launch failed"
w=$(mapped_manager)
kill_pages
press "$w" ctrl+q
exited "Ctrl+Q while the page starts again"
quit_in_log || fail "after Ctrl+Q the log ends with: $(tail -n1 "$log")"
echo ok
