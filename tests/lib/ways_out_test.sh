#!/usr/bin/env bash
# Every way out of the real program keeps what the user did just before it.
# One row a way out: Ctrl+Q in the manager, Quit in the tray's menu, SIGTERM,
# SIGINT, SIGHUP and the end of the X display. In each a note is typed 0.2 s
# before, and for the signals and the display's end a pet is dropped
# somewhere else just before that. Then the program exits with 0, the log's
# last line says it exited and why, notes.json holds the note, and after the
# restart (the next row's start) the pet is where it was dropped.
#   ways_out_test.sh PROGRAM STARTERS_DIR
set -euo pipefail
prog=$(readlink -f "$1")
starters=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/program.sh"
. "$here/../../scripts/xvfb.sh"

own_xvfb=""
on_cleanup() {
  [[ -n $own_xvfb ]] && kill "$own_xvfb" 2>/dev/null
  return 0
}
on_fail() {
  [[ -f $data/notes.json ]] && { echo "--- notes.json" >&2; cat "$data/notes.json" >&2; }
  [[ -f $data/instances.json ]] && { echo "--- instances.json" >&2; cat "$data/instances.json" >&2; }
  # Where the pages' processes stand, this run's and any left from the last.
  local c
  [[ -n $pid ]] && for c in $(pgrep -P "$pid"); do
    echo "--- $(tr '\0' ' ' </proc/$c/cmdline | cut -c1-80)" >&2
    timeout 60 gdb -q -batch -p "$c" -ex "thread apply all bt 8" 2>&1 | grep -E "^(Thread|#)" | cut -c1-160 | head -n 80 >&2
  done
  for c in $previous; do kill -0 "$c" 2>/dev/null && echo "--- still running from the last run: $(tr '\0' ' ' </proc/$c/cmdline | cut -c1-80)" >&2; done
  return 0
}
previous=""

# One pet out, standing where it stays, and no reminders.
mkdir -p "$data/pets"
cp -r "$starters/mochi" "$data/pets/mochi"
bottom=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[2] }' | head -n1)
cat >"$data/instances.json" <<JSON
[{"id": "0000aaaa", "petKey": "l_mochi", "scale": 1.0, "x": 300.0, "y": $((bottom - 208)).0, "stay": true, "lane": "bottom"}]
JSON
quiet_settings
# The pet page logs where it takes the pointer (pointer_onto_pet).
export PURRLOCKE_DEBUG=1

# A panel, so that the tray has its menu.
start_tray_host

at_x() { [[ $(gx "$1") == "$2" ]]; }  # at_x <window id> <x>
saved_x() { python3 -c 'import json,sys; print(round(json.load(open(sys.argv[1]))[0]["x"]))' "$data/instances.json"; }
notes_hold() { grep -qF "$1" "$data/notes.json" 2>/dev/null; }
pet_x=300

# A new note in the manager with `text`, saved: the keys reach the editor
# once the page has drawn it; until they do, another try.
type_new_note() {  # type_new_note <text>
  local w
  for _ in $(seq 8); do
    w=$(manager)
    xdotool windowfocus --sync "$w" key --clearmodifiers ctrl+n
    sleep 0.3  # the editor takes the focus on the page's next frame
    xdotool type --delay 15 "$1"
    poll 5 notes_hold "$1" && return 0
  done
  fail "the typed note never reached notes.json"
}

# The pet carried 200 px to the right and let go.
drop_pet() {
  local pet sx sy sw sh
  pet=$(pet_windows | head -n1)
  read -r sx sy sw sh <<<"$(geometry "$pet")"
  away() {
    xdotool mousemove $((sx + sw + 400)) $((sy - 300))
    wait_for 10 "the pet's page to let go of the pointer" page_let_go 0000aaaa
  }
  local points=() fy
  for fy in 70 60 80 50; do points+=("$((sx + sw / 2)),$((sy + sh * fy / 100))"); done
  pointer_onto_pet 0000aaaa "${points[@]}"
  xdotool mousedown 1
  for _ in $(seq 8); do
    xdotool mousemove_relative -- 25 0
    sleep 0.03
  done
  xdotool mouseup 1
}

