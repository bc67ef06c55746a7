#!/usr/bin/env bash
# A pet that cannot be read at a start keeps its place on the desktop. Four
# pets were out: Mochi, a pet whose pet.json holds a 10 MB name, one whose
# sheet says 100000 × 100000 in its PNG header and one whose pet.json holds
# a control character; a fifth record names a pet whose folder is gone. The
# start brings out Mochi alone and logs the bad folders with the loader's
# reasons; the manager opens and says each in words, by its folder's name
# (what it shows is copied as a person copies it and read back from the
# clipboard; screenshot unreadable-pet-notice.png). The damaged one is
# removed from its notice, by keyboard, after the question the Pets tab
# asks: its folder and its place go. The sheet mended while the program
# runs, the manager's next look at the library brings that pet out where it
# stood. The exit leaves the still unreadable pet's record in instances.json
# as it was and drops the gone and the removed ones; with its folder mended
# too, the next start brings all three back where they stood.
#   unreadable_pet_test.sh PROGRAM STARTERS_DIR X_CLIPBOARD SCREENSHOT_DIR
set -euo pipefail
prog=$(readlink -f "$1")
starters=$2
clipboard=$3
shots=$4
mkdir -p "$shots"
. "$(dirname "$0")/../support/program.sh"
private_shots

on_fail() {
  [[ -f $data/instances.json ]] && { echo "--- instances.json" >&2; cat "$data/instances.json" >&2; }
  [[ -f $tmp/copied ]] && { echo "--- the manager's words" >&2; cat "$tmp/copied" >&2; echo >&2; }
  [[ -n ${manager:-} ]] && shot unreadable-pet-failed "$manager"
  return 0
}

pets=$data/pets
mkdir -p "$pets"
cp -r "$starters/mochi" "$pets/mochi"
mkdir -p "$pets/long-name" "$pets/huge-sheet" "$pets/worn-out"
cp "$starters/mochi/spritesheet.png" "$pets/long-name/spritesheet.png"
cp "$starters/mochi/spritesheet.png" "$pets/worn-out/spritesheet.png"
python3 - "$pets" <<'PY'
import struct, sys, zlib
pets = sys.argv[1]
with open(f"{pets}/long-name/pet.json", "w") as f:
    f.write('{"id": "long-name", "displayName": "' + "n" * (10 * 1024 * 1024) + '"}')
with open(f"{pets}/worn-out/pet.json", "w") as f:
    f.write('{"id": "worn-out", "displayName": "Worn\x01Out", "spritesheetPath": "spritesheet.png"}')
with open(f"{pets}/huge-sheet/pet.json", "w") as f:
    f.write('{"id": "huge-sheet", "displayName": "Huge", "spritesheetPath": "spritesheet.png"}')
header = b"IHDR" + struct.pack(">IIBBBBB", 100000, 100000, 8, 6, 0, 0, 0)
with open(f"{pets}/huge-sheet/spritesheet.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + header + struct.pack(">I", zlib.crc32(header)))
PY

bottom=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[2] }' | head -n1)
y=$((bottom - 208)).0
record() {  # record <id> <key> <x>: a pet at scale 1 that stays where it stands
  printf '{"id": "%s", "petKey": "%s", "scale": 1.0, "x": %s, "y": %s, "stay": true, "lane": "bottom"}' "$1" "$2" "$3" "$y"
}
cat >"$data/instances.json" <<JSON
[
  $(record 0000000a l_mochi 300.0),
  $(record 0000000b l_long-name 700.0),
  $(record 0000000c l_huge-sheet 1100.0),
  $(record 0000000e l_worn-out 1300.0),
  $(record 0000000d l_gone 1500.0)
]
JSON
quiet_settings

# The records instances.json holds, one a line: id key x y stay.
records() {
  python3 -c '
import json, sys
for i in json.load(open(sys.argv[1])):
    print(i["id"], i["petKey"], i["x"], i["y"], i["stay"])' "$data/instances.json"
}
pet_at() {  # pet_at <x>: a visible pet window stands with its left edge at x
  local w
  for w in $(pet_windows); do [[ $(gx "$w") == "$1" ]] && return 0; done
  return 1
}

# 1. The start: Mochi alone comes out; the log names the bad folders.
start
wait_for 60 "Mochi" pet_at 300
# The log's lines come in this order, the last one written before Mochi's window.
wait_for 30 "the held places in the log" grep -q "keeping the place of pet 0000000e (l_worn-out)" "$log"
grep -q "keeping the place of pet 0000000b (l_long-name)" "$log" || fail "the long name's place is not kept"
grep -q "keeping the place of pet 0000000c (l_huge-sheet)" "$log" || fail "the huge sheet's place is not kept"
grep -qF "skipped $pets/worn-out: pet.json is not valid JSON: " "$log" || fail "the log does not name the damaged pet"
grep -qF "skipped $pets/long-name: pet.json is larger than 64 KB" "$log" || fail "the log does not name the long name"
grep -qF "skipped $pets/huge-sheet: this 100000×100000 image isn't animated" "$log" ||
  fail "the log does not name the huge sheet"
