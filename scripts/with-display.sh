#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb) with a compositing manager and
# its own D-Bus session, then tears everything down. Every display test runs
# under its own copy, so several can run at once. The session bus starts no
# service by itself (tests/support/session-bus.conf): the desktop's services
# installed on the machine (the desktop portal, a notification daemon) answer
# only where a test starts them.
#   scripts/with-display.sh [--wm openbox] COMMAND...
set -euo pipefail
wm=""
if [[ ${1:-} == --wm ]]; then wm=$2; shift 2; fi

# Listing a test program's cases needs no display.
if [[ " $* " == *" --gtest_list_tests "* ]]; then exec "$@"; fi

if [[ -z ${PURRLOCKE_IN_DBUS:-} ]]; then
  export PURRLOCKE_IN_DBUS=1
  exec dbus-run-session --config-file="$(dirname "$0")/../tests/support/session-bus.conf" -- \
    "$0" ${wm:+--wm "$wm"} "$@"
fi
unset PURRLOCKE_IN_DBUS

# The accessibility bus is started on demand and, on a loaded machine, its
# activation can hold a starting program for a long while; tests need none.
export NO_AT_BRIDGE=1

# An X11 session of its own, whatever session it was started from.
export XDG_SESSION_TYPE=x11
unset WAYLAND_DISPLAY

# Xvfb takes the first free display itself and writes its number once it
# accepts connections, so parallel runs never race for a number.
fifo=$(mktemp -u)
mkfifo "$fifo"
exec 3<>"$fifo"
rm -f "$fifo"
# No key repeats (-r): on a loaded machine a synthetic key's release can
# come later than the repeat delay, and the repeats would press it again.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -r >/dev/null 2>&1 &
xvfb=$!
disp=""
read -r -t 60 disp <&3 || true
exec 3<&-
if [[ -z $disp ]]; then
  kill "$xvfb" 2>/dev/null || true
  echo "with-display.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$disp"
xcompmgr >/dev/null 2>&1 &
comp=$!
pids=("$comp" "$xvfb")
if [[ -n $wm ]]; then
  "$wm" >/dev/null 2>&1 &
  pids=("$!" "${pids[@]}")
  # The window manager is up once it owns the screen's manager selection.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; }
trap cleanup EXIT
"$@"
