#!/usr/bin/env bash
# The "Time's up!" card of the real program, on the test display, at a pet
# near the right edge of the screen, under the settings a desktop at 200 %
# may run with: the display's scale (GDK_SCALE) and the text's
# (GDK_DPI_SCALE, which the web engine turns into a zoom of every page).
# For each, the card shows whole, down to its pointer, and the pointer's
# tip lands on the middle of its pet, which is drawn whole in its window.
# A screenshot of each goes to build/screenshots/card-pointer-NAME.png.
#   card_pointer_test.sh PROGRAM STARTERS_DIR SCREENSHOT_DIR
set -euo pipefail
prog=$(readlink -f "$1")
starters=$2
shots=$3
mkdir -p "$shots"
. "$(dirname "$0")/../support/program.sh"

# box <png>: the box around what is not see-through in a window's own
# pixels (see-through reads black), as "X W", or "none".
box() {
  local found
  found=$(convert "$1" -fuzz 4% -format '%@ %[fx:maxima>0.04]' info: 2>/dev/null |
    sed -nE 's/^([0-9]+)x[0-9]+\+([0-9]+)\+[0-9]+ 1$/\2 \1/p')
  echo "${found:-none}"
}
# card_foot: the box of what the card draws in its last 10 px, from 2 px
# over its bottom, where its pointer hangs below the bubble.
card_foot() {
  import -window "$card" "$tmp/card.png" &&
    convert "$tmp/card.png" -crop "${cw}x$((8 * scale))+0+$((ch - 10 * scale))" +repage "$tmp/foot.png" &&
    box "$tmp/foot.png"
}
pet_drawn() { import -window "$pet" "$tmp/pet.png" && [[ $(box "$tmp/pet.png") != none ]]; }

only_reminders
mkdir -p "$data/pets"
cp -r "$starters/mochi" "$data/pets/mochi"
read -r screen_w screen_h <<<"$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }' | head -n1)"

# name, display scale, text scale
cases=(
  "scale-2 2 1"
  "scale-2-dpi-0.5 2 0.5"
  "dpi-2 1 2"
  "dpi-1.5 1 1.5"
)
for row in "${cases[@]}"; do
  read -r name scale text <<<"$row"
  echo "--- $name: GDK_SCALE=$scale GDK_DPI_SCALE=$text"
  # Logical pixels: the pet's right edge 4 px inside the screen, so that
  # the card keeps to the screen's edge and its pointer leaves the middle.
  w=$((screen_w / scale)) h=$((screen_h / scale))
  cat >"$data/instances.json" <<JSON
[{"id": "0000aaaa", "petKey": "l_mochi", "scale": 1.0, "x": $((w - 196)).0, "y": $((h - 279)).0, "stay": true, "lane": "bottom"}]
JSON
  printf '{"timers": [{"id": 1, "label": "Tea", "secs": 60, "endsAt": %d, "left": 0, "done": false}], "nextTimer": 2}\n' \
    "$(($(date +%s) - 1))" >"$data/buddy.json"
  GDK_SCALE=$scale GDK_DPI_SCALE=$text start --autostart
  wait_for 60 "the pet" visible '^Purrlocke Pet$'
  pet=$(visible '^Purrlocke Pet$')
  wait_for 60 "the Time's up! card" visible '^Purrlocke Card$'
  card=$(visible '^Purrlocke Card$')
  wait_for 30 "the pet to stand still" settled geometry "$pet"
  wait_for 30 "the card to stand still" settled geometry "$card"
  # Physical pixels from here on.
  read -r px py pw ph <<<"$(geometry "$pet")"
  read -r cx cy cw ch <<<"$(geometry "$card")"
  echo "pet ${pw}x${ph} at ($px, $py); card ${cw}x${ch} at ($cx, $cy)"
  ((cx + cw <= screen_w && cy + ch <= py)) || fail "$name: the card is not above the pet inside the screen"

  # The card's foot holds its pointer and nothing else: a card cut short
  # has buttons there; a page drawn smaller than its window, nothing.
  wait_for 30 "the card's drawing to stand still" settled card_foot
  read -r tx tw <<<"$(card_foot)"
  [[ $tx != none ]] || fail "$name: no pointer under the card"
  ((tw <= 14 * scale)) || fail "$name: the card's content runs into its last rows (${tw} px wide there)"
  tip=$((cx + tx + tw / 2))
  middle=$((px + pw / 2))
  echo "pointer tip at $tip, pet's middle at $middle"
  ((tip >= middle - 4 * scale && tip <= middle + 4 * scale)) ||
    fail "$name: the pointer points $((tip - middle)) px beside its pet's middle"

  # The pet is drawn whole around its window's middle, and the pointer's
  # tip is over it.
  wait_for 30 "the pet drawn" pet_drawn
  read -r qx qw <<<"$(box "$tmp/pet.png")"
  ((qx > 0 && qx + qw < pw)) || fail "$name: the pet is cut at its window's side ($qw px from $qx of $pw)"
  ((tip > px + qx && tip < px + qx + qw)) || fail "$name: the pointer's tip is beside the drawn pet"

  import -window root "$shots/card-pointer-$name.png"
  stop
done
