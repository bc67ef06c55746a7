#!/usr/bin/env bash
# The real program in a Wayland session: Weston with XWayland, the test's own
# D-Bus with the desktop portal stand-in (tests/support/fake_portal.py) on
# it. Weston runs nested on the test display of scripts/with-display.sh,
# which gives it a keyboard and a pointer: its headless back end has no
# seat, and XWayland 22 crashes on synthetic input without one. Pointer and
# keys go to Weston's window, so they reach the program the way a Wayland
# desktop hands them on.
#  1. the program logs the Wayland session and what it can see there: only
#     XWayland's full-screen windows, and no time away (no idle monitor on
#     the bus, no screen saver extension in XWayland); it binds both
#     shortcuts through the portal with their keys;
#  2. two pets show (on the compositor's screen too); the one that may
#     wander walks;
#  3. the pointer on a pet's drawn pixels makes its page take the pointer;
#     a click on its see-through corner reaches the window below, a click
#     on its body does not;
#  4. activating "hide-pets" hides the pets, again brings them back;
#  5. an X11 app in full screen hides the pets; a Wayland app in full screen
#     in front of it (weston-terminal) brings them back, as the settings say;
#  6. the manager, closed with Ctrl+W before 3, opens on a second launch;
#  7. without a portal the log says once why the shortcuts are off, and no
#     key grab is made (the keys typed on XWayland do nothing).
# Without Weston, its X11 back end or its XWayland module, or without
# Xwayland itself, the test is skipped (exit 77) and says what is missing.
#   scripts/with-display.sh wayland_session_test.sh PROGRAM STARTERS_DIR SCREENSHOT_DIR
set -euo pipefail
prog=$(readlink -f "$1")
starters=$2
shots=$3

skip() { echo "SKIP: $*"; exit 77; }
[[ -n ${DISPLAY:-} ]] || skip "no X display for Weston's window (run it through scripts/with-display.sh)"
command -v weston >/dev/null || skip "weston is not installed (Debian package weston)"
command -v Xwayland >/dev/null || skip "Xwayland is not installed (Debian package xwayland)"
modules=$(dirname "$(find /usr/lib /usr/lib64 -maxdepth 3 -path '*/libweston-*/x11-backend.so' -print -quit 2>/dev/null || true)")
[[ -f $modules/x11-backend.so ]] || skip "Weston's X11 back end (x11-backend.so) is not installed"
[[ -f $modules/xwayland.so ]] || skip "Weston's XWayland module (xwayland.so) is not installed"

mkdir -p "$shots"
support=$(cd "$(dirname "$0")/../support" && pwd)
. "$support/program.sh"

on_fail() {
  echo "--- weston" >&2
  tail -n 40 "$tmp/weston.log" >&2 || true
  echo "--- portal" >&2
  cat "$tmp/portal.jsonl" >&2 || true
  echo "--- clicks" >&2
  cat "$tmp/clicks" >&2 || true
}
step() { echo "[$SECONDS s] step $1"; }
helper() {  # helper COMMAND...: runs in the background until the test ends
  "$@" &
  helpers+=("$!")
}

# The seat: the test display, where Weston's window takes the keyboard and
# the pointer.
seat=$DISPLAY
seat() { DISPLAY=$seat "$@"; }

# The bus: nothing on it starts by itself.
exec 3>"$tmp/bus"
helper dbus-daemon --nofork --config-file="$support/test-bus.conf" --print-address=3
exec 3>&-
wait_for 10 "the bus" test -s "$tmp/bus"
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tmp/bus")

# The compositor and its XWayland.
socket=purrlocke-$$
seat helper weston --backend=x11-backend.so --use-pixman --xwayland --socket="$socket" \
  --width=1920 --height=1080 --no-config --idle-time=0 --log="$tmp/weston.log"
wait_for 30 "XWayland" grep -q "xserver listening on display" "$tmp/weston.log"
export WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland
DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$tmp/weston.log" | head -n1)
export DISPLAY
wait_for 30 "XWayland to answer" xdpyinfo

# Plain X windows of the test's own: `target` is a small window under the
# see-through top-left corner of the pet that stays (0000aaaa, at x 300 on
# the bottom), which writes down every button press it gets; `marker` is a
# square of one colour (see caught_up); `cross`, on the seat's display, a
# window over everything that is gone again at once; `fullscreen` an app's
# window that asks the window manager for full screen.
cat >"$tmp/xwindow.py" <<'PY'
import ctypes, signal, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
class Attributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]
class Button(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("x_root", ctypes.c_int), ("y_root", ctypes.c_int), ("state", ctypes.c_uint), ("button", ctypes.c_uint)]
class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("button", Button), ("pad", ctypes.c_long * 24)]
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateWindow.restype = ctypes.c_ulong
x.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p, ctypes.c_ulong,
                            ctypes.POINTER(Attributes)]
