#!/usr/bin/env bash
# Where a warning goes, on the real program: the tray's "Get pets on …"
# hands the gallery to an xdg-open that finds no app for it, one row a
# place of the manager and a state of the notification server:
#   manager open,   server  -> a toast in the manager, no notification
#   manager open,   none    -> a toast in the manager
#   manager closed, server  -> one notification, the manager stays closed
#   manager closed, none    -> the manager opens with the toast
# and an xdg-open that fails only after the program's wait for its verdict
# (6 s) is still told, by a notification, and logged.
#   warning_routing_gui_test.sh PROGRAM
set -euo pipefail
prog=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
. "$support/program.sh"

on_fail() { [[ -f $tmp/notify.jsonl ]] && { echo "--- notifications" >&2; cat "$tmp/notify.jsonl" >&2; }; return 0; }

# An xdg-open of the test's own, first on the program's PATH.
mkdir -p "$tmp/bin"
opener() {  # opener <script body>
  printf '#!/bin/sh\necho "$@" >>"%s"\n%s\n' "$tmp/opened" "$1" >"$tmp/bin/xdg-open"
  chmod +x "$tmp/bin/xdg-open"
}
opener 'exit 3'
export PATH=$tmp/bin:$PATH
no_app="Purrlocke couldn't open https://[^ ]*/: no app on this computer opens it."

# Light pages with nothing else going on; no pet out, so no window opens at
# start beside the tray.
only_reminders light

# A warning shows as an error toast, the one thing on the light manager drawn
# in its red (#bb3333); count its pixels in the window's part of the screen.
toast_pixels() {
  local w
  w=$(manager)
  [[ -n $w ]] || { echo 0; return; }
  grab "$w" "$tmp/manager.png" 2>/dev/null || { echo 0; return; }
  convert "$tmp/manager.png" -fill black -fuzz 1% +opaque '#bb3333' -fill white -opaque '#bb3333' \
    -format '%[fx:round(mean*w*h)]' info:
}
# The light page face, not the blank window of a page that has not drawn yet.
drawn() {
  toast_pixels >/dev/null
  awk -v m="$(convert "$tmp/manager.png" -colorspace Gray -format '%[fx:mean]' info:)" 'BEGIN { exit !(m > 0.6 && m < 0.9) }'
}
toast_shown() { (($(toast_pixels) > 500)); }
no_toast() { (($(toast_pixels) == 0)); }
notifications() { [[ -f $tmp/notify.jsonl ]] && wc -l <"$tmp/notify.jsonl" || echo 0; }
notified() { (($(notifications) == $1)); }
last_body() { tail -n1 "$tmp/notify.jsonl" | python3 -c 'import json, sys; print(json.load(sys.stdin)["body"])'; }
opened() { [[ -f $tmp/opened ]] && wc -l <"$tmp/opened" || echo 0; }
get_pets() {  # get_pets: the tray's row, and xdg-open was asked
  local before
  before=$(opened)
  wait_for 20 "the tray's Get pets row" tray_choose "Get pets on [^']*"
  wait_for 20 "xdg-open to be asked" bash -c "(( \$(wc -l <'$tmp/opened' 2>/dev/null || echo 0) > $before ))"
}
open_manager() {
  wait_for 20 "the tray's open row" tray_choose 'Open Purrlocke…'
  wait_for 60 "the manager window" manager
  wait_for 60 "the manager's page drawn" drawn
  no_toast || fail "the error toast's colour on the manager before any warning: the toasts can't be told apart"
}
close_manager() {
  xdotool windowactivate --sync "$(manager)" key --clearmodifiers ctrl+w
  wait_for 30 "the manager to close" manager_gone
}

start_tray_host
serve_notifications
start --autostart
wait_for 60 "the tray item" test -s "$tmp/tray-item"

# Manager closed, a notification server: one notification, nothing else.
get_pets
wait_for 20 "the notification" notified 1
[[ $(last_body) =~ ^$no_app$ ]] || fail "the notification said: $(last_body)"
manager_gone || fail "the manager opened beside the notification"

# Manager open, a notification server: a toast, no notification.
open_manager
get_pets
wait_for 20 "the toast in the open manager" toast_shown
notified 1 || fail "a notification beside the toast"

# Manager open, no notification server: a toast.
unserve_notifications
wait_for 20 "the last toast to go" no_toast
get_pets
wait_for 20 "the toast in the open manager" toast_shown
! grep -q 'could not show a notification' "$log" || fail "the open manager's warning went to a notification"

# Manager closed, no notification server: the manager opens with the toast.
wait_for 20 "the last toast to go" no_toast
close_manager
get_pets
wait_for 60 "the manager to open with the warning" manager
wait_for 20 "the toast in the manager that opened" toast_shown
grep -q 'could not show a notification: .*; the manager shows the warning instead' "$log" ||
  fail "the log does not say where the warning went"

# An xdg-open that fails after the wait for its verdict: told as well.
serve_notifications
close_manager
opener '/bin/sleep 6; exit 4'
get_pets
wait_for 20 "the log to say the opener still runs" grep -q 'xdg-open https://[^ ]*/ still runs after 5000 ms' "$log"
notified 1 || fail "the opener still running was told as a failure"
wait_for 30 "the late failure's notification" notified 2
[[ $(last_body) =~ ^"Purrlocke couldn't open https://"[^\ ]*"/: the app that opens it failed."$ ]] ||
  fail "the late notification said: $(last_body)"
grep -q 'xdg-open https://[^ ]*/ ended with code 4 after [0-9]* s, past the wait for its verdict' "$log" ||
  fail "the late failure is not in the log"
manager_gone || fail "the manager opened beside the late notification"

stop
echo ok
