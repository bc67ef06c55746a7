#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb) with a compositing manager and
# its own D-Bus session, then tears everything down.
#   scripts/with-display.sh [--wm openbox] COMMAND...
set -euo pipefail
wm=""
if [[ ${1:-} == --wm ]]; then wm=$2; shift 2; fi

if [[ -z ${PURRLOCKE_IN_DBUS:-} ]]; then
  export PURRLOCKE_IN_DBUS=1
  exec dbus-run-session -- "$0" ${wm:+--wm "$wm"} "$@"
fi

# An X11 session of its own, whatever session it was started from.
export XDG_SESSION_TYPE=x11
unset WAYLAND_DISPLAY

for n in $(seq 90 199); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { disp=$n; break; }
done
Xvfb ":$disp" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$disp"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xcompmgr >/dev/null 2>&1 &
comp=$!
pids=("$comp" "$xvfb")
if [[ -n $wm ]]; then "$wm" >/dev/null 2>&1 & pids=("$!" "${pids[@]}"); sleep 0.5; fi
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; }
trap cleanup EXIT
"$@"
