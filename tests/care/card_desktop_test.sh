#!/usr/bin/env bash
# The hover card with the real program, on the test display: the pointer
# resting on a pet opens the card beside it (above the pet, centred over
# it); a right click on the pet takes the card down for the pet's menu,
# and no card covers the menu while it is up, also when the click comes
# before the hover delay; its Nap button puts the pet to sleep; the pointer
# going away takes the card down again.
#   card_desktop_test.sh PROGRAM STARTERS_DIR SCREENSHOT_DIR
set -euo pipefail
prog=$(readlink -f "$1")
starters=$2
shots=$3
mkdir -p "$shots"
. "$(dirname "$0")/../support/program.sh"
start() {
  "$prog" --autostart >>"$tmp/out" 2>&1 &
  pid=$!
}

card_shown() { [[ -n $(visible '^Purrlocke Card$') ]]; }
card_hidden() { [[ -z $(visible '^Purrlocke Card$') ]]; }
# The program's windows on screen other than the pet and the card: the
# pet's menu while it is up.
others() {
  local card
  card=$(visible '^Purrlocke Card$')
  xdotool search --onlyvisible --class "^$(basename "$prog")\$" 2>/dev/null |
    grep -vx -e "$pet" ${card:+-e "$card"} | wc -l
}
menu_up() { (($(others) > no_menu)); }
menu_gone() { (($(others) <= no_menu)); }
# The card stays down for 1.5 s, three times the hover delay.
card_stays_hidden() {
  for _ in $(seq 15); do card_hidden || fail "$1"; sleep 0.1; done
}

# One pet that stays where it is put.
mkdir -p "$data/pets"
cp -r "$starters/mochi" "$data/pets/mochi"
screen=$(xdpyinfo | awk '/dimensions:/ { print $2 }' | head -n1)
bottom=${screen#*x}
cat >"$data/instances.json" <<JSON
[{"id": "0000aaaa", "petKey": "l_mochi", "scale": 1.0, "x": 400.0, "y": $((bottom - 208)).0, "stay": true, "lane": "bottom"}]
JSON

start
wait_for 60 "the pet" visible '^Purrlocke Pet$'
pet=$(visible '^Purrlocke Pet$')
wait_for 30 "the pet to land" settled geometry "$pet"
read -r px py pw ph <<<"$(geometry "$pet")"

# Rest the pointer on the pet's body, trying a few points until one lands on
# its drawn pixels.
shown=""
for fy in 70 60 80 50 40; do
  hx=$((px + pw / 2)) hy=$((py + ph * fy / 100))
  xdotool mousemove "$hx" "$hy"
  for _ in $(seq 50); do card_shown && { shown=1; break; }; sleep 0.1; done
  [[ -n $shown ]] && break
  xdotool mousemove $((px + pw + 500)) 10
  sleep 1
done
[[ -n $shown ]] || fail "the card never opened over the hovered pet"
card=$(visible '^Purrlocke Card$')
wait_for 30 "the card to stand still" settled geometry "$card"
read -r cx cy cw ch <<<"$(geometry "$card")"
read -r px py pw ph <<<"$(geometry "$pet")"
echo "pet ${pw}x${ph} at ($px, $py); card ${cw}x${ch} at ($cx, $cy)"
((cw == 236)) || fail "the card is $cw px wide"
((ch == 272)) || fail "the card is $ch px high"
((cy + ch + 4 == py)) || fail "the card does not sit 4 px above the pet"
centre=$((px + pw / 2 - cw / 2))
((cx >= centre - 1 && cx <= centre + 1)) || fail "the card is not centred over the pet ($cx, not $centre)"
import -window root "$shots/hover-card.png"

# A right click with the card open: the card makes way for the pet's menu
# and stays away while the pointer rests on the pet.
no_menu=$(others)
xdotool click 3
wait_for 10 "the card to make way for the menu" card_hidden
wait_for 10 "the pet's menu" menu_up
card_stays_hidden "the card opened over the pet's menu"
import -window root "$shots/hover-card-menu.png"
xdotool key Escape
wait_for 10 "the menu to close" menu_gone

# A right click before the hover delay: no card while the menu is up. The
# pet's window takes the pointer only once the program has seen the pointer
# on it, so a click that comes too soon falls through to the desktop (and the
# card opens as for any hover); then the click comes a little later.
quick=""
for pause in 0.15 0.25 0.35; do
  xdotool mousemove $((px + pw + 500)) 10
  wait_for 10 "the card to go" card_hidden
  sleep 0.5
  xdotool mousemove "$hx" "$hy"
  sleep "$pause"
  xdotool click 3
  for _ in $(seq 100); do { menu_up || card_shown; } && break; sleep 0.1; done
  if menu_up; then
    quick=1
    echo "the right click came $pause s after the pointer"
    card_stays_hidden "the card opened over the menu of a quick right click"
    xdotool key Escape
    wait_for 10 "the menu to close" menu_gone
    break
  fi
  # The card without a menu: the click missed the pet. A menu turning up
  # now would be under the card.
  for _ in $(seq 10); do menu_up && fail "the card covers the menu of a quick right click"; sleep 0.1; done
done
[[ -n $quick ]] || fail "a right click within the hover delay never reached the pet"

# With the menu gone, resting on the pet anew opens the card again.
# The pet asks again once it has seen the pointer leave: on a loaded machine
# a short absence can pass unseen, so the pointer stays away longer each try.
again=""
for away in 0.5 1 2 4; do
  xdotool mousemove $((px + pw + 500)) 10
  sleep "$away"
  xdotool mousemove "$hx" "$hy"
  if poll 10 card_shown; then again=1; break; fi
done
[[ -n $again ]] || fail "the card did not open again after the menu"

# The card takes clicks without taking the focus: "Nap" puts the pet to
# sleep, which reaches care.json. The card page may still be drawing when
# it shows: a click it did not take is made again.
napped=""
for _ in 1 2 3; do
  sleep 1
  xdotool mousemove $((cx + cw * 3 / 4)) $((cy + 203)) click 1
  if poll 20 grep -q '"asleep": true' "$data/care.json"; then napped=1; break; fi
done
[[ -n $napped ]] || fail "Nap did not put the pet to sleep"

# The pointer leaves the pet and the card: the card goes.
xdotool mousemove $((px + pw + 600)) 10
wait_for 20 "the card to hide" card_hidden
stop