x.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
CWBackPixel, CWOverrideRedirect, CWEventMask = 1 << 1, 1 << 9, 1 << 11
ButtonPressMask, ButtonPress = 1 << 2, 4
def window(left, top, size, colour, events, managed=False, state=None):
    a = Attributes(background_pixel=colour, override_redirect=0 if managed else 1, event_mask=events)
    w = x.XCreateWindow(d, x.XDefaultRootWindow(d), left, top, size, size, 0, 0, 1, None,
                        CWBackPixel | CWOverrideRedirect | CWEventMask, ctypes.byref(a))
    if state:
        atoms = (ctypes.c_ulong * 1)(x.XInternAtom(d, state, 0))
        XA_ATOM, PropModeReplace = 4, 0
        x.XChangeProperty(d, w, x.XInternAtom(d, b"_NET_WM_STATE", 0), XA_ATOM, 32, PropModeReplace, atoms, 1)
    x.XMapWindow(d, w)
    x.XSync(d, 0)
    return w
if sys.argv[1] == "cross":
    x.XDestroyWindow(d, window(0, 0, 4096, 0, 0))
    x.XSync(d, 0)
    sys.exit(0)
if sys.argv[1] == "marker":
    window(1880, 400, 20, int(sys.argv[2], 16), 0)
    signal.pause()
if sys.argv[1] == "fullscreen":
    window(0, 0, 400, 0x336699, 0, managed=True, state=b"_NET_WM_STATE_FULLSCREEN")
    signal.pause()
w = window(280, 780, 60, 0xa9d39a, ButtonPressMask)
x.XStoreName(d, w, b"click target")
x.XSync(d, 0)
out = open(sys.argv[2], "a", buffering=1)
out.write("ready\n")
e = Event()
while True:
    x.XNextEvent(d, ctypes.byref(e))
    if e.type == ButtonPress:
        out.write(f"press {e.button.x_root} {e.button.y_root}\n")
PY
helper /usr/bin/python3 "$tmp/xwindow.py" target "$tmp/clicks"
wait_for 20 "the click target" grep -q ready "$tmp/clicks"

# Weston follows the seat's pointer from the moment its window hears the
# pointer come in. Its window is mapped under a pointer that never moved
# in, and then it may never hear that: a window of the seat's own, mapped
# over everything and gone again (`cross`), takes the pointer away from it
# and gives it back. From then on XWayland hears of the pointer over its
# own windows, the click target among them.
seat /usr/bin/python3 "$tmp/xwindow.py" cross
xwayland_pointer_at() { [[ $(xdotool getmouselocation 2>/dev/null) == "x:$1 y:$2 "* ]]; }
seat xdotool mousemove 300 800
wait_for 10 "XWayland to hear of the pointer over the click target" xwayland_pointer_at 300 800

# What the screen shows lags behind XWayland: XWayland hands each change to
# the compositor, which draws it in a later frame. XWayland speaks to the
# compositor over one connection, in order, so once a window mapped now
# shows on the screen, every change XWayland made before it shows too.
markers=0
caught_up() {  # caught_up: the screen shows everything XWayland had at the call
  markers=$((markers + 1))
  local colour m
  colour=$(printf '%02x20e0' $((markers * 40 % 256)))
  helper /usr/bin/python3 "$tmp/xwindow.py" marker "$colour"
  m=${helpers[-1]}
  marker_shows() { seat import -window root -crop 1x1+1890+410 -depth 8 txt:- 2>/dev/null | grep -qi "#$colour"; }
  wait_for 20 "the compositor to draw a window mapped after the change" marker_shows
  kill "$m" 2>/dev/null || true
}

# The portal stand-in.
helper /usr/bin/python3 "$support/fake_portal.py" "$tmp/portal.jsonl"
wait_for 20 "the portal stand-in" grep -q '"ready"' "$tmp/portal.jsonl"
portal=${helpers[-1]}

settled_y() {  # settled_y <window id>: the window's y when it stays for a second
  local a b
  a=$(gy "$1"); sleep 1; b=$(gy "$1")
  [[ $a == "$b" ]] && echo "$a"
}
presses() { grep -c '^press' "$tmp/clicks" || true; }
portal_calls() { grep -c "\"event\": \"$1\"" "$tmp/portal.jsonl" || true; }

