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

. "$(dirname "$0")/xvfb.sh"
start_xvfb || { echo "with-display.sh: Xvfb did not start" >&2; exit 1; }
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
