#!/usr/bin/env bash
# Where something that falls due with no pet out ends, on the real program,
# one run a row: a timer and a reminder, with a notification server on the
# session bus or none (a bus that can start no service, as on a desktop with
# no notification daemon), and the manager closed, open or minimised:
#   server -> one notification; the manager stays as it was
#   none   -> the manager comes up (opened, raised, unminimised) on Today,
#             where the item shows; it counts as seen, so nothing is missed
# and then the tray's "Show what's waiting", with the manager put back as it
# was: a second notification, or the manager on Today again.
# With the manager closed the item falls due by itself (the timer runs out a
# few seconds after the start, the reminder is due at it); with the manager
# open or minimised Do Not Disturb holds it until the manager stands so, and
# its end from the tray lets it through.
#   due_road_gui_test.sh PROGRAM SCREENSHOT_DIR server|none
# (the rows with a notification server, or those without one).
set -euo pipefail
prog=$(readlink -f "$1")
shots=$2
how=$3
[[ $how == server || $how == none ]] || { echo "due_road_gui_test.sh: server or none, not '$how'" >&2; exit 2; }
mkdir -p "$shots"
support=$(cd "$(dirname "$0")/../support" && pwd)
. "$support/program.sh"
private_shots

row=""
on_fail() {
  echo "--- in the row: $row" >&2
  [[ -f $tmp/notify.jsonl ]] && { echo "--- notifications" >&2; cat "$tmp/notify.jsonl" >&2; }
  local w
  w=$(manager)
  [[ -n $w ]] && shot "due-road-failed" "$w"
  return 0
}

iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }

# Colours of the light theme that only the due item puts on Today: a finished
# timer's full bar, a due reminder's "Due now".
timer_colour='#2f5815'
reminder_colour='#962230'
colour_pixels() {  # colour_pixels <colour>: its pixels in the manager's part of the screen
  local w
  w=$(manager)
  [[ -n $w ]] || { echo 0; return; }
  shot today "$w" 2>/dev/null || { echo 0; return; }
  convert "$shots/today.png" -fill black -fuzz 1% +opaque "$1" -fill white -opaque "$1" \
    -format '%[fx:round(mean*w*h)]' info:
}
# The light page face, not the blank window of a page that has not drawn yet.
drawn() {
  local w
  w=$(manager)
  [[ -n $w ]] || return 1
  shot face "$w" 2>/dev/null || return 1
  awk -v m="$(convert "$shots/face.png" -colorspace Gray -format '%[fx:mean]' info:)" 'BEGIN { exit !(m > 0.6 && m < 0.9) }'
}
# The manager shows Today with the item on it.
on_today() { (($(colour_pixels "$item_colour") > 40)); }
not_on_today() { (($(colour_pixels "$item_colour") == 0)); }

notifications() { [[ -f $tmp/notify.jsonl ]] && wc -l <"$tmp/notify.jsonl" || echo 0; }
notified() { (($(notifications) == $1)); }
last_summary() { tail -n1 "$tmp/notify.jsonl" | python3 -c 'import json, sys; print(json.load(sys.stdin)["summary"])'; }
shown_on_today() { grep -c 'the manager opens on Today to show it' "$log" || true; }
today_count() { (($(shown_on_today) == $1)); }


start_tray_host

# A home that is no first launch: no pet out, the light theme, nothing else
# due; the item under test, and Do Not Disturb on for the next hour or off.
home() {  # home <timer|reminder> <dnd: 1|0>
  rm -rf "$data"
  only_reminders light
  local now
  now=$(date +%s)
  if [[ $1 == timer ]]; then
    # Runs out a moment after the start; with the manager closed, past the
    # program's quiet first seconds.
    printf '{"timers": [{"id": 1, "label": "Tea", "secs": 60, "endsAt": %d, "left": 0, "done": false}], "nextId": 2}\n' \
      "$((now + ($2 ? 2 : 12)))" >"$data/buddy.json"
  else
    printf '{"reminders": [{"id": 1, "text": "Water the plants", "dueAt": %d}], "nextId": 2}\n' "$((now - 5))" \
      >"$data/buddy.json"
  fi
  printf '{"paused": false, "hidden": false, "dnd_until": %d}\n' "$(($2 ? now + 3600 : 0))" >"$data/run.json"
}

