#!/usr/bin/env bash
# The manager window of the real program, driven like a user would:
#  1. it appears at its size with the tab bar drawn;
#  2. a click switches tabs; choosing Dark saves "theme": "dark" and the
#     window turns dark;
#  3. a right click on a tab pops up the tab menu, dark as well; hiding a
#     tab from it is saved;
#  4. pressing on the tab bar's background drags the window;
#  5. Ctrl+W closes the window while the program keeps running, and a second
#     launch brings it back on About;
#  6. after a restart the theme and the tab bar are as they were left, and
#     Ctrl+Q quits.
# Usage: manager_window_test.sh PROGRAM [SCREENSHOT_DIR]
set -euo pipefail
prog=$(readlink -f "$1")
shots=${2:-$PWD/screenshots}
mkdir -p "$shots"
. "$(dirname "$0")/../support/program.sh"
private_shots
on_fail() { [[ -f $data/settings.json ]] && { echo "--- settings.json" >&2; cat "$data/settings.json" >&2; }; }
# Outer position "x y" of a window.
position() { geometry "$1" | cut -d' ' -f1,2; }
# Mean brightness (0..1) of a screenshot's main area, below the tab bar and
# above the status bar.
brightness() { convert "$shots/$1.png" -crop 900x480+20+60 +repage -colorspace Gray -format '%[fx:mean]' info:; }
is_dark() { awk -v m="$(brightness "$1")" 'BEGIN { exit !(m < 0.4) }'; }
# The light page face, not the blank white of a window whose page has not
# drawn yet.
is_light() { awk -v m="$(brightness "$1")" 'BEGIN { exit !(m > 0.6 && m < 0.9) }'; }
# The saved hiddenTabs list, as one line without spaces, equals $1.
hidden_tabs_are() { [[ $(tr -d ' \n' <"$data/settings.json" | grep -o '"hiddenTabs":\[[^]]*\]') == "\"hiddenTabs\":[$1]" ]]; }
visible_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | wc -l; }
# Waits until two pictures differ in the main area (a page redraw settled).
differs() { [[ $(compare -metric AE "$shots/$1.png" "$shots/$2.png" null: 2>&1 || true) != 0 ]]; }

# Places on the window (inner coordinates) of the default light layout.
settings_tab=(601 17)
gallery_tab=(115 17)
tab_bar_background=(850 17)
dark_choice=(660 155)

# Not a first launch: the defaults, no starter pets, and with no pet out the
# manager opens.
mkdir -p "$data"
echo '{}' >"$data/settings.json"

# 1. The manager appears at its size, drawn and light.
start
wait_for 30 "the manager window" manager
w=$(manager)
read -r _ _ width height < <(geometry "$w")
[[ "$width x $height" == "940 x 620" ]] || fail "the manager is ${width}x${height}, not 940x620"
# The page has drawn once its light face is on screen.
wait_for 30 "the first frame" shows start "$w" is_light start
shot start "$w"

# 2. Tabs switch; Dark is saved and applied.
xdotool mousemove --window "$w" "${settings_tab[@]}" click 1
wait_for 30 "the settings page" shows settings "$w" differs start settings
sleep 0.3
shot settings "$w"
xdotool mousemove --window "$w" "${dark_choice[@]}" click 1
wait_for 30 '"theme": "dark" in settings.json' grep -q '"theme": "dark"' "$data/settings.json"
wait_for 30 "the dark theme" shows settings-dark "$w" is_dark settings-dark

# 3. The tab menu: a native menu at the pointer; "Hide Gallery" is its first item.
before=$(visible_windows)
xdotool mousemove --window "$w" "${gallery_tab[@]}" click 3
wait_for 30 "the tab menu" bash -c "[[ \$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l) -gt $before ]]"
sleep 0.3
shot tab-menu "$w"
# The menu follows the dark theme too.
menu=$(convert "$shots/tab-menu.png" -crop "120x50+$((gallery_tab[0] + 20))+$((gallery_tab[1] + 10))" +repage \
  -colorspace Gray -format '%[fx:mean]' info:)
awk -v m="$menu" 'BEGIN { exit !(m < 0.4) }' || fail "the tab menu is not dark (brightness $menu)"
xdotool key Down Return
wait_for 30 "Gallery hidden in settings.json" hidden_tabs_are '"gallery"' 
sleep 0.3
shot gallery-hidden "$w"

# 4. Pressing on the tab bar's background and moving drags the window.
read -r x0 y0 < <(position "$w")
xdotool mousemove --window "$w" "${tab_bar_background[@]}" mousedown 1
sleep 0.2
xdotool mousemove_relative 40 30
sleep 0.2
xdotool mousemove_relative 40 30
at() { [[ $(position "$w") == "$1 $2" ]]; }
wait_for 30 "the window to follow the pointer" at $((x0 + 80)) $((y0 + 60))
xdotool mouseup 1

# 5. Ctrl+W closes the window; the program keeps running.
xdotool mousemove --window "$w" 450 300
xdotool key --clearmodifiers ctrl+w
wait_for 30 "the manager to close" manager_gone
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the program ended with its manager window"
rc=0
"$prog" --about || rc=$?
[[ $rc -eq 0 ]] || fail "the second launch exited with $rc"
wait_for 30 "the manager to come back" manager
w=$(manager)
wait_for 30 "the About page" shows about "$w" is_dark about
sleep 0.3
shot about "$w"

# 6. A restart keeps the theme and the tab bar.
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
pid=""
[[ $rc -eq 0 ]] || fail "exit code $rc after SIGTERM"
start
wait_for 30 "the manager after the restart" manager
w=$(manager)
wait_for 30 "the dark theme after the restart" shows restart "$w" is_dark restart
sleep 0.3
shot restart "$w"
grep -q '"theme": "dark"' "$data/settings.json" || fail "the theme was lost in the restart"
hidden_tabs_are '"gallery"' || fail "the hidden tab was lost in the restart"
# Ctrl+Q in the manager quits the program.
xdotool mousemove --window "$w" 450 300
xdotool key --clearmodifiers ctrl+q
rc=0
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Ctrl+Q did not quit"
wait "$pid" || rc=$?
pid=""
[[ $rc -eq 0 ]] || fail "exit code $rc after Ctrl+Q"
echo ok