row() {  # row <way out> <reason the log gives> <pet: pet|no-pet>
  local way=$1 reason=$2 with_pet=$3
  rm -f "$tmp/tray-item"
  # The pointer away from where the pet comes back: its page takes the
  # pointer only when the drag begins.
  xdotool mousemove 5 5
  start
  wait_for 60 "the pet" count_pets 1
  local pet
  pet=$(pet_windows | head -n1)
  wait_for 30 "the pet back at x $pet_x" at_x "$pet" "$pet_x"
  "$prog" --notes || fail "the second launch failed"
  wait_for 60 "the manager" manager

  type_new_note "Before $way:"
  local clicker=""
  if [[ $way == tray ]]; then
    wait_for 30 "the tray icon" test -s "$tmp/tray-item"
    # The panel has the menu open, ready to choose.
    for _ in $(seq 50); do
      coproc CLICK { "$here/../support/fake_desktop.py" tray-click "$tmp/tray-item" "Quit Purrlocke"; }
      clicker=$CLICK_PID
      local said=""
      read -r -t 10 said <&"${CLICK[0]}" || true
      [[ $said == armed ]] && break
      wait "$clicker" 2>/dev/null || true
      clicker=""
      sleep 0.2
    done
    [[ -n $clicker ]] || fail "the tray's menu has no Quit"
  fi
  if [[ $with_pet == pet ]]; then drop_pet; fi
  xdotool windowfocus --sync "$(manager)"
  # The note's last word, at a fast typist's pace, and 0.2 s later the way
  # out (the pet was dropped less than 0.8 s before, its page's own delay).
  xdotool type --delay 80 " last"
  sleep 0.2
  [[ $with_pet == pet ]] && pet_x=$(gx "$pet")
  case $way in
    ctrl-q) xdotool key --clearmodifiers ctrl+q ;;
    tray) echo go >&"${CLICK[1]}" ;;
    display) kill "$own_xvfb" ;;
    *) kill "-$way" "$pid" ;;
  esac
  previous=$(pgrep -P "$pid" | tr "\n" " " || true)
  exited "$way"
  [[ -n $clicker ]] && { wait "$clicker" 2>/dev/null || true; }

  notes_hold "Before $way: last" || fail "after $way the note lost its last word"
  if [[ $with_pet == pet ]]; then
    ((pet_x > 400)) || fail "the drag did not carry the pet (it stands at x $pet_x)"
    [[ $(saved_x) == "$pet_x" ]] || fail "after $way instances.json has the pet at x $(saved_x), not $pet_x"
  fi
  local last
  last=$(tail -n1 "$log")
  [[ $last == *"Purrlocke exiting with 0 ($reason)" ]] || fail "after $way the log ends with: $last"
  # The next run's log starts empty: the pet page's pointer lines count per run.
  mv "$log" "$tmp/log-$way"
  if [[ $with_pet == pet ]]; then echo "$way: kept the note and the pet at x $pet_x"; else echo "$way: kept the note"; fi
}

row ctrl-q "Quit" no-pet
row tray "Quit" no-pet
row TERM "SIGTERM" pet
row INT "SIGINT" pet
row HUP "SIGHUP" pet

# The end of the display: on an X server of its own, which the row ends.
main_display=$DISPLAY
start_xvfb || fail "a second X server did not start"
own_xvfb=$xvfb
export DISPLAY=":$disp"
row display "the display ended" pet
own_xvfb=""
export DISPLAY=$main_display

# The last row's pet comes back too.
start
wait_for 60 "the pet" count_pets 1
wait_for 30 "the pet back at x $pet_x" at_x "$(pet_windows | head -n1)" "$pet_x"
stop
echo ok