# Two pets out: 0000aaaa stays where it is, 0000bbbb may wander.
mkdir -p "$data/pets"
cp -r "$starters/mochi" "$data/pets/mochi"
cat >"$data/instances.json" <<JSON
[
  {"id": "0000aaaa", "petKey": "l_mochi", "scale": 1.0, "x": 300.0, "y": 872.0, "stay": true, "lane": "bottom"},
  {"id": "0000bbbb", "petKey": "l_mochi", "scale": 1.0, "x": 1000.0, "y": 872.0, "stay": false, "lane": "bottom"}
]
JSON
printf '{"activity": "lively", "hoverCard": false}\n' >"$data/settings.json"

# 1. The session in the log; both shortcuts bound through the portal.
step 1
export PURRLOCKE_DEBUG=1
start --autostart
wait_for 30 "the session in the log" grep -q "desktop: Wayland session" "$log"
# What it reads from the session: full-screen windows from XWayland, which
# knows only its own apps' windows, and idle time from nobody. (Calls come
# from the sound server or ALSA, as in any session, where the machine has one.)
grep -Eq "desktop: sees (calls and )?full-screen windows of apps running through XWayland only" "$log" ||
  fail "the log does not say what the program sees in a Wayland session: $(grep 'desktop:' "$log")"
wait_for 30 "the idle time's source in the log" grep -q "idle time: no idle monitor and no screen saver extension" "$log"
bound() { (($(portal_calls BindShortcuts) >= 1)); }
wait_for 30 "the portal's BindShortcuts" bound
bind=$(grep '"event": "BindShortcuts"' "$tmp/portal.jsonl" | head -n1)
[[ $bind == *'"hide-pets": {"description": "Hide or show pets", "preferred_trigger": "CTRL+ALT+SHIFT+p"}'* ]] ||
  fail "the hide shortcut was not asked for with its keys: $bind"
[[ $bind == *'"quick-capture": {"description": "Open Quick capture", "preferred_trigger": "CTRL+ALT+SHIFT+n"}'* ]] ||
  fail "the capture shortcut was not asked for with its keys: $bind"
[[ $(portal_calls CreateSession) -eq 1 ]] || fail "the start opened $(portal_calls CreateSession) portal sessions, not one"

# 2. Both pets show; the wandering one walks (checked at the end of 4).
step 2
wait_for 60 "two pets" count_pets 2
stayer=$(pet_window_near 300)
walker=$(pet_window_near 1000)
[[ $stayer != "$walker" ]] || fail "the two pets share a window"
walker_start=$(gx "$walker")
floor=""
for _ in $(seq 30); do floor=$(settled_y "$stayer") && [[ -n $floor ]] && break; done
[[ -n $floor ]] || fail "the pet 0000aaaa never stood still"
read -r sx sy sw sh <<<"$(geometry "$stayer")"
echo "standing pet: ${sw}x${sh} at ($sx, $sy)"

# The manager is open (there is no tray); Ctrl+W, typed through the
# compositor, closes it, and it leaves the pets' corners free.
wait_for 30 "the manager window" manager
m=$(manager)
read -r mx my mw mh <<<"$(geometry "$m")"
# Keys go where the compositor has put the keyboard focus. A click that
# comes while the compositor is still mapping the window is lost, so the
# manager is clicked again while it has no focus, a few seconds apart.
clicked=""
focus_manager() {
  has_focus "$m" && return 0
  if [[ -z $clicked ]] || ((SECONDS - clicked >= 3)); then
    seat xdotool mousemove $((mx + mw / 2)) $((my + mh / 2)) click 1
    clicked=$SECONDS
  fi
  return 1
}
wait_for 30 "the manager to have the keyboard focus" focus_manager
seat xdotool key ctrl+w
wait_for 30 "the manager to close" manager_gone
kill -0 "$pid" 2>/dev/null || fail "the program ended with its manager window"

