#!/usr/bin/env bash
# The real program beside a real XEmbed notification area (tint2's panel):
# another client destroys the tray icon's window, and the requests already
# on their way about it fail. The program logs the error (request, resource,
# serial) and lives on: a second launch still opens the manager, and SIGTERM
# still ends it through its exit sequence.
#   tray_window_destroyed_test.sh PROGRAM
set -euo pipefail
prog=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
. "$here/../support/program.sh"

only_reminders
start_panel
start
wait_for 30 "the icon in the panel" tray_icon
icon=$(tray_icon)

python3 - "$icon" <<'PY'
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

gone_line='\[warning\] \[purrlocke_lib::shell\] X error [A-Za-z]+ \([0-9]+\) from request [0-9]+\.[0-9]+ \([^)]+\) about resource 0x[0-9a-f]+, serial [0-9]+: it went away'
logged_or_ended() { grep -qE "$gone_line" "$log" || ! kill -0 "$pid" 2>/dev/null; }
wait_for 30 "the error about the destroyed window in the log" logged_or_ended
kill -0 "$pid" 2>/dev/null || fail "the program ended after its tray window was destroyed"

"$prog" >>"$tmp/out" 2>&1 || fail "the second launch failed"
wait_for 30 "the manager after the error" xdotool search --onlyvisible --name '^Purrlocke$'
kill -TERM "$pid"
quits_by_itself "SIGTERM"
grep -q "received an X Window System error" "$tmp/out" "$log" && fail "the toolkit's own handler saw the error"
echo ok
