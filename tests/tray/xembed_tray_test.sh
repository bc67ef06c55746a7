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
panel=""
on_cleanup() { [[ -n $panel ]] && kill "$panel" 2>/dev/null; return 0; }

# The tray's selection has an owner: the program looks for it once, at start.
tray_owned() {
  python3 - <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
d = x.XOpenDisplay(None)
sys.exit(0 if d and x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)) else 1)
PY
}
# The program's window embedded in the panel, once the panel shows it.
tray_icon() {
  local w
  for w in $(xwininfo -tree -id "$(xdotool search --classname '^tint2$' | head -n1)" | awk '$1 ~ /^0x/ {print $1}'); do
    xprop -id "$w" WM_CLASS 2>/dev/null | grep -qi purrlocke || continue
    xwininfo -id "$w" | grep -q IsViewable || continue
    echo "$w"
    return 0
  done
  return 1
}
menu_closed() { ! menu_open; }
exited() { ! kill -0 "$pid" 2>/dev/null; }

only_reminders
tint2 -c "$here/tint2rc" >"$tmp/panel.out" 2>&1 &
panel=$!
wait_for 30 "the panel's notification area" tray_owned

# 1. The icon shows in the panel.
start
wait_for 30 "the icon in the panel" tray_icon
icon=$(tray_icon)

# 2. The right click.
xdotool mousemove --window "$icon" 12 12 click 3
wait_for 20 "the tray menu (right click)" menu_open
xdotool key Escape
wait_for 20 "the tray menu to close" menu_closed

# 3. The left click, and Quit. The clicks came after the icon was embedded,
# so the program has handled every event of the embedding by now.
xdotool mousemove --window "$icon" 12 12 click 1
wait_for 20 "the tray menu (left click)" menu_open
xdotool key Up Return
wait_for 30 "the program to quit from the tray menu" exited
rc=0
wait "$pid" || rc=$?
pid=""
[[ $rc -eq 0 ]] || fail "exit code $rc after the tray menu's Quit"
grep -q "Purrlocke exiting with 0" "$log" || fail "no orderly exit in the log"
if grep -E '\[(error|warning)\] \[glib::' "$log" >&2; then fail "the start beside the tray logged the toolkit's complaints"; fi
echo ok
