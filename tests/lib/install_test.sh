#!/usr/bin/env bash
# The program installed into a fresh prefix takes its place on the desktop:
#  1. its launcher validates, is named after the application identifier and
#     starts the installed program with the installed icon;
#  2. the icon theme finds that icon at the usual sizes and scalable;
#  3. the installed program's notifications name the launcher and the icon,
#     so the desktop files them under Purrlocke, and its window has the
#     launcher's window class.
#   install_test.sh BUILD_DIR
set -euo pipefail
if [[ -z ${PURRLOCKE_OWN_BUS:-} ]]; then
  export PURRLOCKE_OWN_BUS=1
  exec dbus-run-session --config-file="$(dirname "$0")/../support/session-bus.conf" -- "$0" "$@"
fi
build=$(readlink -f "$1")
support=$(cd "$(dirname "$0")/../support" && pwd)
prog=""  # set once installed
. "$support/program.sh"

id=com.brackenwolde.purrlocke
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.out" 2>&1 || fail "cmake --install failed: $(cat "$tmp/install.out")"
prog=$prefix/bin/purrlocke
[[ -x $prog ]] || fail "no program in $prefix/bin"

# 1. The launcher.
entry=$prefix/share/applications/$id.desktop
[[ -f $entry ]] || fail "no launcher at $entry"
desktop-file-validate "$entry" || fail "the launcher does not validate"
key() { sed -n "s/^$1=//p" "$entry" | head -n1; }
[[ $(key Icon) == "$id" ]] || fail "the launcher's icon is '$(key Icon)', not $id"
[[ $(key Exec) == purrlocke* ]] || fail "the launcher starts '$(key Exec)'"
[[ -n $(key StartupWMClass) ]] || fail "the launcher names no window class"

# 2. The icons, found the way the desktop finds them.
for size in 16 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
  [[ -f $png ]] || fail "no ${size}px icon"
  read -r w h < <(identify -format '%w %h\n' "$png")
  [[ $w == "$size" && $h == "$size" ]] || fail "the ${size}px icon is ${w}x$h"
done
svg=$prefix/share/icons/hicolor/scalable/apps/$id.svg
grep -q '<svg' "$svg" || fail "no scalable icon"
/usr/bin/python3 - "$prefix/share/icons" "$id" <<'PY' || fail "the icon theme does not find the icon"
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
theme = Gtk.IconTheme.new()
# The installed icons beside the system's hicolor theme, which defines the sizes.
theme.set_search_path([sys.argv[1], "/usr/share/icons"])
for size in (16, 48, 256):
    info = theme.lookup_icon(sys.argv[2], size, 0)
    assert info is not None, size
    assert info.get_filename().startswith(sys.argv[1] + "/hicolor/"), info.get_filename()
PY

# 3. A reminder falls due with no pet out; the installed program posts it.
only_reminders
due_reminder
serve_notifications
start --autostart
wait_for 60 "the reminder as a notification" test -s "$tmp/notify.jsonl"
/usr/bin/python3 - "$tmp/notify.jsonl" "$id" <<'PY' || fail "the notification does not name the launcher and icon: $(cat "$tmp/notify.jsonl")"
import json, sys
call = json.loads(open(sys.argv[1]).readline())
assert call["hints"].get("desktop-entry") == sys.argv[2], call
assert call["icon"] == sys.argv[2], call
assert "image-data" not in call["hints"], call
PY
# The desktop ties the manager window to the launcher by its class.
wait_for 60 "the manager window" bash -c "xdotool search --onlyvisible --name '^Purrlocke\$' | grep -q ."
w=$(xdotool search --onlyvisible --name '^Purrlocke$' | head -n1)
class=$(xprop -id "$w" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
[[ $class == "$(key StartupWMClass)" ]] || fail "the window's class '$class' is not the launcher's '$(key StartupWMClass)'"
stop
echo ok
