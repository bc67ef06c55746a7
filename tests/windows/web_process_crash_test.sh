#!/usr/bin/env bash
# The real program's pets share one web process, the manager has one of its
# own; when the pets' process dies every pet page starts again in a new one:
#  1. six pets come back from instances.json and the manager opens (there is
#     no notification area): two web processes; closing the manager with
#     Ctrl+W ends its own, and one serves the six pets;
#  2. a second launch opens the manager again, in a web process of its own;
#  3. the pets' process is killed: every pet page starts again, the pets show
#     where they stood, and a new web process serves them all; the manager
#     and its process stay;
#  4. the exit saves all six pets.
#   web_process_crash_test.sh PROGRAM STARTERS_DIR
set -euo pipefail
prog=$(readlink -f "$1")
starters=$2
. "$(dirname "$0")/../support/program.sh"
unset PURRLOCKE_PROCESS_MODEL

# Every visible pet window's place and size, one line each, sorted.
pet_geometry() {
  local w
  for w in $(pet_windows); do
    geometry "$w"
  done | sort
}
web_processes() { pgrep -P "$pid" -f WebKitWebProcess | sort || true; }
web_process_count() { [[ $(web_processes | wc -l) -eq $1 ]]; }
one_web_process() { web_process_count 1; }
restarted_pages() { grep -c "the page of pet-[0-9a-f]* starts again" "$log" || true; }

# Both starters in the library; six paused pets standing on the bottom.
mkdir -p "$data/pets"
cp -r "$starters/mochi" "$data/pets/mochi"
cp -r "$starters/pebble" "$data/pets/pebble"
bottom=$(xdpyinfo | awk '/dimensions:/ { print $2 }' | head -n1 | cut -dx -f2)
{
  echo "["
  for i in 1 2 3 4 5 6; do
    key=l_mochi; ((i % 2)) || key=l_pebble
    sep=,; ((i == 6)) && sep=""
    echo "  {\"id\": \"0000000$i\", \"petKey\": \"$key\", \"scale\": 0.5, \"x\": $((i * 150)).0, \"y\": $((bottom - 104)).0, \"stay\": true, \"lane\": \"bottom\"}$sep"
  done
  echo "]"
} >"$data/instances.json"
printf '{"paused": true, "hidden": false, "dnd_until": 0, "asked_access": true}\n' >"$data/run.json"
printf '{"launchAtLogin": false}\n' >"$data/settings.json"

# 1. The pets in one web process, the manager in one of its own; closing
# the manager ends its process, so all it held goes back.
"$prog" --autostart >>"$tmp/out" 2>&1 &
pid=$!
wait_for 90 "six pets" count_pets 6
wait_for 30 "the manager" manager
wait_for 30 "a web process for the pets and one for the manager" web_process_count 2
manager=$(manager)
xdotool windowfocus --sync "$manager" key --clearmodifiers ctrl+w
wait_for 30 "the manager to close" manager_gone
wait_for 30 "the manager's web process to end" one_web_process
old=$(web_processes)

# 2. The manager again, in a web process of its own.
"$prog" --stats >>"$tmp/out" 2>&1 || fail "the second launch failed"
wait_for 30 "the manager" manager
wait_for 30 "a web process for the manager" web_process_count 2
manager_process=$(web_processes | grep -vx "$old")
wait_for 30 "the pets to stand still" settled pet_geometry
before=$(pet_geometry)

# 3. The pets' web process dies; every pet page starts again.
kill -KILL "$old"
wait_for 60 "six restarted pet pages" bash -c "[[ \$(grep -c 'the page of pet-[0-9a-f]* starts again' '$log') -ge 6 ]]"
wait_for 60 "six pets again" count_pets 6
wait_for 30 "a new web process for the pets" web_process_count 2
new=$(web_processes | grep -vx "$manager_process" || true)
[[ -n $new && $new != "$old" ]] || fail "the pets' web process was not replaced"
kill -0 "$manager_process" 2>/dev/null || fail "the manager's web process went with the pets'"
kill -0 "$pid" 2>/dev/null || fail "the program died with its web process"
[[ $(restarted_pages) -eq 6 ]] || fail "$(restarted_pages) pet pages started again, not 6"
# A restarted page draws its pet where it stood; wait until the windows
# are at rest before comparing.
wait_for 30 "the pets to stand still again" settled pet_geometry
after=$(pet_geometry)
[[ $after == "$before" ]] || fail "the pets moved: before
$before
after
$after"
xdotool search --name '^Purrlocke$' >/dev/null || fail "the manager window went away"

# 4. All six are saved at the exit.
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
pid=""
[[ $rc -eq 0 ]] || fail "exit code $rc after SIGTERM"
[[ $(grep -c '"id": "0000000[1-6]"' "$data/instances.json") -eq 6 ]] || fail "instances.json: $(cat "$data/instances.json")"
echo ok
