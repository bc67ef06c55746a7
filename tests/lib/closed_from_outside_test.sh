#!/usr/bin/env bash
# Windows closed from outside the program, one row each:
#  - windowclose: another client destroys the manager's window (xdotool
#    windowclose), twice. The program lives on, a launch opens the manager
#    again, and the log's last line says the window was destroyed.
#  - windowkill: another client has the X server cut the program's
#    connection (xdotool windowkill, as a window manager's force quit does)
#    through the manager's window or a pet's. The program exits with 0
#    through its exit sequence, and the log's last line says the
#    connection to the display was lost.
# In no row does the log hold an error-level line.
#   closed_from_outside_test.sh PROGRAM STARTERS_DIR
set -euo pipefail
prog=$(readlink -f "$1")
starters=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/program.sh"

only_reminders
mkdir -p "$data/pets"
cp -r "$starters/mochi" "$data/pets/mochi"
echo '[{"id": "0000aaaa", "petKey": "l_mochi", "scale": 1.0, "x": 300.0, "y": 300.0, "stay": true}]' >"$data/instances.json"

last_line_ends() { [[ $(tail -n1 "$log") == *"$1" ]]; }
no_errors() {  # no_errors <row>
  if grep -F '] [error] [' "$log" >&2; then fail "$1: the log has error-level lines"; fi
}
open_manager() {
  "$prog" || fail "a second launch failed"
  wait_for 60 "the manager" manager_shown
}

row() {  # row <windowclose|windowkill> <manager|pet>
  local how=$1 which=$2 w
  start
  wait_for 60 "the pet" count_pets 1
  if [[ $how == windowclose ]]; then
    for round in 1 2; do
      open_manager
      xdotool windowclose "$(visible '^Purrlocke$')"
      wait_for 30 "the manager's window to go (round $round)" manager_gone
      wait_for 30 "the log to say the manager's window was destroyed (round $round)" \
        last_line_ends "window manager was destroyed by another client: it is closed"
      ! program_ended || fail "the program ended after its manager's window was destroyed"
    done
    open_manager
    no_errors "$how"
    stop
  else
    if [[ $which == manager ]]; then
      open_manager
      w=$(visible '^Purrlocke$')
    else
      w=$(pet_windows | head -n1)
    fi
    xdotool windowkill "$w"
    exited "windowkill on the $which's window"
    last_line_ends "Purrlocke exiting with 0 (the connection to the display was lost)" ||
      fail "after windowkill on the $which's window the log ends with: $(tail -n1 "$log")"
    no_errors "$how $which"
  fi
  mv "$log" "$tmp/log-$how-$which"
  echo "$how on the $which's window: survived and named"
}

row windowclose manager
row windowkill manager
row windowkill pet
echo ok
