#!/usr/bin/env bash
# A reminder falls due while no pet is on the desktop. The program runs on
# the test display with a session bus of its own:
#  1. a notification server that records its calls gets exactly one
#     notification, with the reminder's title and text, from Purrlocke;
#  2. with no notification server, the program logs the reason once, goes
#     on running, and brings the manager up on Today instead, where the
#     reminder counts as seen (the due road's own test has every case);
#  3. with dunst as the desktop's notification daemon the reminder shows on
#     the screen; the screenshot goes to the folder given as second argument.
#   notification_gui_test.sh PROGRAM SCREENSHOT_DIR
set -euo pipefail
# The bus starts no notification daemon by itself: each step chooses its own.
if [[ -z ${PURRLOCKE_OWN_BUS:-} ]]; then
  export PURRLOCKE_OWN_BUS=1
  exec dbus-run-session --config-file="$(dirname "$0")/../support/session-bus.conf" -- "$0" "$@"
fi
prog=$(readlink -f "$1")
shots=$2
mkdir -p "$shots"
support=$(cd "$(dirname "$0")/../support" && pwd)
. "$support/program.sh"

# Not a first launch: no starter pets come out. Only the reminder is due.
only_reminders

# 1. A server that records each call.
serve_notifications
due_reminder
start --autostart
wait_for 60 "the reminder as a notification" test -s "$tmp/notify.jsonl"
# The buddy passes once a second: three more passes must not post it again.
sleep 3
calls=$(wc -l <"$tmp/notify.jsonl")
[[ $calls -eq 1 ]] || fail "$calls notifications for one reminder: $(cat "$tmp/notify.jsonl")"
/usr/bin/python3 - "$tmp/notify.jsonl" <<'PY' || fail "the notification was not the reminder: $(cat "$tmp/notify.jsonl")"
import json, sys
call = json.loads(open(sys.argv[1]).readline())
assert call["app"] == "Purrlocke", call
assert call["summary"] == "Reminder", call
assert call["body"] == "Water the plants", call
assert call["hints"]["desktop-entry"] == "com.brackenwolde.purrlocke", call
assert call["icon"] == "com.brackenwolde.purrlocke", call
PY
stop
unserve_notifications

# 2. No notification server at all.
due_reminder
: >"$log"
start --autostart
wait_for 60 "the failed notification in the log" grep -q 'could not post a notification' "$log"
sleep 3
failures=$(grep -c 'could not post a notification' "$log")
[[ $failures -eq 1 ]] || fail "the failure was logged $failures times"
kill -0 "$pid" || fail "the program ended"
wait_for 30 "the manager shown in its place" grep -q 'the manager opens on Today to show it (1 waiting)' "$log"
wait_for 60 "the manager window" xdotool search --onlyvisible --name '^Purrlocke$'
! grep -q 'missed with no pet out' "$log" || fail "the reminder the manager showed was counted as missed"
stop

# 3. The desktop's own notification daemon shows it.
serve_notifications dunst
wait_for 20 "dunst on the bus" \
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.GetNameOwner org.freedesktop.Notifications
due_reminder
start --autostart
wait_for 60 "the reminder on the screen" xdotool search --onlyvisible --class Dunst
# The manager may cover the corner: keep it out of the picture.
for w in $(xdotool search --onlyvisible --name '^Purrlocke$' 2>/dev/null || true); do xdotool windowunmap "$w"; done
sleep 0.5  # let the daemon finish drawing its window
import -window root "$shots/reminder-notification.png"
stop
unserve_notifications
echo ok
