#!/usr/bin/env bash
# The first launch as a newcomer sees it, on the test display with a fresh
# home and a desktop picture under the pets:
#  1. the manager and a starter pet come up; both starters are in the library;
#  2. the pet is drawn over the desktop and walks;
#  3. both starters side by side at scale 0.5 and 1.0, on a light and on a
#     dark desktop.
# Screenshots of each step go to the folder given as the second argument.
#   starters_gui_test.sh PROGRAM SCREENSHOT_DIR
set -euo pipefail
prog=$(readlink -f "$1")
shots=$2
mkdir -p "$shots"
. "$(dirname "$0")/../support/program.sh"
now() { date +%s.%N; }

# The desktop: a picture in a window of its own, mapped before the program
# so that every window of the program lies above it.
screen=$(xdpyinfo | awk '/dimensions:/ { print $2 }' | head -n1)
convert -size "$screen" gradient:'#cfe8ff'-'#fbf3df' -gravity south \
  \( -size "${screen%x*}x260" gradient:'#a9d39a'-'#7fb36f' \) -composite "$tmp/light.png"
convert -size "$screen" gradient:'#161b2b'-'#343a58' -gravity south \
  \( -size "${screen%x*}x260" gradient:'#2c3a30'-'#1d2620' \) -composite "$tmp/dark.png"
desktop() {  # desktop light|dark
  [[ -n $desk ]] && { kill "$desk" 2>/dev/null || true; wait "$desk" 2>/dev/null || true; }
  display -title "desktop-$1" -geometry "+0+0" -borderwidth 0 "$tmp/$1.png" &
  desk=$!
  wait_for 30 "the $1 desktop" xdotool search --onlyvisible --name "^desktop-$1\$"
}

manager_and_pet() { manager_shown && [[ -n $(pet_windows) ]]; }
# Whether the screen shows something other than the desktop picture inside
# the window: the pet has been drawn there.
drawn() {  # drawn <window id> <desktop>
  local g
  g=$(area "$1") || return 1
  import -window root -crop "$g" +repage "$tmp/win.png"
  convert "$tmp/$2.png" -crop "$g" +repage "$tmp/bg.png"
  local diff
  diff=$(compare -metric AE -fuzz 6% "$tmp/win.png" "$tmp/bg.png" null: 2>&1 || true)
  [[ ${diff%% *} =~ ^[0-9]+$ ]] && ((${diff%% *} > 200))
}
all_drawn() {  # all_drawn <desktop>
  local w
  for w in $(pet_windows); do drawn "$w" "$1" || return 1; done
}

# 1. The first launch.
desktop light
t0=$(now)
start
wait_for 30 "the manager and a starter pet" manager_and_pet
t1=$(now)
printf 'first launch: manager and pet window after %.2f s\n' "$(echo "$t1 - $t0" | bc)"
count_pets 1 || fail "the first launch brought out $(pet_windows | wc -l) pets, not one"
for starter in mochi pebble; do
  [[ -f $data/pets/$starter/pet.json ]] || fail "the starter $starter was not imported"
done
pet=$(pet_windows)
wait_for 30 "the pet drawn on the desktop" drawn "$pet" light
t2=$(now)
printf 'first launch: pet drawn after %.2f s\n' "$(echo "$t2 - $t0" | bc)"
import -window root "$shots/first-launch.png"

# 2. It walks: its window moves along the bottom of the screen.
first=$(geometry "$pet")
moved() { [[ $(geometry "$pet") != "$first" ]]; }
wait_for 90 "the pet to walk" moved
printf 'first launch: walking after %.2f s\n' "$(echo "$(now) - $t0" | bc)"
for n in 1 2 3; do
  sleep 0.4
  import -window root -crop "${screen%x*}x360+0+$((${screen#*x} - 360))" +repage "$shots/walking-$n.png"
done
stop
grep -q '"petKey": "l_mochi"' "$data/instances.json" || fail "the starter out was not saved: $(cat "$data/instances.json")"

# 3. Both starters side by side at 0.5 and 1.0, standing still on the
# bottom of the screen (the windows are 96 x 104 and 192 x 208).
bottom=${screen#*x}
cat >"$data/instances.json" <<JSON
[
  {"id": "00000001", "petKey": "l_mochi", "scale": 0.5, "x": 200.0, "y": $((bottom - 104)).0, "stay": true, "lane": "bottom"},
  {"id": "00000002", "petKey": "l_pebble", "scale": 0.5, "x": 340.0, "y": $((bottom - 104)).0, "stay": true, "lane": "bottom"},
  {"id": "00000003", "petKey": "l_mochi", "scale": 1.0, "x": 520.0, "y": $((bottom - 208)).0, "stay": true, "lane": "bottom"},
  {"id": "00000004", "petKey": "l_pebble", "scale": 1.0, "x": 760.0, "y": $((bottom - 208)).0, "stay": true, "lane": "bottom"}
]
JSON
for look in light dark; do
  desktop "$look"
  start --autostart
  wait_for 30 "four pets on the $look desktop" count_pets 4
  # Without a tray the manager opens even at login; it is not in the picture.
  for w in $(xdotool search --onlyvisible --name '^Purrlocke$' 2>/dev/null || true); do xdotool windowunmap "$w"; done
  wait_for 30 "all four pets drawn on the $look desktop" all_drawn "$look"
  sleep 1  # let the idle animation settle on a frame
  import -window root -crop "860x300+150+$((bottom - 300))" +repage "$shots/side-by-side-$look.png"
  stop
done
echo ok
