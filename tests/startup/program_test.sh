#!/usr/bin/env bash
# The real program on the test display, in a fresh home:
#  1. the first launch writes settings.json, shows the manager page and
#     brings the first starter pet out;
#  2. a second launch with a tab argument reaches the first and exits 0;
#  3. SIGTERM (and SIGHUP) leave through the normal exit and save instances.json;
#  4. a restart restores the pets listed there, and they are saved again.
set -euo pipefail
prog=$(readlink -f "$1")
. "$(dirname "$0")/../support/program.sh"
mkdir -p "$tmp/elsewhere"

# A pet in the library: a version 1 sheet with a figure in every cell.
pet=$data/pets/tabby
mkdir -p "$pet"
printf '{"id": "tabby", "displayName": "Tabby", "spritesheetPath": "spritesheet.png"}\n' >"$pet/pet.json"
draw=()
for row in $(seq 0 8); do
  for col in $(seq 0 7); do
    x=$((col * 192 + 60 + col * 4)); y=$((row * 208 + 60))
    draw+=(-draw "rectangle $x,$y $((x + 60)),$((y + 100))")
  done
done
convert -size 1536x1872 xc:none -fill '#c08040' "${draw[@]}" "PNG32:$pet/spritesheet.png"

# 1. First launch.
start
wait_for 30 "the manager page" xdotool search --onlyvisible --name '^Purrlocke$'
wait_for 30 "the starter pet" xdotool search --onlyvisible --name '^Purrlocke Pet$'
[[ -f $data/settings.json ]] || fail "settings.json was not written on the first launch"
grep -q '"launchAtLogin": false' "$data/settings.json" || fail "settings.json does not hold the defaults"

# 2. A second launch hands its tab over and ends.
rc=0
(cd "$tmp/elsewhere" && "$prog" --stats) || rc=$?
[[ $rc -eq 0 ]] || fail "the second launch exited with $rc"
wait_for 30 "the hand-over" grep -qF "second launch in \"$tmp/elsewhere\" with [\"--stats\"]" "$log"
kill -0 "$pid" 2>/dev/null || fail "the first instance died"

# 3. SIGTERM: the normal exit path saves the pets that are out (the starter).
stop_with TERM
keys=$(grep -o '"petKey": "[^"]*"' "$data/instances.json" | tr '\n' ' ')
[[ $keys == '"petKey": "l_mochi" ' ]] || fail "instances.json after the first run: $(cat "$data/instances.json")"

# 4. Two saved pets come back after a restart (at login: no manager) ...
cat >"$data/instances.json" <<'JSON'
[
  {"id": "0000aaaa", "petKey": "l_tabby", "scale": 0.5, "x": 100.0, "y": 200.0, "stay": false, "lane": "bottom"},
  {"id": "0000bbbb", "petKey": "l_tabby", "scale": 1.0, "x": null, "y": null, "stay": true, "lane": "bottom"},
  {"id": "0000cccc", "petKey": "l_gone", "scale": 0.5, "x": null, "y": null, "stay": false, "lane": "bottom"}
]
JSON
start --autostart
wait_for 30 "the restored pets" bash -c "xwininfo -root -tree | grep -c 'Purrlocke Pet' | grep -qx 2"
# ... and the next exit (a hang-up, as at logout) saves exactly the pets out.
stop_with HUP
ids=$(grep -o '"id": "[0-9a-f]*"' "$data/instances.json" | tr '\n' ' ')
[[ $ids == '"id": "0000aaaa" "id": "0000bbbb" ' ]] || fail "instances.json after the restore: $(cat "$data/instances.json")"
grep -q "Purrlocke exiting with 0" "$log" || fail "no orderly exit in the log"
echo ok
