#!/usr/bin/env bash
# The real program beside a real XEmbed notification area (tint2's, which
# hosts no StatusNotifier items), as on desktops whose panel has only that:
#  1. the start shows the tray icon in the panel and logs no complaint of
#     the toolkit's;
#  2. a right click on the icon opens its menu, Escape closes it;
#  3. a left click opens it too, and its last row, "Quit Purrlocke", ends
#     the program through its exit sequence (exit code 0).
#   xembed_tray_test.sh PROGRAM
set -euo pipefail
prog=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
. "$here/../support/program.sh"

only_reminders
start_panel

# 1. The icon shows in the panel.
start
wait_for 30 "the icon in the panel" tray_icon
icon=$(tray_icon)

# 2. The right click.
click_open_menu "the icon (right button)" "$icon" 3
xdotool key Escape
wait_for 20 "the tray menu to close" menu_closed

# 3. The left click, and Quit. The clicks came after the icon was embedded,
# so the program has handled every event of the embedding by now.
click_open_menu "the icon (left button)" "$icon" 1
xdotool key Up Return
quits_by_itself "the tray menu's Quit"
if grep -E '\[(error|warning)\] \[glib::' "$log" >&2; then fail "the start beside the tray logged the toolkit's complaints"; fi
echo ok
