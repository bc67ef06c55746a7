// The shell's own page operations besides the program's commands: a native
// menu at the pointer ("menu:popup"), answered with the chosen item's id.
#pragma once

#include <any>
#include <vector>

#include "commands/command.h"
#include "shell/shell.h"

namespace commands {

// Reads the `items` of "menu:popup": a list of entries
//   {kind: "separator"} | {kind?: "action", id, text, enabled?, accelerator?}
//   | {kind: "check", id, text, checked, enabled?, accelerator?}
//   | {kind: "submenu", text, enabled?, items}
// at most 4 levels deep and 200 entries in all, each text at most 200 bytes.
base::Result<std::vector<shell::MenuItem>> read_menu_entries(const json::Value& value);
base::Result<std::any> decode_menu_items(const json::Value& value);

// Pops the menu up over the calling window and waits for the choice: the
// chosen id, or null when the menu was dismissed.
Answer popup_menu(CommandContext& context);

}  // namespace commands
