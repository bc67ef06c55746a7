#!/usr/bin/env bash
# The real program on the test display at the text sizes and display scales
# a desktop runs with: text at 100, 110, 125, 133, 150, 175 and 200 %
# (Xft.dpi 96, 106, 120, 128, 144, 168, 192) and the display at 200 %
# (GDK_SCALE=2). Pages are drawn at the text size taken down to a half step
# (125 % as 100 %, 175 % as 150 %), the page scale. For each:
#  - the pet keeps the size its own setting gives it;
#  - the "Time's up!" card at the pet, near the screen's right edge, grows
#    with the page scale, shows whole down to its pointer, and the pointer's
#    tip lands on the middle of the pet, which is drawn whole in its window;
#  - the manager grows with the page scale as far as the screen has room,
#    its tab strip's words grow with it, its page keeps at least its
#    smallest layout and its status bar runs across its foot;
#  - the pixel faces' words in the manager ("Mochi" and "Food", the level
#    badge's "1") are their glyphs with every font pixel a whole square of
#    the size the page scale gives, no row or column lost or merged;
#  - the capture bar grows with the page scale.
# Screenshots go to build/screenshots/text-size-NAME.png (the card and the
# pet) and text-size-manager-NAME.png (the Pets tab; xft-120 is 125 %).
#   text_size_test.sh PROGRAM STARTERS_DIR SCREENSHOT_DIR
set -euo pipefail
prog=$(readlink -f "$1")
starters=$2
shots=$3
mkdir -p "$shots"
support=$(dirname "$0")/../support
. "$support/program.sh"

