#!/usr/bin/env bash
# The About page of the real program for copies that don't update
# themselves:
#  1. a build without an update key (unless this build has one) says so in
#     one plain sentence, never a signature error;
#  2. a copy running inside a snap's mount says it gets its updates from
#     Snap.
# Neither asks the update server anything, so no check can fail. The
# screenshots land in SCREENSHOT_DIR for a look.
# Usage: about_update_test.sh PROGRAM SCREENSHOT_DIR keyless|keyed
set -euo pipefail
prog=$(readlink -f "$1")
shots=${2:-$PWD/screenshots}
build_key=${3:-keyless}
mkdir -p "$shots"
. "$(dirname "$0")/../support/program.sh"
private_shots
# Mean brightness (0..1) of the main area: the light page face, not the
# blank white of a window whose page has not drawn yet.
is_light() {
  awk -v m="$(convert "$shots/$1.png" -crop 900x480+20+60 +repage -colorspace Gray -format '%[fx:mean]' info:)" \
    'BEGIN { exit !(m > 0.6 && m < 0.9) }'
}
differs() { [[ $(compare -metric AE "$shots/$1.png" "$shots/$2.png" null: 2>&1 || true) != 0 ]]; }
about_tab=(690 17)
# Opens the About tab once the first page has drawn and keeps a picture of
# it once it rests.
about_page() {  # about_page <name>
  start
  wait_for 30 "the manager window" manager
  local w
  w=$(manager)
  wait_for 30 "the first page" shows "$1-start" "$w" is_light "$1-start"
  xdotool mousemove --window "$w" "${about_tab[@]}" click 1
  wait_for 30 "the About page" shows "$1" "$w" differs "$1-start" "$1"
  wait_for 30 "the About page at rest" settled shows "$1" "$w" md5sum "$shots/$1.png"
  rm -f "$shots/$1-start.png"
}
no_signature_error() {
  if grep -qi 'signature' "$log"; then fail "the log speaks of a signature"; fi
}

mkdir -p "$data"
echo '{}' >"$data/settings.json"

# 1. No update key.
if [[ $build_key == keyless ]]; then
  about_page about-no-key
  wait_for 30 "the keyless start in the log" grep -q 'this build has no update key' "$log"
  no_signature_error
  stop
fi

# 2. Inside a snap's mount: the program's own folder stands in for it.
export SNAP
SNAP=$(dirname "$prog")
about_page about-snap
wait_for 30 "the snap start in the log" grep -q 'this snap copy gets its updates from where it was installed' "$log"
no_signature_error
if [[ $build_key == keyless ]] && compare -metric AE "$shots/about-no-key.png" "$shots/about-snap.png" null: 2>/dev/null; then
  fail "the About page reads the same for a keyless build and a snap"
fi
stop
echo ok
