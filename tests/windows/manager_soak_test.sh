#!/usr/bin/env bash
# The manager closed and opened again many times with the real program,
# three pets out (two walking) and the tray on a StatusNotifier host of the
# test's own:
#  0. the start with the notification area logs no complaint of the toolkit's;
#  1. each cycle closes the manager (Ctrl+W, or the window manager's close
#     request as the title bar's button sends it) and opens it again, in
#     turn from the pet's menu ("Open Purrlocke…"), the tray menu's open
#     row and a second launch; while it comes back the hover card and the
#     capture bar are shown and hidden. Every manager comes back (it shows
#     only once its page has its snapshot) and the program never dies;
#  2. a run that dies of a signal is named once at the next start (a log
#     line, and the manager opens for the notice).
# PURRLOCKE_SOAK_CYCLES sets the number of cycles (24 by default);
# PURRLOCKE_SOAK_KEEP names a folder that receives the program's log and
# output at the end.
#   manager_soak_test.sh PROGRAM STARTERS_DIR STATUS_HOST
set -euo pipefail
prog=$(readlink -f "$1")
starters=$2
status_host=$(readlink -f "$3")
cycles=${PURRLOCKE_SOAK_CYCLES:-24}
. "$(dirname "$0")/../support/program.sh"
host=""
on_cleanup() {
  [[ -n $host ]] && kill "$host" 2>/dev/null
  if [[ -n ${PURRLOCKE_SOAK_KEEP:-} ]]; then
    mkdir -p "$PURRLOCKE_SOAK_KEEP"
    cp "$log" "$tmp/out" "$PURRLOCKE_SOAK_KEEP/" 2>/dev/null
  fi
  return 0
}
on_fail() {
  if [[ -n ${PURRLOCKE_SOAK_KEEP:-} ]]; then
    mkdir -p "$PURRLOCKE_SOAK_KEEP"
    import -window root "$PURRLOCKE_SOAK_KEEP/failure.png"
  fi
}

window_gone() { ! xwininfo -id "$1" >/dev/null 2>&1; }
card_shown() { [[ -n $(visible '^Purrlocke Card$') ]]; }
card_hidden() { [[ -z $(visible '^Purrlocke Card$') ]]; }
capture_shown() { [[ -n $(visible '^Purrlocke Capture$') ]]; }
capture_hidden() { [[ -z $(visible '^Purrlocke Capture$') ]]; }
alive() { kill -0 "$pid" 2>/dev/null || fail "the program died (cycle $cycle)"; }
# The window manager's close request (WM_DELETE_WINDOW), as a title bar's
# close button sends it.
close_request() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
window = int(sys.argv[1])
event = ClientMessage()
event.type = 33  # ClientMessage
event.window = window
event.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
event.format = 32
event.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, window, 0, 0, ctypes.byref(event))
x.XFlush(d)
x.XCloseDisplay(d)
PY
}

