#!/usr/bin/env bash
# Times typed into the Today tab's "At a time…" field of the real program, key
# by key with xdotool as a person types them, in a 12-hour locale: "0930",
# "1411", "14:11", "9:05", "14" then "45" and "2:11 pm" each add a reminder
# at that time (buddy.json); "25:99" adds nothing, says so beside the field
# (screenshot), and the field takes the next time typed.
# Usage: reminder_time_test.sh PROGRAM [SCREENSHOT_DIR]
set -euo pipefail
prog=$(readlink -f "$1")
shots=${2:-$PWD/screenshots}
mkdir -p "$shots"
. "$(dirname "$0")/../support/program.sh"
private_shots
on_fail() {
  [[ -f $data/buddy.json ]] && { echo "--- buddy.json" >&2; cat "$data/buddy.json" >&2; }
  [[ -n ${w:-} ]] && shot reminder-time-failed "$w"
}
export LANG=en_US.UTF-8 TZ=UTC
unset LC_ALL LC_TIME LANGUAGE
# The page has drawn: its light face is in the middle of the window.
drawn() {
  shot today "$1"
  awk -v m="$(convert "$shots/today.png" -crop 900x480+20+60 +repage -colorspace Gray -format '%[fx:mean]' info:)" \
    'BEGIN { exit !(m > 0.6 && m < 0.9) }'
}

# The colour of one pixel of a screenshot.
pixel() { convert "$shots/$1.png" -crop "1x1+$2+$3" +repage -format '%[pixel:p{0,0}]' info:; }

# Places on the window (inner coordinates) at 940 × 620.
today_tab=(199 17)
reminders_title=(600 245)
reminder_text=(700 279)
when_button=(560 312)
# Where the time field shows once "At a time…" is chosen (the When button's
# face before).
time_field=(630 305)

only_reminders
start
wait_for 30 "the manager window" manager
w=$(manager)
wait_for 30 "the first frame" drawn "$w"
cp "$shots/today.png" "$shots/reminder-time-start.png"
xdotool mousemove --window "$w" "${today_tab[@]}" click 1
# The Reminders panel's title bar is where the first page had its plain face.
title_shown() { [[ $(pixel today "${reminders_title[@]}") != $(pixel reminder-time-start "${reminders_title[@]}") ]]; }
wait_for 30 "the Today tab" shows today "$w" title_shown
sleep 0.5

# "At a time…", the When menu's last row, chosen with the keyboard; a menu
# that took the keys before its grab is closed and opened again.
time_field_shown() { shot when "$w"; [[ $(pixel when "${time_field[@]}") == "srgb(255,255,255)" ]]; }
choose_at() {
  time_field_shown && return 0
  menu_open || xdotool mousemove --window "$w" "${when_button[@]}" click 1
  poll 10 menu_open || return 1
  sleep 0.3
  xdotool key Up Return
  poll 5 menu_closed || xdotool key Escape
  poll 5 time_field_shown
}

# One reminder: its text, "At a time…" from the native menu, then the time
# typed into the field that now has the focus, and Enter.
add_at() {  # add_at <text> <typed>...: each typed part its own xdotool call
  local text=$1
  shift
  xdotool mousemove --window "$w" "${reminder_text[@]}" click 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 40 "$text"
  if [[ -z ${chosen:-} ]]; then
    wait_for 30 '"At a time…" chosen' choose_at
    chosen=1
  else
    # The form's order: the text, the When button and its arrow, the time.
    xdotool key Tab Tab Tab
  fi
  xdotool key --clearmodifiers ctrl+a BackSpace
  local part
  for part in "$@"; do xdotool type --delay 60 "$part"; done
  xdotool key Return
}

# Each reminder added so far, as "text HH:MM second-before second-after": it
# is due at the next HH:MM after the one or the other.
added=()
check_added() {  # check_added <text> <HH:MM> <second before typing>
  added+=("$1 $2 $3 $(date +%s)")
  wait_for 20 "\"$1\" due at $2 in buddy.json" /usr/bin/python3 -c 'import json, sys
try:
    stored = {r["text"]: r["dueAt"] for r in json.load(open(sys.argv[1])).get("reminders", [])}
except Exception:
    sys.exit(1)
def next_at(clock, now):
    h, m = map(int, clock.split(":"))
    at = now - now % 86400 + h * 3600 + m * 60
    return at if at > now else at + 86400
wanted = {}
for line in sys.argv[2:]:
    text, clock, before, after = line.split(" ")
    wanted[text] = {next_at(clock, int(before)), next_at(clock, int(after))}
sys.exit(0 if stored.keys() == wanted.keys() and all(stored[t] in wanted[t] for t in wanted) else 1)' "$data/buddy.json" "${added[@]}"
}

for case in "Pills|0930|09:30" "Call|1411|14:11" "Tea|14:11|14:11" "Post|9:05|09:05" "Plants|14 45|14:45" "Bins|2:11 pm|14:11"; do
  IFS='|' read -r text typed clock <<<"$case"
  before=$(date +%s)
  if [[ $typed == "14 45" ]]; then add_at "$text" 14 45; else add_at "$text" "$typed"; fi
  check_added "$text" "$clock" "$before"
done

# A time that can't be read adds nothing and says so beside the field.
add_at "Nothing" "25:99"
sleep 0.5
shot reminder-time-error "$w"
before=$(date +%s)
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 60 "7:45"
xdotool key Return
check_added "Nothing" "07:45" "$before"
sleep 0.5
shot reminder-time-added "$w"
stop
echo ok