# The manager opens for the notice and looks at the library again as it
# takes the focus: the folders are still bad, so nothing more comes out.
wait_for 60 "the manager" xdotool search --onlyvisible --name '^Purrlocke$'
manager=$(xdotool search --onlyvisible --name '^Purrlocke$' | head -n1)
count_pets 1 || fail "$(pet_windows | wc -l) pets are out, not Mochi alone"

# The manager's words, selected and copied as a person would, hold the text.
words() {
  xdotool windowfocus --sync "$manager" && xdotool key --clearmodifiers ctrl+a ctrl+c &&
    "$clipboard" CLIPBOARD >"$tmp/copied" 2>/dev/null && grep -qF "$1" "$tmp/copied"
}
mend="Mend the folder and the pet comes back by itself, or remove the pet."
wait_for 30 "the notice of the long name" words \
  "Purrlocke couldn't load the pet in the folder “long-name” because its pet.json is too large. $mend"
grep -qF "Purrlocke couldn't load the pet in the folder “huge-sheet” because its picture is too large. $mend" \
  "$tmp/copied" || fail "the notice of the huge sheet is not in the manager's words"
grep -qF "Purrlocke couldn't load the pet in the folder “worn-out” because its pet.json is damaged. $mend" \
  "$tmp/copied" || fail "the notice of the damaged pet is not in the manager's words"
! grep -qF "$pets" "$tmp/copied" || fail "the notice shows a folder's path"
! grep -qE "64 KB|isn't animated|JSON|os error" "$tmp/copied" || fail "the notice speaks the loader's words"
shot unreadable-pet-notice "$manager"

# The damaged pet removed from its notice by keyboard: OK has the focus, the
# last Remove (worn-out's, the notices in folder order) comes before it; the
# question that follows is the Pets tab's, with Cancel focused and Delete
# before it.
xdotool windowfocus --sync "$manager"
xdotool key --clearmodifiers shift+Tab Return
wait_for 10 "the question before the damaged pet goes" words "Delete “worn-out” from Purrlocke? This can't be undone."
xdotool key --clearmodifiers shift+Tab Return
wait_for 10 "the damaged pet's folder deleted" test ! -e "$pets/worn-out"
wait_for 10 "the damaged pet's notice gone" eval '! words "“worn-out”"'
grep -qF "“long-name”" "$tmp/copied" || fail "the long name's notice went with the damaged pet's"

# 2. The huge sheet mended while the program runs: once the manager takes
# the focus again (and so looks at the library), that pet comes out where it
# stood.
cp "$starters/mochi/spritesheet.png" "$pets/huge-sheet/spritesheet.png"
# The focus goes to another program's window and back, as a user would
# switch back from a file manager.
xmessage -geometry 120x40+0+0 "a file manager" &
helpers+=($!)
wait_for 10 "the other window" xdotool search --onlyvisible --class '^xmessage$'
other=$(xdotool search --onlyvisible --class '^xmessage$' | head -n1)
refocus() {
  xdotool windowfocus --sync "$other"
  xdotool windowfocus --sync "$manager"
  poll 5 pet_at 1100
}
wait_for 30 "the mended pet out where it stood" refocus
count_pets 2 || fail "$(pet_windows | wc -l) pets are out, not two"
grep -q "pet 0000000c can be read again and is back in its place" "$log" || fail "no log line for the mended pet"
stop

# Who is saved where, left edges: the gone pet and the removed one are
# left out.
places="0000000a l_mochi 300.0
0000000b l_long-name 700.0
0000000c l_huge-sheet 1100.0"
[[ $(records | cut -d' ' -f1-3) == "$places" ]] || fail "instances.json after the first start: $(records)"
# The held pet's record is as it was (a pet that is out has the place of
# its window, which its page may settle a few pixels lower).
held=$(records | grep '^0000000b')
[[ $held == "0000000b l_long-name 700.0 $y True" ]] || fail "the held record changed: $held"
echo "the unreadable pet kept its place; the removed one went; the one mended meanwhile came back"

# 3. The long name mended too: at the next start all three come back where
# they stood, and no notice names a folder.
printf '{"id": "long-name", "displayName": "Long Name", "spritesheetPath": "spritesheet.png"}\n' >"$pets/long-name/pet.json"
mv "$log" "$tmp/first.log"
start
three_back() { pet_at 300 && pet_at 700 && pet_at 1100; }
wait_for 60 "the three pets where they stood" three_back
count_pets 3 || fail "$(pet_windows | wc -l) pets are out, not three"
! grep -q "skipped" "$log" || fail "the mended start skipped a folder"
stop
[[ $(records | cut -d' ' -f1-3) == "$places" ]] || fail "instances.json after the mended start: $(records)"
echo ok
