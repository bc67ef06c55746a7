# Shared by the tests that run the real program on the test display.
# Source it after `set -euo pipefail`, with `prog` set to the program:
#   . "$(dirname "$0")/../support/program.sh"
# It makes a fresh home in $tmp (removed at exit, with the program and any
# desktop window `desk` killed first) and gives:
#   $data, $log             the data folder and the log file
#   fail <sentence>         print the sentence, the log and the output; exit 1
#   wait_for <s> <what> <command...>   wait up to s seconds for the command
#   poll <s> <command...>   the same without failing: 0 once it succeeds
#   settled <command...>    the command's output is the same twice, half a
#                           second apart (use with wait_for: windows at rest)
#   start [args...]         start the program in the background ($pid)
#   stop_with <signal>      send the signal; the program must exit with 0
#   exited <what>           the program must exit with 0 after <what>
#   stop                    stop_with TERM
#   quits_by_itself <what>  the program ends through its exit sequence with
#                           0 after <what> (a Quit it was sent)
#   pet_windows, count_pets <n>, pet_window_near <x>, geometry <id>, gx, gy
#                           the visible pet windows and where they are
#                           (geometry: X Y W H)
#   area <id>               a window's part of the screen as WxH+X+Y
#   grab <id> <file>        that part of the screen, as a picture
#   visible <title regex>   the first visible window of that title
#   manager, manager_shown, manager_gone
#                           the manager's visible window; it is shown, or not
#   under_pointer           the window the X server gives the pointer to
#                           (input shapes honoured: a click goes there)
#   has_focus <id>          the window has the keyboard focus
#   menu_open, menu_closed  a pop-up menu is on the screen, or none is
#   click_open_menu <what> <window> <button>  clicks the window (12,12) with
#                           the button until a pop-up menu shows (3 tries)
#   page_interactive <n>    the count of pet n's page taking the pointer
#                           (its debug log's "interactive=true" lines)
#   page_let_go <n>         pet n's page has let go of the pointer since
#   point_taken <n>         where pet n's page last took the pointer: X Y
#   pointer_onto_pet <n> <x,y>...  the pointer onto pet n where its page
#                           takes it ($taken_x, $taken_y)
#   quiet_settings [theme]  settings with only reminders on (and the theme)
#   only_reminders [theme]  a home that is no first launch, no pet out and
#                           only reminders on
#   due_reminder            one reminder, "Water the plants", due just now
#   serve_notifications [command...], unserve_notifications
#                           a notification server on the session bus ($notifier,
#                           killed at exit; output in $tmp/server.out): the
#                           test's recording one (calls in $tmp/notify.jsonl,
#                           the start waits until it is up) or the command given
#   start_tray_host         a StatusNotifier host, the test's own, that
#                           writes the item it is shown to $tmp/tray-item
#                           (for tray_choose); ended at exit
#   start_panel, stop_panel tint2's panel with nothing but an XEmbed
#                           notification area ($panel, killed at exit); the
#                           start waits until the area is up
#   tray_icon               the program's icon as the panel shows it
#   tray_choose <label>     chooses that row of the tray menu as a
#                           StatusNotifier host does, for the item the
#                           test's status_notifier_host wrote to $tmp/tray-item
#   shot <name> <window>    the window's part of the screen, as $shots/<name>.png
#   shows <name> <window> <command...>  a fresh shot, then the command (which
#                           reads it): for wait_for, until the page shows it
#   private_shots           the script's screenshots ($shots) are taken in a
#                           folder of its own and copied, each whole, to the
#                           one it was given at exit: copies of a test run
#                           side by side (scripts/repeat-tests.sh on several
#                           cores) share that folder and would otherwise
#                           read each other's pictures
# A script may define `on_cleanup` (run at exit) and `on_fail` (run before
# exiting on a failure) for its own extra steps; processes it adds to
# `helpers` are ended at exit.