# box <png>: the box around what is not see-through in a window's own
# pixels (see-through reads black), as "X W", or "none".
box() {
  local found
  found=$(convert "$1" -fuzz 4% -format '%@ %[fx:maxima>0.04]' info: 2>/dev/null |
    sed -nE 's/^([0-9]+)x[0-9]+\+([0-9]+)\+[0-9]+ 1$/\2 \1/p')
  echo "${found:-none}"
}
# ink <png> <geometry>: the box around the dark pixels (words, outlines) of
# that part of a picture, as "X W", or "none".
ink() {
  local found
  found=$(convert "$1" -crop "$2" +repage -colorspace gray -threshold 30% -negate -format '%@' info: 2>/dev/null |
    sed -nE 's/^([0-9]+)x[0-9]+\+([0-9]+)\+[0-9]+$/\2 \1/p')
  [[ -n $found && ${found#* } -gt 0 ]] && echo "$found" || echo "none"
}
# px <css pixels>: physical pixels at this row's page scale and display scale.
px() { awk -v v="$1" -v t="$page" -v s="$scale" 'BEGIN { printf "%d", v * t * s + 0.5 }'; }
# sized <css pixels> [room]: a window's side as the program makes it, in
# physical pixels: whole logical pixels, rounded up, within the room.
sized() {
  awk -v v="$1" -v t="$page" -v s="$scale" -v room="${2:-0}" 'BEGIN {
    l = v * t; w = int(l); if (w < l - 1e-6) w++
    if (room > 0 && w > room) w = room
    printf "%d", w * s }'
}
# card_foot: the box of what the card draws in its last 10 page pixels,
# from 2 over its bottom, where its pointer hangs below the bubble.
card_foot() {
  import -window "$card" "$tmp/card.png" &&
    convert "$tmp/card.png" -crop "${cw}x$(($(px 8) - 1))+0+$((ch - $(px 10)))" +repage "$tmp/foot.png" &&
    box "$tmp/foot.png"
}
pet_drawn() { import -window "$pet" "$tmp/pet.png" && [[ $(box "$tmp/pet.png") != none ]]; }
# The boxes of the words of the manager's tab strip and of its status bar,
# from a fresh picture of it ("none" for either not drawn).
manager_words() {
  import -window "$manager" "$tmp/manager.png" &&
    echo "$(ink "$tmp/manager.png" "x$(px 22)+0+$(px 2)") $(ink "$tmp/manager.png" "x$(px 32)+0+$((mh - $(px 36)))")"
}
manager_drawn() { [[ $(manager_words) != *none* ]]; }
# faces_whole <screen pixels>: a fresh picture of the manager holds "Mochi"
# and "Food" in the UI face and the badge's "1" in the small face, each font
# pixel a square of that many screen pixels (what was found, or not, in
# $tmp/faces.txt).
faces_whole() {
  import -window "$manager" "$tmp/faces.png" &&
    "$support/pixel_words.py" "$tmp/faces.png" pixel "$1" Mochi Food >"$tmp/faces.txt" &&
    "$support/pixel_words.py" "$tmp/faces.png" mini "$1" 1 >>"$tmp/faces.txt"
}
capture_shown() { [[ -n $(visible '^Purrlocke Capture$') ]]; }
# The capture shortcut, pressed until the bar shows: a press in the moment
# the program is still setting up its keys never reaches it.
show_capture() {
  local attempt
  for attempt in $(seq 4); do
    xdotool key ctrl+alt+shift+n
    poll 8 capture_shown && return 0
  done
  wait_for 20 "the capture bar" capture_shown
}

only_reminders
mkdir -p "$data/pets"
cp -r "$starters/mochi" "$data/pets/mochi"
read -r screen_w screen_h <<<"$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }' | head -n1)"

# name, display scale, Xft.dpi (the first row, at 100 % of both, measures
# the pet and the tab strip)
cases=(
  "xft-96 1 96"
  "xft-106 1 106"
  "xft-120 1 120"
  "xft-128 1 128"
  "xft-144 1 144"
  "xft-168 1 168"
  "xft-192 1 192"
  "scale-2 2 96"
)
pet_size="" pet_drawn_w="" strip=""
for row in "${cases[@]}"; do
  read -r name scale dpi <<<"$row"
  # The page scale: the largest half step at or below the text size, at
  # least 1.
  page=$(awk -v d="$dpi" 'BEGIN { p = int(d / 96 * 2 + 1e-6) / 2; print (p < 1 ? 1 : p) }')
  echo "--- $name: GDK_SCALE=$scale Xft.dpi=$dpi, pages at $page"
  echo "Xft.dpi: $dpi" | xrdb -merge
  # Logical pixels: the pet's right edge 4 px inside the screen, so that
  # the card keeps to the screen's edge and its pointer leaves the middle.
  w=$((screen_w / scale)) h=$((screen_h / scale))
  cat >"$data/instances.json" <<JSON
[{"id": "0000aaaa", "petKey": "l_mochi", "scale": 1.0, "x": $((w - 196)).0, "y": $((h - 279)).0, "stay": true, "lane": "bottom"}]
JSON
  printf '{"timers": [{"id": 1, "label": "Tea", "secs": 60, "endsAt": %d, "left": 0, "done": false}], "nextTimer": 2}\n' \
    "$(($(date +%s) - 1))" >"$data/buddy.json"
  GDK_SCALE=$scale start --autostart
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
  # The pet: as large in logical pixels as at the first row.
  : "${pet_size:=$((pw / scale))x$((ph / scale))}"
  [[ "$((pw / scale))x$((ph / scale))" == "$pet_size" ]] ||
    fail "$name: the pet's window is $((pw / scale))x$((ph / scale)) logical pixels, not $pet_size"
  ((cw == $(sized 236))) || fail "$name: the card is $cw px wide, not $(sized 236)"
  ((cx + cw <= screen_w && cy + ch <= py)) || fail "$name: the card is not above the pet inside the screen"

  # The card's foot holds its pointer and nothing else: a card cut short
  # has buttons there; a page drawn smaller than its window, nothing.
  wait_for 30 "the card's drawing to stand still" settled card_foot
  read -r tx tw <<<"$(card_foot)"
  [[ $tx != none ]] || fail "$name: no pointer under the card"
  ((tw <= $(px 14) + scale)) || fail "$name: the card's content runs into its last rows (${tw} px wide there)"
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
  # Its drawing is as wide as at the first row, give or take what one frame
  # of its sitting moves.
  echo "pet drawn $qw px wide"
  : "${pet_drawn_w:=$((qw / scale))}"
  ((qw * 10 >= pet_drawn_w * scale * 9 && qw * 10 <= pet_drawn_w * scale * 11)) ||
    fail "$name: the pet is drawn $((qw / scale)) logical pixels wide, not about $pet_drawn_w"
  ((tip > px + qx && tip < px + qx + qw)) || fail "$name: the pointer's tip is beside the drawn pet"
  import -window root "$shots/text-size-$name.png"

  # The manager, from a second launch.
  rc=0
  "$prog" || rc=$?
  ((rc == 0)) || fail "$name: the second launch exited with $rc"
  wait_for 60 "the manager" visible '^Purrlocke$'
  manager=$(visible '^Purrlocke$')
  wait_for 30 "the manager to stand still" settled geometry "$manager"
  read -r mx my mw mh <<<"$(geometry "$manager")"
  echo "manager ${mw}x${mh} at ($mx, $my)"
  ((mw == $(sized 940 "$w") && mh == $(sized 620 "$h"))) ||
    fail "$name: the manager is ${mw}x${mh}, not $(sized 940 "$w")x$(sized 620 "$h")"
  ((mx >= 0 && my >= 0 && mx + mw <= screen_w && my + mh <= screen_h)) || fail "$name: the manager leaves the screen"
  # Its page has at least the room of its smallest layout, 820 x 520.
  ((mw >= $(px 820) && mh >= $(px 520))) || fail "$name: the manager's page has less than 820 x 520 of its pixels"
  # (The pet's picture in the Pets tab moves: the words stand still.)
  wait_for 30 "the manager's tab strip and status bar" manager_drawn
  wait_for 30 "the manager's words to stand still" settled manager_words
  read -r sx sw bx bw <<<"$(manager_words)"
  cp "$tmp/manager.png" "$shots/text-size-manager-$name.png"
  # The tab strip's words reach as far in the page's pixels as at 100 %.
  reach=$(awk -v e=$((sx + sw)) -v t="$page" -v s="$scale" 'BEGIN { printf "%d", e / (t * s) + 0.5 }')
  echo "the tab strip reaches $reach page pixels"
  : "${strip:=$reach}"
  ((reach * 100 >= strip * 97 && reach * 100 <= strip * 103)) ||
    fail "$name: the tab strip reaches $reach page pixels, not about $strip: its words did not follow the page scale"
  # A font pixel is two page pixels.
  font_px=$(px 2)
  poll 30 faces_whole "$font_px" ||
    fail "$name: the pixel faces are not drawn whole at $font_px screen pixels a font pixel: $(tail -n1 "$tmp/faces.txt")"
  cat "$tmp/faces.txt"
  # The status bar runs across the manager's foot: nothing cut at the side.
  ((bw * 10 >= mw * 8)) || fail "$name: the manager's status bar does not run across its foot"

  # The capture bar.
  show_capture
  bar=$(visible '^Purrlocke Capture$')
  wait_for 30 "the capture bar to stand still" settled geometry "$bar"
  read -r _ _ kw kh <<<"$(geometry "$bar")"
  ((kw == $(sized 560) && kh == $(sized 80))) || fail "$name: the capture bar is ${kw}x${kh}, not $(sized 560)x$(sized 80)"
  stop
done