# The manager brought to the row's place: closed, open (on another tab than
# Today) or minimised.
open_manager() {
  manager_gone || return 0
  wait_for 20 "the tray's open row" tray_choose 'Open Purrlocke…'
  wait_for 60 "the manager window" manager
  wait_for 60 "the manager's page drawn" drawn
}
place_manager() {  # place_manager <closed|open|minimised>
  case $1 in
    closed)
      [[ -z $(manager) ]] && return 0
      xdotool windowactivate --sync "$(manager)" key --clearmodifiers ctrl+w
      wait_for 30 "the manager to close" manager_gone
      ;;
    open)
      open_manager
      # Another tab in front: Settings, from the keyboard.
      xdotool windowactivate --sync "$(manager)" key --clearmodifiers ctrl+comma
      wait_for 20 "another tab than Today" not_on_today
      ;;
    minimised)
      open_manager
      w=$(manager)
      xdotool windowminimize --sync "$w"
      wait_for 20 "the manager minimised" iconic "$w"
      ;;
  esac
}

# Where the item ended; what it ended as stays for the next step.
ended_where() {  # ended_where <server|none> <place> <notifications so far> <on Today so far> <what>
  local how=$1 place=$2 n=$3 t=$4 what=$5
  if [[ $how == server ]]; then
    wait_for 30 "$what as a notification" notified $((n + 1))
    [[ $(last_summary) == "$item_title" ]] || fail "$what was posted as: $(tail -n1 "$tmp/notify.jsonl")"
    today_count "$t" || fail "$what went to the manager beside the notification"
    case $place in
      closed) manager_gone || fail "the manager opened beside the notification" ;;
      open) [[ -n $(manager) ]] || fail "the open manager went away" ;;
      minimised) iconic "$w" || fail "the minimised manager came up beside the notification" ;;
    esac
  else
    wait_for 30 "the log to say the manager shows $what" today_count $((t + 1))
    wait_for 60 "the manager on the screen for $what" manager
    ! iconic "$(manager)" || fail "the manager stayed minimised"
    wait_for 60 "$what on the manager's Today" on_today
    notified "$n" || fail "a notification with no server"
  fi
}

[[ $how == server ]] && serve_notifications
for place in closed open minimised; do
  for item in timer reminder; do
    row="$how, manager $place, $item"
    echo "--- $row" >&2
    if [[ $item == timer ]]; then item_title="Time's up!" item_colour=$timer_colour; else item_title=Reminder item_colour=$reminder_colour; fi
    dnd=1
    [[ $place == closed ]] && dnd=0
    home "$item" "$dnd"
    rm -f "$tmp/notify.jsonl"
    mkdir -p "$(dirname "$log")"
    : >"$log"
    rm -f "$tmp/tray-item"  # the last run's item
    if [[ $place == closed ]]; then start --autostart; else start; fi
    wait_for 60 "the tray item" test -s "$tmp/tray-item"
    place_manager "$place"
    if ((dnd)); then
      ! grep -q 'notifying\|the manager opens on Today' "$log" || fail "the item went out during Do Not Disturb"
      wait_for 20 "Do Not Disturb's end from the tray" tray_choose 'Off'
    fi
    ended_where "$how" "$place" 0 0 "the $item"
    [[ $how == none ]] && cp "$shots/today.png" "$shots/due-road-$place-$item.png"
    grep -q 'missed with no pet out' "$log" && [[ $how == none ]] && fail "the item shown on Today was counted as missed"

    # "Show what's waiting", with the manager back as it was.
    place_manager "$place"
    posted=$(notifications) before=$(shown_on_today)
    wait_for 20 "the tray's Show what's waiting" tray_choose "Show what's waiting"
    ended_where "$how" "$place" "$posted" "$before" "what's waiting"
    stop
  done
done
echo ok