tmp=$(mktemp -d)
pid=""
desk=""
panel=""
notifier=""
helpers=()
kept_shots=""
cleanup() {
  local p
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null || true
  [[ -n $desk ]] && kill "$desk" 2>/dev/null || true
  [[ -n $panel ]] && kill "$panel" 2>/dev/null || true
  [[ -n $notifier ]] && kill "$notifier" 2>/dev/null || true
  if declare -F on_cleanup >/dev/null; then on_cleanup || true; fi
  keep_shots || true
  for p in "${helpers[@]}"; do kill "$p" 2>/dev/null || true; done
  ((${#helpers[@]} == 0)) || wait "${helpers[@]}" 2>/dev/null || true
  # Web processes notice their parent is gone a moment later and may still
  # write their shader cache while the folder goes: try again until it is gone.
  for _ in $(seq 50); do rm -rf "$tmp" 2>/dev/null && return 0; sleep 0.2; done
  rm -rf "$tmp" || true
}
trap cleanup EXIT
shot() { grab "$2" "$shots/$1.png"; }
shows() { shot "$1" "$2" && shift 2 && "$@"; }
private_shots() {
  kept_shots=$shots
  shots=$tmp/shots
  mkdir -p "$shots"
}
keep_shots() {
  [[ -n $kept_shots ]] || return 0
  local f name
  for f in "$shots"/*.png; do
    [[ -f $f ]] || continue
    name=$(basename "$f")
    cp "$f" "$kept_shots/.$name.$$" && mv -f "$kept_shots/.$name.$$" "$kept_shots/$name"
  done
}

mkdir -p "$tmp/home"
mkdir -m 700 "$tmp/run"
export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_STATE_HOME=$tmp/state XDG_RUNTIME_DIR=$tmp/run
export XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache
unset CODEX_HOME PURRLOCKE_DEBUG
data=$XDG_DATA_HOME/com.brackenwolde.purrlocke
log=$XDG_STATE_HOME/com.brackenwolde.purrlocke/logs/purrlocke.log

fail() {
  echo "FAIL: $*" >&2
  [[ -f $log ]] && { echo "--- log" >&2; tail -n 200 "$log" >&2; }
  [[ -f $tmp/out ]] && { echo "--- output" >&2; grep -v -e dbus -e 'a11y bus' "$tmp/out" | tail -n 100 >&2 || true; }
  # A wait that ran out while the program still runs: show what it has on
  # the display and where each of its threads stands.
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
    echo "--- the program's windows" >&2
    xwininfo -root -children 2>/dev/null | grep -i purrlocke >&2 || true
    local w
    for w in $(xdotool search --name '^Purrlocke' 2>/dev/null || true); do
      xwininfo -id "$w" 2>/dev/null | grep -E 'xwininfo:|Map State|Absolute upper-left|Width|Height' | tr -s ' \n' ' ' >&2
      echo >&2
    done
    show_threads "$pid"
  fi
  if declare -F on_fail >/dev/null; then on_fail || true; fi
  exit 1
}
show_threads() {  # show_threads <pid>: every thread's stack, to the error output
  command -v gdb >/dev/null || return 0
  timeout 120 gdb -q -batch -p "$1" -ex "thread apply all -ascending bt 10" >"$tmp/stacks" 2>&1 || true
  echo "--- threads of the program" >&2
  grep -E "^(Thread|#)" "$tmp/stacks" | cut -c1-200 | head -n 300 >&2 || true
}
wait_for() {  # wait_for <seconds> <what> <command...>
  # The limit is where a failure shows; a heavily loaded machine gets three
  # times as long (a passing run never waits for it), in wall time: there a
  # try itself may take longer than the pause between tries.
  # A wait past the limit itself is named as it goes, so a run cut off by
  # the test's own cap still shows the step it stood at.
  local limit=$1 what=$2 began=$SECONDS noted=""; shift 2
  while ((SECONDS - began < limit * 3)); do
    "$@" >/dev/null 2>&1 && return 0
    if [[ -z $noted ]] && ((SECONDS - began >= limit)); then
      echo "still waiting for $what after $((SECONDS - began)) s" >&2
      noted=1
    fi
    sleep 0.1
  done
  "$@" >/dev/null 2>&1 && return 0
  # A program that ended (it could not open its display, say) shows nothing
  # more: the failure says so, before its output.
  local ended=""
  program_ended && ended=": the program had ended"
  fail "timed out after $((SECONDS - began)) s waiting for $what$ended"
}
program_ended() {  # the program started by `start` has ended (a zombie has too)
  [[ -n $pid ]] || return 1
  [[ -r /proc/$pid/stat ]] || return 0
  awk '{ sub(/.*\) /, ""); exit !($1 == "Z") }' "/proc/$pid/stat" 2>/dev/null
}
poll() {  # poll <seconds> <command...>: like wait_for, without failing
  local limit=$1 began=$SECONDS; shift
  while ((SECONDS - began < limit)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  "$@" >/dev/null 2>&1
}
settled() {
  local a b
  a=$("$@") || return 1
  sleep 0.5
  b=$("$@") || return 1
  [[ -n $a && $a == "$b" ]]
}
start() {
  "$prog" "$@" >>"$tmp/out" 2>&1 &
  pid=$!
}
stop_with() {  # stop_with <signal>
  kill "-$1" "$pid"
  exited "SIG$1"
}
exited() {  # exited <what>: the program ends within 60 s of <what>, with 0
  local rc=0
  # An exit that hangs is a failure of its own: show where every thread stood.
  local began=$SECONDS
  while kill -0 "$pid" 2>/dev/null && ((SECONDS - began < 60)); do sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the program is still running 60 s after $1; reading its threads" >&2
    fail "the program did not exit within 60 s of $1"
  fi
  wait "$pid" || rc=$?
  pid=""
  [[ $rc -eq 0 ]] || fail "exit code $rc after $1"
}
stop() { stop_with TERM; }
quits_by_itself() {
  exited "$1"
  grep -q "Purrlocke exiting with 0" "$log" || fail "no orderly exit in the log after $1"
}

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
manager() { visible '^Purrlocke$'; }
manager_shown() { [[ -n $(manager) ]]; }
manager_gone() { [[ -z $(manager) ]]; }
pet_windows() { xdotool search --onlyvisible --name '^Purrlocke Pet$' 2>/dev/null || true; }
count_pets() { [[ $(pet_windows | wc -l) -eq $1 ]]; }
pet_window_near() {  # pet_window_near <x>: the pet window whose left edge is nearest x
  local w best="" dist=999999 d
  for w in $(pet_windows); do
    d=$(($(gx "$w") - $1)); d=${d#-}
    ((d < dist)) && { dist=$d; best=$w; }
  done
  [[ -n $best ]] && echo "$best"
}
geometry() {  # geometry <window id>: X Y W H
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                          /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
gx() { geometry "$1" | cut -d' ' -f1; }
gy() { geometry "$1" | cut -d' ' -f2; }
area() {  # area <window id>: its part of the screen as WxH+X+Y (import's -crop)
  local x y w h
  read -r x y w h <<<"$(geometry "$1")" && [[ -n $h ]] || return 1
  echo "${w}x${h}+${x}+${y}"
}
grab() {  # grab <window id> <file>: the window's part of the screen, as a picture
  local a
  a=$(area "$1") || return 1
  import -window root -crop "$a" +repage "$2"
}
under_pointer() {  # the child of the root under the pointer, in decimal (xdotool's form)
  python3 - <<'PY'
import ctypes
from ctypes import POINTER, byref, c_char_p, c_int, c_uint, c_ulong, c_void_p
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = c_void_p
x.XOpenDisplay.argtypes = [c_char_p]
x.XDefaultRootWindow.restype = c_ulong
x.XDefaultRootWindow.argtypes = [c_void_p]
x.XQueryPointer.argtypes = [c_void_p, c_ulong, POINTER(c_ulong), POINTER(c_ulong)] + [POINTER(c_int)] * 4 + [POINTER(c_uint)]
d = x.XOpenDisplay(None)
root, child, n, mask = c_ulong(), c_ulong(), c_int(), c_uint()
if d and x.XQueryPointer(d, x.XDefaultRootWindow(d), byref(root), byref(child), byref(n), byref(n), byref(n), byref(n), byref(mask)):
    print(child.value)
PY
}
has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
menu_open() {
  local m
  for m in $(xdotool search --onlyvisible --maxdepth 1 '' 2>/dev/null); do
    xprop -id "$m" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _MENU && return 0
  done
  return 1
}
menu_closed() { ! menu_open; }
# A GTK menu opened by a press closes at once when its release comes more
# than half a second later (press, drag, release onto a row): on a busy
# machine xdotool can be held up between the two. The click is tried again
# then, as a person would; a menu that never opens still fails.
click_open_menu() {  # click_open_menu <what> <window> <button>
  local what=$1 window=$2 button=$3 try
  for try in 1 2 3; do
    xdotool mousemove --window "$window" 12 12 click "$button"
    poll 10 menu_open && return 0
    echo "no menu after click $try on $what" >&2
  done
  fail "clicking $what opened no menu"
}
page_interactive() { grep -c "\[pet-$1\] interactive=true" "$log" || true; }
# point_taken <n>: where the cursor was, as pet n's page logged it, when the
# page last took the pointer ("X Y").
point_taken() {
  grep "\[pet-$1\] interactive=true" "$log" | tail -n1 |
    sed -nE 's/.*cursor=\{"x":(-?[0-9]+)(\.[0-9]*)?,"y":(-?[0-9]+)(\.[0-9]*)?\}.*/\1 \3/p'
}
# pointer_onto_pet <n> <x,y>...: moves the pointer to the points in turn
# until pet n's page takes it, and leaves it where the page did ($taken_x,
# $taken_y). A point on the body may be see-through in some frames, and a
# loaded web process answers late, after the pointer has gone on to the
# next point: where the page took it is the cursor its own log line names.
# Between points the script's `away` moves the pointer off the pet and
# waits for the page to let go. The pointer moves with $pointer_tool.
pointer_tool=(xdotool)
pointer_onto_pet() {
  local n=$1 point before _; shift
  for _ in $(seq 8); do
    for point in "$@"; do
      before=$(page_interactive "$n")
      "${pointer_tool[@]}" mousemove "${point%,*}" "${point#*,}"
      if poll 4 page_took_since "$n" "$before"; then
        read -r taken_x taken_y <<<"$(point_taken "$n")"
        [[ -n $taken_x && -n $taken_y ]] || fail "pet $n's page took the pointer without naming the cursor"
        "${pointer_tool[@]}" mousemove "$taken_x" "$taken_y"
        return 0
      fi
      away
    done
  done
  fail "pet $n's page never took the pointer at $*"
}
page_took_since() { (($(page_interactive "$1") > $2)); }
# Each change of the page's mind is logged once, so it has let go when it
# has said false as often as true.
page_let_go() { [[ $(grep -c "\[pet-$1\] interactive=false" "$log" || true) -eq $(page_interactive "$1") ]]; }

quiet_settings() {  # quiet_settings [theme]: only reminders on, no crash reports
  mkdir -p "$data"
  printf '{"crashReports": false,%s "water": {"enabled": false}, "morning": {"enabled": false},
 "evening": {"enabled": false}, "breaks": {"enabled": false}}\n' "${1:+ \"theme\": \"$1\",}" >"$data/settings.json"
}
only_reminders() {  # only_reminders [theme]
  quiet_settings "$@"
  echo '[]' >"$data/instances.json"
}
due_reminder() {
  printf '{"reminders": [{"id": 1, "text": "Water the plants", "dueAt": %d}], "nextId": 2}\n' "$(($(date +%s) - 5))" \
    >"$data/buddy.json"
}

# The tray's selection has an owner.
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
serve_notifications() {
  : >"$tmp/server.out"
  if (($# == 0)); then
    "$(dirname "${BASH_SOURCE[0]}")/fake_desktop.py" notifications "$tmp/notify.jsonl" >"$tmp/server.out" 2>&1 &
    notifier=$!
    wait_for 20 "the notification server" grep -qx ready "$tmp/server.out"
  else
    "$@" >"$tmp/server.out" 2>&1 &
    notifier=$!
  fi
}
unserve_notifications() {
  kill "$notifier" 2>/dev/null || true
  wait "$notifier" 2>/dev/null || true
  notifier=""
}
start_tray_host() {
  "$(dirname "${BASH_SOURCE[0]}")/fake_desktop.py" tray "$tmp/tray-item" >"$tmp/tray.out" 2>&1 &
  helpers+=("$!")
  wait_for 20 "the panel" grep -q ready "$tmp/tray.out"
}
start_panel() {
  tint2 -c "$(dirname "${BASH_SOURCE[0]}")/../tray/tint2rc" >>"$tmp/panel.out" 2>&1 &
  panel=$!
  wait_for 30 "the panel's notification area" tray_owned
}
stop_panel() {
  kill "$panel"
  wait "$panel" 2>/dev/null || true
  panel=""
}
# The program's window embedded in the panel, once the panel shows it.
tray_icon() {
  local bar w
  bar=$(xdotool search --classname '^tint2$' 2>/dev/null | head -n1)
  [[ -n $bar ]] || return 1  # (xwininfo with no id would wait for a click)
  for w in $(xwininfo -tree -id "$bar" | awk '$1 ~ /^0x/ {print $1}'); do
    xprop -id "$w" WM_CLASS 2>/dev/null | grep -qi purrlocke || continue
    xwininfo -id "$w" | grep -q IsViewable || continue
    echo "$w"
    return 0
  done
  return 1
}
tray_choose() {  # tray_choose <label>
  local service path menu layout id
  read -r service path <"$tmp/tray-item"
  menu=$(gdbus call --session --dest "$service" --object-path "$path" \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu | grep -o "'/[^']*'" | tr -d "'")
  gdbus call --session --dest "$service" --object-path "$menu" --method com.canonical.dbusmenu.AboutToShow 0 >/dev/null
  layout=$(gdbus call --session --dest "$service" --object-path "$menu" --method com.canonical.dbusmenu.GetLayout 0 'int32 -1' '@as []')
  # gdbus quotes a label that holds an apostrophe with double quotes.
  id=$(grep -o "([0-9]*, {[^}]*'label': <['\"]$1['\"]>" <<<"$layout" | head -n1 | grep -o '^([0-9]*' | tr -d '(')
  [[ -n $id ]] || return 1
  gdbus call --session --dest "$service" --object-path "$menu" --method com.canonical.dbusmenu.Event \
    "$id" "'clicked'" '<0>' 'uint32 0' >/dev/null
}
