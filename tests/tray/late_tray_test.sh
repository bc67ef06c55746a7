#!/usr/bin/env bash
# The real program started before any notification area is up, as at a
# login where it starts beside a panel that comes up later:
#  1. the start opens the manager (an autostart with no pet out opens no
#     window beside a tray icon) and logs at info level that the icon waits
#     for a notification area;
#  2. tint2's XEmbed panel comes up: the icon is embedded in it and a right
#     click opens its menu;
#  3. the panel restarts: the icon is embedded in the new one;
#  4. a StatusNotifier host comes up: the item registers with it and leaves
#     the XEmbed panel, and the host's "Pause wandering" pauses the pets;
#  5. the host goes: the icon is back in the XEmbed panel, whose menu's
#     "Quit Purrlocke" ends the program through its exit sequence;
# and nothing is logged about the tray at error level, nor a complaint of
# the toolkit's.
#   late_tray_test.sh PROGRAM STATUS_NOTIFIER_HOST
set -euo pipefail
prog=$(readlink -f "$1")
status_host=$(readlink -f "$2")
here=$(dirname "$(readlink -f "$0")")
. "$here/../support/program.sh"
host=""
on_cleanup() { [[ -n $host ]] && kill "$host" 2>/dev/null; return 0; }
logged() { grep -qF "$1" "$log"; }
no_tray_icon() { ! tray_icon; }
paused() { grep -Eq '"paused": *true' "$data/run.json"; }
# How many registrations of the item the StatusNotifier host has answered.
registrations() { cat "$tmp/registrations" 2>/dev/null || echo 0; }
registered_since() { (($(registrations) > $1)); }

only_reminders

# 1. No notification area: the manager is the way in.
start --autostart
wait_for 60 "the manager window" visible '^Purrlocke$'
wait_for 20 "the log to say the icon waits" logged "there is no notification area yet"

# 2. The panel comes up after the program.
start_panel
wait_for 30 "the icon in the panel" tray_icon
wait_for 20 "the log to say the icon is shown" logged "the tray icon is shown in an XEmbed system tray"
click_open_menu "the icon (right button)" "$(tray_icon)" 3
xdotool key Escape
wait_for 20 "the tray menu to close" menu_closed

# 3. The panel restarts.
stop_panel
start_panel
wait_for 30 "the icon in the restarted panel" tray_icon

# 4. A StatusNotifier host takes the icon over.
"$status_host" "$tmp/tray-item" "$tmp/registrations" >>"$tmp/out" 2>&1 &
host=$!
wait_for 30 "the item to register with the StatusNotifier host" test -s "$tmp/tray-item"
wait_for 20 "the icon to leave the XEmbed panel" no_tray_icon
wait_for 20 "the item's registrations to come to rest" settled registrations
before=$(registrations)
wait_for 20 "the host's menu to pause the pets" tray_choose "Pause wandering"
wait_for 20 "the pause in run.json" paused
# The item registers again with each new menu: the host goes once it has
# answered the one the pause brought, or its answer would never come.
wait_for 20 "the item to register again with the paused menu" registered_since "$before"
wait_for 20 "the item's registrations to come to rest" settled registrations

# 5. The host goes: the XEmbed panel shows the icon again.
kill "$host"
wait "$host" 2>/dev/null || true
host=""
wait_for 30 "the icon back in the XEmbed panel" tray_icon
click_open_menu "the icon (left button)" "$(tray_icon)" 1
xdotool key Up Return
quits_by_itself "the tray menu's Quit"

if grep -E '\[error\] \[purrlocke_lib::tray\]' "$log" >&2; then fail "a panel that came up late was logged as a tray error"; fi
if grep -E '\[(error|warning)\] \[glib::' "$log" >&2; then fail "the tray's comings and goings logged the toolkit's complaints"; fi
echo ok
