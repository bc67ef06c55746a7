#!/usr/bin/env bash
# Pets on the desktop with the real program, on the test display:
#  1. two pets come back from instances.json; the one that may wander walks
#     (its window's x changes);
#  2. the pointer on a pet reaches its page (the page reports the cursor in
#     its debug log and takes the pointer);
#  3. a drag lifts the pet and, released, it falls back to the bottom of the
#     work area;
#  4. a right click asks the back end for the pet's menu (the menu opens);
#  5. a window marked full screen and made active hides every pet; clearing
#     the mark brings them back;
#  6. with "hideInFullScreen" off they stay; a screenshot of the pets over a
#     desktop picture while one walks.
#   desktop_pets_test.sh PROGRAM STARTERS_DIR SCREENSHOT_DIR
set -euo pipefail
prog=$(readlink -f "$1")
starters=$2
shots=$3
mkdir -p "$shots"
. "$(dirname "$0")/../support/program.sh"
on_cleanup() { xprop -root -remove _NET_ACTIVE_WINDOW 2>/dev/null; }
# At login: no manager window.
start() {
  "$prog" --autostart >>"$tmp/out" 2>&1 &
  pid=$!
}

# The window's y stays the same for a second: the pet stands.
settled_y() {  # settled_y <window id>
  local a b
  a=$(gy "$1"); sleep 1; b=$(gy "$1")
  [[ $a == "$b" ]] && echo "$a"
}
# Sets the root window's _NET_ACTIVE_WINDOW (type WINDOW, as a window
# manager would) to the given window; 0 clears it.
set_active() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
value = (ctypes.c_long * 1)(int(sys.argv[1]))
XA_WINDOW, PROP_MODE_REPLACE = 33, 0
x.XChangeProperty(d, x.XDefaultRootWindow(d), x.XInternAtom(d, b"_NET_ACTIVE_WINDOW", 0), XA_WINDOW, 32,
                  PROP_MODE_REPLACE, value, 1)
x.XSync(d, 0)
x.XCloseDisplay(d)
PY
}

