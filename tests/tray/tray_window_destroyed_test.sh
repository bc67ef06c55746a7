#!/usr/bin/env bash
# The real program beside a real XEmbed notification area (tint2's panel):
# another client destroys the tray icon's window, and the requests already
# on their way about it fail.
#  1. The program logs the error (request, resource, serial) and lives on.
#  2. A new icon is embedded in the panel at once, with the same hover
#     text; the log says why, and nothing says the notification area has
#     gone (it has not); a right click on the new icon opens the menu.
#  3. The new icon's window is destroyed too: another takes its place.
#  4. A StatusNotifier host comes up: the item registers with it and leaves
#     the panel (every icon made so far goes); the host goes: the icon is
#     back in the panel.
#  5. The panel restarts: the icon is embedded in the new one and its menu
#     opens.
#  6. A second launch still opens the manager, and SIGTERM still ends the
#     program through its exit sequence; nothing was logged at error level.
#   tray_window_destroyed_test.sh PROGRAM STATUS_NOTIFIER_HOST
set -euo pipefail
prog=$(readlink -f "$1")
status_host=$(readlink -f "$2")
here=$(dirname "$(readlink -f "$0")")
. "$here/../support/program.sh"
host=""
on_cleanup() { [[ -n $host ]] && kill "$host" 2>/dev/null; return 0; }
no_tray_icon() { ! tray_icon; }

destroy_window() {  # destroy_window <id>: as another client does
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("no display")
x.XDestroyWindow(d, int(sys.argv[1], 16))
x.XSync(d, 0)
PY
}
# The panel shows an icon of the program's other than the one given.
icon_other_than() {
  local now
  now=$(tray_icon) || return 1
  [[ $now != "$1" ]]
}
hover_text() { xprop -id "$1" _NET_WM_NAME; }
count_logged() { grep -cF "$1" "$log" || true; }
logged_times() { (($(count_logged "$1") == $2)); }
replaced_line="the tray icon's window was destroyed; embedding it again"
gone_line="the notification area has gone"
open_and_close_menu() {  # open_and_close_menu <what> <icon>
  click_open_menu "$1" "$2" 3
  xdotool key Escape
  wait_for 20 "the tray menu to close" menu_closed
}

only_reminders
start_panel
start
wait_for 30 "the icon in the panel" tray_icon
icon=$(tray_icon)
hover=$(hover_text "$icon")
[[ $hover == *'"Purrlocke"'* ]] || fail "the icon's hover text is not the program's name: $hover"

# 1. The window goes: the error is survived.
destroy_window "$icon"
error_line='\[warning\] \[purrlocke_lib::shell\] X error [A-Za-z]+ \([0-9]+\) from request [0-9]+\.[0-9]+ \([^)]+\) about resource 0x[0-9a-f]+, serial [0-9]+: it went away'
logged_or_ended() { grep -qE "$error_line" "$log" || ! kill -0 "$pid" 2>/dev/null; }
wait_for 30 "the error about the destroyed window in the log" logged_or_ended
kill -0 "$pid" 2>/dev/null || fail "the program ended after its tray window was destroyed"

# 2. A new icon in the same panel.
wait_for 2 "a new icon in the panel after its window was destroyed" icon_other_than "$icon"
wait_for 20 "the log to say the icon's window was destroyed" logged_times "$replaced_line" 1
icon=$(tray_icon)
[[ $(hover_text "$icon") == "$hover" ]] || fail "the new icon's hover text is $(hover_text "$icon"), not $hover"
open_and_close_menu "the new icon" "$icon"

# 3. And again.
destroy_window "$icon"
wait_for 2 "another icon in the panel after the new one's window was destroyed" icon_other_than "$icon"
wait_for 20 "the log to say the window was destroyed again" logged_times "$replaced_line" 2
[[ $(count_logged "$gone_line") -eq 0 ]] || fail "the log says the notification area has gone while the panel was up"

# 4. A StatusNotifier host takes the item over, and goes.
"$status_host" "$tmp/tray-item" "$tmp/registrations" >>"$tmp/out" 2>&1 &
host=$!
wait_for 30 "the item to register with the StatusNotifier host" test -s "$tmp/tray-item"
wait_for 20 "the icon to leave the panel" no_tray_icon
kill "$host"
wait "$host" 2>/dev/null || true
host=""
wait_for 30 "the icon back in the panel after the StatusNotifier host went" tray_icon

# 5. The panel restarts.
stop_panel
start_panel
wait_for 30 "the icon in the restarted panel" tray_icon
open_and_close_menu "the icon in the restarted panel" "$(tray_icon)"

# 6. The program still answers and ends as it should.
"$prog" >>"$tmp/out" 2>&1 || fail "the second launch failed"
wait_for 30 "the manager after the error" xdotool search --onlyvisible --name '^Purrlocke$'
kill -TERM "$pid"
quits_by_itself "SIGTERM"
grep -q "received an X Window System error" "$tmp/out" "$log" && fail "the toolkit's own handler saw the error"
if grep -E '\[error\]' "$log" >&2; then fail "the destroyed windows led to errors in the log"; fi
echo ok
