# A private X server (Xvfb) for display tests. Source it, then
#   start_xvfb    starts one: $xvfb is its process, $disp its display number
#                 (fails when none comes up within a minute)
# Xvfb takes the first free display itself and writes its number once it
# accepts connections, so parallel runs never race for a number. A server
# that then does not answer a client is ended and another one started: a
# client started on it at once would find no display.
start_xvfb() {
  local try
  for try in 1 2 3; do
    start_one_xvfb || return 1
    DISPLAY=":$disp" xdpyinfo >/dev/null 2>&1 && return 0
    echo "start_xvfb: the X server on :$disp does not answer; starting another" >&2
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  done
  return 1
}
start_one_xvfb() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  exec 3<>"$fifo"
  rm -f "$fifo"
  # No key repeats (-r): on a loaded machine a synthetic key's release can
  # come later than the repeat delay, and the repeats would press it again.
  # No reset (-noreset): by default the server starts over each time its
  # last client leaves, and on a loaded machine a client that connects
  # meanwhile (a program started just after a one-off xdotool call) is
  # refused.
  Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp -r >/dev/null 2>&1 &
  xvfb=$!
  disp=""
  read -r -t 60 disp <&3 || true
  exec 3<&-
  if [[ -z $disp ]]; then
    kill "$xvfb" 2>/dev/null || true
    return 1
  fi
}