# A starter pet in the library and two pets out: 0000aaaa stays where it
# is (the one the pointer plays with), 0000bbbb may wander.
mkdir -p "$data/pets"
cp -r "$starters/mochi" "$data/pets/mochi"
screen=$(xdpyinfo | awk '/dimensions:/ { print $2 }' | head -n1)
width=${screen%x*}
bottom=${screen#*x}
cat >"$data/instances.json" <<JSON
[
  {"id": "0000aaaa", "petKey": "l_mochi", "scale": 1.0, "x": 300.0, "y": $((bottom - 208)).0, "stay": true, "lane": "bottom"},
  {"id": "0000bbbb", "petKey": "l_mochi", "scale": 1.0, "x": 1000.0, "y": $((bottom - 208)).0, "stay": false, "lane": "bottom"}
]
JSON
printf '{"hideInFullScreen": true, "activity": "lively"}\n' >"$data/settings.json"

# The desktop picture, which also serves as the full-screen program.
convert -size "$screen" gradient:'#cfe8ff'-'#fbf3df' -gravity south \
  \( -size "${width}x260" gradient:'#a9d39a'-'#7fb36f' \) -composite "$tmp/desk.png"
display -title "desktop" -geometry "+0+0" -borderwidth 0 "$tmp/desk.png" &
desk=$!
wait_for 30 "the desktop" xdotool search --onlyvisible --name '^desktop$'
desktop=$(xdotool search --onlyvisible --name '^desktop$' | head -n1)

# 1. Both pets come back; the pages log what they see.
export PURRLOCKE_DEBUG=1
start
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
((sy + sh >= bottom - 2 && sy + sh <= bottom + sh)) || fail "the pet stands at y $sy (height $sh), not on the bottom ($bottom)"

# 2. The pointer on the pet: its page hears of the cursor and takes the
# pointer at a point on its drawn pixels (down the middle of the window).
# The window takes the pointer once the X server has the input shape the
# page asked for, a moment after the page says so.
pointer_on() { [[ $(under_pointer) == "$1" ]]; }
away() {
  xdotool mousemove $((sx + sw + 400)) $((sy - 300))
  wait_for 10 "the pet's page to let go of the pointer" page_let_go 0000aaaa
}
middle=()
for fy in 70 60 80 50; do middle+=("$((sx + sw / 2)),$((sy + sh * fy / 100))"); done
pointer_onto_pet 0000aaaa "${middle[@]}"
dx=$((taken_x - sx)) dy=$((taken_y - sy))
wait_for 10 "the pet's window to take the pointer" pointer_on "$stayer"

# 3. Drag the pet up and let go: it falls and lands on the bottom again.
xdotool mousedown 1
for _ in $(seq 12); do
  xdotool mousemove_relative -- 0 -30
  sleep 0.08
done
lifted() { (($(gy "$stayer") < sy - 150)); }
wait_for 20 "the drag to lift the pet" lifted
highest=$(gy "$stayer")
xdotool mouseup 1
landed() { [[ $(settled_y "$stayer") == "$floor" ]]; }
wait_for 30 "the pet to land on the bottom" landed
echo "drag: lifted to y $highest, landed at y $floor"

# 4. A right click on the pet asks the back end for its menu: the page calls
# pet_context_menu (answered "not available" until the menu is built, which
# the page writes to its console) or the menu opens.
read -r sx sy sw sh <<<"$(geometry "$stayer")"
away
pointer_onto_pet 0000aaaa "$((sx + dx)),$((sy + dy))"
wait_for 10 "the pet's window to take the pointer again" pointer_on "$stayer"
before=$(xdotool search --onlyvisible --maxdepth 1 '' 2>/dev/null | sort)
xdotool click 3
menu_asked() {
  grep -q 'pet_context_menu' "$tmp/out" && { echo "the page's console: $(grep -m1 'pet_context_menu' "$tmp/out")"; return 0; }
  # A new window of the popup-menu kind.
  local w
  for w in $(comm -13 <(echo "$before") <(xdotool search --onlyvisible --maxdepth 1 '' 2>/dev/null | sort)); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_MENU' || continue
    echo "a menu opened: $(xwininfo -id "$w" | grep -E 'Absolute|Width|Height' | tr -s ' \n' ' ')"
    return 0
  done
  return 1
}
for _ in $(seq 150); do menu_asked && break; sleep 0.1; done
menu_asked >/dev/null || fail "the right click did not ask for the pet's menu"
import -window root "$shots/pet-menu.png"
xdotool key Escape
xdotool mousemove $((width - 10)) 10

# 5. A full-screen window, made active, hides the pets; clearing it brings
# them back.
xprop -id "$desktop" -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_FULLSCREEN
set_active "$desktop"
wait_for 20 "the pets to hide for the full-screen window" count_pets 0
xprop -id "$desktop" -remove _NET_WM_STATE
wait_for 20 "the pets to come back" count_pets 2

# 1 (cont.). The wandering pet has walked by now, or does soon.
walked() { [[ $(gx "$walker") != "$walker_start" ]]; }
wait_for 90 "the pet 0000bbbb to walk" walked
stop

# 6. With the setting off the pets stay over the full-screen window.
unset PURRLOCKE_DEBUG
printf '{"hideInFullScreen": false, "activity": "lively"}\n' >"$data/settings.json"
xprop -id "$desktop" -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_FULLSCREEN
set_active "$desktop"
start
wait_for 60 "two pets with full-screen hiding off" count_pets 2
walker=$(pet_windows | grep -vx "$(pet_window_near 300)" | head -n1)
# Three full-screen checks (one every 2 s) leave them out.
for _ in $(seq 7); do
  sleep 1
  count_pets 2 || fail "a pet hid although full-screen hiding is off"
done
# A screenshot while the pet walks.
walker_start=$(gx "$walker")
wait_for 90 "the pet 0000bbbb to walk again" walked
# Without a tray the manager opens even at login; it is not in the picture.
for w in $(xdotool search --onlyvisible --name '^Purrlocke$' 2>/dev/null || true); do xdotool windowunmap "$w"; done
import -window root -crop "${width}x360+0+$((bottom - 360))" +repage "$shots/pets-walking.png"
stop
echo ok
