#!/usr/bin/env bash
# The tray's Summon list of the real program sorts pet names as the user's
# language does, and in the root order where no language is set: with
# LANG=C.UTF-8 "Łucja" comes right after the L names and "Øjvind" with the
# O ones, Cyrillic after Latin; with LANG=da_DK.UTF-8 "Øjvind" comes after Z.
# The list is read from the menu a StatusNotifier host is given.
#   summon_order_test.sh PROGRAM STATUS_NOTIFIER_HOST
set -euo pipefail
prog=$(readlink -f "$1")
status_host=$(readlink -f "$2")
here=$(dirname "$(readlink -f "$0")")
. "$here/../support/program.sh"
host=""
on_cleanup() { [[ -n $host ]] && kill "$host" 2>/dev/null; return 0; }
unset LC_ALL LC_COLLATE LANGUAGE

# Pets in the library, each with the same small version 1 sheet.
names=(Žofie Фёдор Zed Øjvind Łucja Olga Lara Lydia Mochi)
sheet=$tmp/spritesheet.png
convert -size 1536x1872 xc:none -fill '#c08040' -draw 'rectangle 60,60 120,160' "PNG32:$sheet"
for i in "${!names[@]}"; do
  mkdir -p "$data/pets/pet$i"
  printf '{"id": "pet%d", "displayName": "%s", "spritesheetPath": "spritesheet.png"}\n' "$i" "${names[$i]}" >"$data/pets/pet$i/pet.json"
  cp "$sheet" "$data/pets/pet$i/"
done
only_reminders

# The pets' names as the tray menu lists them, one a line.
summon_list() {
  local service path menu
  read -r service path <"$tmp/tray-item"
  menu=$(gdbus call --session --dest "$service" --object-path "$path" \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu | grep -o "'/[^']*'" | tr -d "'")
  gdbus call --session --dest "$service" --object-path "$menu" --method com.canonical.dbusmenu.AboutToShow 0 >/dev/null
  gdbus call --session --dest "$service" --object-path "$menu" --method com.canonical.dbusmenu.GetLayout 0 'int32 -1' '@as []' |
    grep -o "'label': <'[^']*'>" | sed -e "s/^'label': <'//" -e "s/'>$//" | grep -Fx -f <(printf '%s\n' "${names[@]}")
}
listed_as() {  # listed_as <name>...: the Summon list is these names in this order
  [[ $(summon_list) == "$(printf '%s\n' "$@")" ]]
}

run_with() {  # run_with <LANG> <expected order...>
  export LANG=$1
  shift
  rm -f "$tmp/tray-item"
  "$status_host" "$tmp/tray-item" >>"$tmp/out" 2>&1 &
  host=$!
  start --autostart
  wait_for 30 "the item to register with the StatusNotifier host" test -s "$tmp/tray-item"
  wait_for 30 "the Summon list under LANG=$LANG: $*" listed_as "$@"
  stop
  kill "$host"
  wait "$host" 2>/dev/null || true
  host=""
}

run_with C.UTF-8 Lara Łucja Lydia Mochi Øjvind Olga Zed Žofie Фёдор
run_with da_DK.UTF-8 Lara Łucja Lydia Mochi Olga Zed Žofie Øjvind Фёдор
echo ok