# 3. The pointer through the compositor: on the pet's drawn pixels the page
# takes the pointer (the first point that lands on them wins).
step 3
# The page says so in its debug log; the window takes the pointer once the
# X server has its new input shape.
pointer_tool=(seat xdotool)
pointer_on() { [[ $(under_pointer) == "$1" ]]; }
# XWayland hears of the pointer only over its own windows: away from the
# pet is the click target's free corner beside it.
away() {
  seat xdotool mousemove 285 785
  wait_for 10 "the pet's page to let go of the pointer" page_let_go 0000aaaa
}
target=$(xdotool search --name '^click target$' | head -n1)
[[ -n $target ]] || fail "the click target has no window"
away
middle=()
for fy in 70 60 80 50; do middle+=("$((sx + sw / 2)),$((sy + sh * fy / 100))"); done
pointer_onto_pet 0000aaaa "${middle[@]}"
wait_for 10 "the pet's window to take the pointer" pointer_on "$stayer"
# A click on the pet's body stays with the pet; its see-through corner lets
# the next click through to the window below. The clicks arrive in order,
# so once the second has, the first would have too.
before=$(presses)
seat xdotool click 1
away
seat xdotool mousemove $((sx + 4)) $((sy + 4))
wait_for 10 "the pet's corner to let the pointer through" pointer_on "$target"
seat xdotool click 1
pressed_since() { (($(presses) > $1)); }
wait_for 10 "the click through the pet's corner" pressed_since "$before"
[[ $(presses) -eq $((before + 1)) ]] || fail "a click on the pet's body went through to the window below: $(tail -n2 "$tmp/clicks")"
grep -q "^press $((sx + 4)) $((sy + 4))$" "$tmp/clicks" || fail "the click below landed elsewhere: $(tail -n1 "$tmp/clicks")"
away

# 4. "hide-pets" from the portal hides the pets, and brings them back.
step 4
dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
  org.purrlocke.FakePortal.Activate string:hide-pets >/dev/null
wait_for 20 "the pets to hide" count_pets 0
# What the compositor shows where the pet stands, without it and with it:
# the pet is on the screen, not only in XWayland's window list.
caught_up
body=$((sw / 2))x$((sh / 3))+$((sx + sw / 4))+$((sy + sh * 2 / 3))
seat import -window root -crop "$body" +repage "$tmp/without.png"
dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
  org.purrlocke.FakePortal.Activate string:hide-pets >/dev/null
wait_for 20 "the pets to come back" count_pets 2
drawn() {
  seat import -window root -crop "$body" +repage "$tmp/with.png"
  [[ $(compare -metric AE "$tmp/with.png" "$tmp/without.png" null: 2>&1 || true) -gt 500 ]]
}
wait_for 20 "the compositor to show the pet" drawn
walked() { [[ $(gx "$walker") != "$walker_start" ]]; }
wait_for 90 "the pet 0000bbbb to walk" walked
seat import -window root "$shots/wayland-session.png" 2>/dev/null || true

# 5. Full screen: XWayland's active window is the only one the program
# sees. An X11 app in full screen hides the pets; once a Wayland app in
# full screen takes the focus, XWayland has no active window and the pets
# come back.
step 5
active_window() { xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*window id # //p'; }
helper /usr/bin/python3 "$tmp/xwindow.py" fullscreen
x_app=${helpers[-1]}
wait_for 20 "the pets to hide behind an X11 app in full screen" count_pets 0
helper weston-terminal --fullscreen
terminal=${helpers[-1]}
no_active_window() { [[ $(active_window) == 0x0 ]]; }
wait_for 20 "the Wayland app to take the focus" no_active_window
wait_for 20 "the pets to come back in front of a Wayland app in full screen" count_pets 2
kill "$x_app" "$terminal"

# 6. The manager, closed before the pointer checks, opens on a second launch.
step 6
rc=0
"$prog" || rc=$?
[[ $rc -eq 0 ]] || fail "the second launch exited with $rc"
wait_for 30 "the manager to come back" manager
stop

# 7. No portal: the shortcuts are off, the log says why once, and no key grab.
step 7
kill "$portal"
unset PURRLOCKE_DEBUG
: >"$log"
start --autostart
wait_for 30 "the log's reason" grep -q "global shortcuts are off" "$log"
wait_for 60 "two pets without a portal" count_pets 2
[[ $(grep -c "global shortcuts are off" "$log") -eq 1 ]] || fail "the reason was logged more than once"
grep "global shortcuts are off" "$log"
grep -q "could not register" "$log" && fail "a registration failure was logged beside the reason"
# No key grab either: the keys pressed on XWayland itself leave the pets out.
xdotool key ctrl+alt+shift+p
for _ in $(seq 3); do
  sleep 1
  count_pets 2 || fail "Ctrl+Alt+Shift+P hid the pets through a key grab"
done
stop
echo "[$SECONDS s] ok"
