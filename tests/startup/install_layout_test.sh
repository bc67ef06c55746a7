#!/usr/bin/env bash
# An install puts the starter pets where the installed program looks for its
# resource folder: <prefix>/share/purrlocke beside <prefix>/bin.
#   install_layout_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
[[ -x $prefix/bin/purrlocke ]] || { echo "FAIL: no bin/purrlocke" >&2; exit 1; }
for starter in mochi pebble; do
  for file in pet.json spritesheet.png; do
    [[ -s $prefix/share/purrlocke/starters/$starter/$file ]] ||
      { echo "FAIL: share/purrlocke/starters/$starter/$file is not installed" >&2; exit 1; }
  done
done
echo ok