# Both starters in the library; three pets out: 0000aaaa stays put (the
# menu and the card are opened on it), the other two walk.
mkdir -p "$data/pets"
cp -r "$starters/mochi" "$data/pets/mochi"
cp -r "$starters/pebble" "$data/pets/pebble"
screen=$(xdpyinfo | awk '/dimensions:/ { print $2 }' | head -n1)
width=${screen%x*}
bottom=${screen#*x}
cat >"$data/instances.json" <<JSON
[
  {"id": "0000aaaa", "petKey": "l_mochi", "scale": 1.0, "x": 200.0, "y": $((bottom - 208)).0, "stay": true, "lane": "bottom"},
  {"id": "0000bbbb", "petKey": "l_pebble", "scale": 0.75, "x": 900.0, "y": $((bottom - 156)).0, "stay": false, "lane": "bottom"},
  {"id": "0000cccc", "petKey": "l_mochi", "scale": 0.5, "x": 1400.0, "y": $((bottom - 104)).0, "stay": false, "lane": "bottom"}
]
JSON
printf '{"activity": "lively", "launchAtLogin": false}\n' >"$data/settings.json"
printf '{"paused": false, "hidden": false, "dnd_until": 0, "asked_access": true}\n' >"$data/run.json"

"$status_host" "$tmp/tray-item" >>"$tmp/out" 2>&1 &
host=$!
start
wait_for 90 "three pets" count_pets 3
wait_for 30 "the tray icon" test -s "$tmp/tray-item"
stayer=""
for w in $(pet_windows); do
  read -r x _ <<<"$(geometry "$w")"
  ((x < 500)) && stayer=$w
done
[[ -n $stayer ]] || fail "no pet near the left edge"

# A point on the staying pet's drawn pixels: the card opens when the
# pointer rests there.
away=($((width - 20)) 20)
spot=""
for _ in $(seq 20); do
  read -r px py pw ph <<<"$(geometry "$stayer")"
  for fy in 70 60 80 50; do
    x=$((px + pw / 2)) y=$((py + ph * fy / 100))
    xdotool mousemove "$x" "$y"
    if poll 3 card_shown; then spot="$x $y"; break 2; fi
    xdotool mousemove "${away[@]}"
    wait_for 20 "the card to hide" card_hidden
  done
done
[[ -n $spot ]] || fail "the card never opened over the staying pet"
read -r sx sy <<<"$spot"
xdotool mousemove "${away[@]}"
wait_for 20 "the card to hide" card_hidden

# The first manager, from a second launch.
"$prog" >>"$tmp/out" 2>&1 || fail "the second launch failed"
wait_for 30 "the manager" manager_shown

# The pointer rests on the staying pet until its card shows (the pet may be
# in the middle of a jump: then it comes back and tries again).
hover_pet() {
  local attempt
  for attempt in $(seq 10); do
    xdotool mousemove "$sx" "$sy"
    poll 5 card_shown && return 0
    xdotool mousemove "${away[@]}"
    poll 10 card_hidden
  done
  fail "the card did not open over the pet (cycle $cycle)"
}
show_and_hide_card() {
  hover_pet
  xdotool mousemove "${away[@]}"
  wait_for 20 "the card to hide (cycle $cycle)" card_hidden
}
# A right click on the pet under the pointer opens its menu.
open_pet_menu() {
  local attempt
  for attempt in $(seq 10); do
    hover_pet
    xdotool click 3
    poll 5 menu_open && return 0
  done
  fail "the pet's menu did not open (cycle $cycle)"
}
# The capture shortcut, pressed until the bar reaches the state: the window
# manager holds the keyboard for a moment while it maps or focuses a window,
# and a press in that moment never reaches the program.
toggle_capture() {  # toggle_capture <state check> <what>
  local attempt
  for attempt in $(seq 4); do
    xdotool key ctrl+alt+shift+n
    poll 8 "$1" && return 0
  done
  wait_for 20 "$2 (cycle $cycle)" "$1"
}
show_and_hide_capture() {
  toggle_capture capture_shown "the capture bar"
  toggle_capture capture_hidden "the capture bar to hide"
}

# The start is over (pets, tray, card and the first manager are up), with
# the notification area there: the toolkit complained of nothing.
if grep -E '\[(error|warning)\] \[glib::' "$log" >&2; then fail "the start logged the toolkit's complaints"; fi

started=$(date +%s)
for cycle in $(seq "$cycles"); do
  # 1. Close: Ctrl+W on the page, or the close request.
  w=$(manager)
  [[ -n $w ]] || fail "no manager at the start of cycle $cycle"
  if ((cycle % 2)); then
    read -r mx my mw mh <<<"$(geometry "$w")"
    xdotool mousemove $((mx + mw / 2)) $((my + mh / 2))
    xdotool windowfocus --sync "$w"
    xdotool key --clearmodifiers ctrl+w
  else
    close_request "$w"
  fi
  wait_for 30 "the manager to close (cycle $cycle)" window_gone "$w"
  alive

  # 2. Open again, in turn from the three places.
  case $((cycle % 3)) in
  0)
    how="the pet's menu"
    open_pet_menu
    # "Open Purrlocke…" is the last row.
    xdotool key Up Return
    ;;
  1)
    how="the tray menu"
    wait_for 20 "the tray menu's open row (cycle $cycle)" tray_choose 'Open Purrlocke…'
    ;;
  2)
    how="a second launch"
    "$prog" >>"$tmp/out" 2>&1 || fail "the second launch failed (cycle $cycle)"
    ;;
  esac

  # 3. While it comes back: the card and the capture bar.
  show_and_hide_card
  show_and_hide_capture
  wait_for 30 "the manager to come back from $how (cycle $cycle)" manager_shown
  alive
  echo "cycle $cycle: the manager came back from $how"
done
echo "$cycles cycles in $(($(date +%s) - started)) s"
count_pets 3 || fail "the pets are not all out after the cycles"
! grep -q "could not open the manager" "$log" || fail "a manager could not be built"
stop

# 4. A run that dies of a signal is named at the next start.
start
wait_for 90 "three pets before the fault" count_pets 3
kill -SEGV "$pid"
rc=0
wait "$pid" || rc=$?
pid=""
((rc != 0)) || fail "the program survived SIGSEGV"
grep -q "died of signal" "$log" && fail "a run was reported dead before it died"
start
wait_for 60 "the log line naming the signal" grep -q "the last run died of signal 11 (SIGSEGV)" "$log"
wait_for 30 "the manager with the notice" manager_shown
stop
[[ $(grep -c "the last run died of signal" "$log") -eq 1 ]] || fail "the signal was named more than once"
echo ok
