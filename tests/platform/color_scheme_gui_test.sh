#!/usr/bin/env bash
# "Match system" follows the desktop's dark style through the real desktop
# portal: xdg-desktop-portal with its GTK back end on the test's session bus
# (scripts/with-display.sh's, which starts nothing by itself), serving
# org.freedesktop.appearance color-scheme from GSettings'
# org.gnome.desktop.interface color-scheme, which the test switches with
# gsettings (both share one dconf: its service on the same bus, the home's
# XDG_CONFIG_HOME and XDG_RUNTIME_DIR).
#  1. with the desktop light, the manager opens light;
#  2. the desktop turns dark: the manager follows without a restart (the
#     screenshot goes to the folder given as second argument);
#  3. the desktop turns light again: so does the manager.
# Without the portal, its GTK back end or dconf's service the test is
# skipped (exit 77) and says what is missing.
#   color_scheme_gui_test.sh PROGRAM SCREENSHOT_DIR
set -euo pipefail
skip() { echo "SKIP: $*"; exit 77; }
portal_bin=/usr/libexec/xdg-desktop-portal
backend_bin=/usr/libexec/xdg-desktop-portal-gtk
dconf_bin=/usr/libexec/dconf-service
[[ -x $portal_bin ]] || skip "xdg-desktop-portal is not installed (Debian package xdg-desktop-portal)"
[[ -x $backend_bin ]] || skip "its GTK back end is not installed (Debian package xdg-desktop-portal-gtk)"
[[ -x $dconf_bin ]] || skip "dconf's service is not installed (Debian package dconf-service)"
[[ -n ${DISPLAY:-} && -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] ||
  skip "no test display and bus (run it through scripts/with-display.sh)"
prog=$(readlink -f "$1")
shots=$2
mkdir -p "$shots"
support=$(cd "$(dirname "$0")/../support" && pwd)
. "$support/program.sh"

on_fail() {
  local f
  for f in dconf backend portal; do
    echo "--- $f" >&2
    tail -n 20 "$tmp/$f.out" >&2 || true
  done
}
helper() {  # helper NAME COMMAND...: runs in the background until the test ends
  local name=$1; shift
  "$@" >"$tmp/$name.out" 2>&1 &
  helpers+=("$!")
}
step() { echo "[$SECONDS s] step $1"; }

# The desktop: dconf, the portal's GTK back end (on the test display), the
# portal naming GNOME's back end its own.
export GSETTINGS_BACKEND=dconf
helper dconf "$dconf_bin"
helper backend "$backend_bin"
XDG_CURRENT_DESKTOP=GNOME helper portal "$portal_bin"
scheme_is() {  # scheme_is <n>: the portal answers color-scheme n
  gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
    --method org.freedesktop.portal.Settings.Read org.freedesktop.appearance color-scheme 2>/dev/null |
    grep -q "uint32 $1>"
}
desktop_style() {  # desktop_style prefer-dark|prefer-light <n>
  gsettings set org.gnome.desktop.interface color-scheme "$1"
  wait_for 20 "the portal to publish color-scheme $2" scheme_is "$2"
}
wait_for 30 "the portal's appearance settings" scheme_is '[0-2]'
desktop_style prefer-light 2

# The manager's mean brightness (0 black, 1 white), over its page.
brightness() {
  local m
  m=$(manager)
  [[ -n $m ]] || return 1
  grab "$m" "$tmp/manager.png" 2>/dev/null || return 1
  convert "$tmp/manager.png" -colorspace Gray -format '%[fx:mean]' info:
}
looks() {  # looks dark|light: the manager's page is drawn that way
  local b
  b=$(brightness) || return 1
  case $1 in
    dark) awk -v b="$b" 'BEGIN { exit !(b < 0.35) }' ;;
    light) awk -v b="$b" 'BEGIN { exit !(b > 0.6) }' ;;
  esac
}

# 1. A light desktop: the manager opens light. Not a first launch, no pet
# out: the manager opens on its own.
step 1
only_reminders
start
wait_for 60 "the manager window" manager
wait_for 30 "the manager to be drawn light" looks light
echo "light: brightness $(brightness)"

# 2. Dark, without a restart.
step 2
desktop_style prefer-dark 1
wait_for 30 "the manager to turn dark" looks dark
echo "dark: brightness $(brightness)"
cp "$tmp/manager.png" "$shots/manager-portal-dark.png"

# 3. Light again.
step 3
desktop_style prefer-light 2
wait_for 30 "the manager to turn light again" looks light
echo "light again: brightness $(brightness)"
stop
echo "[$SECONDS s] ok"
