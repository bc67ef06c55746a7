// The program's commands: one row per command, in command_table.cpp.
#pragma once

#include <span>

#include "commands/command.h"

namespace commands {

// Every command the pages may call, grouped by the area that answers it.
std::span<const CommandSpec> command_table();

// Operations a page may ask of the shell for its own window, keyed like
// their grants: "window:start-dragging", "window:close" (the manager's
// Ctrl+W; the windows' own title bars minimise them) and "menu:popup", a
// native menu at the pointer.
std::span<const CommandSpec> window_operations();

// The command table followed by the window operations: everything served.
std::span<const CommandSpec> served_commands();

// Serves the program's commands on `shell`: the permission check, then a
// dispatcher over the command table (kept alive by the shell's handler).
// Call once while the shell is assembled, before any window exists.
void install_commands(shell::Shell& shell);

// Placeholder decoders for records whose owners have not landed yet: they
// check only the JSON shape and keep the value as a json::Value.
base::Result<std::any> any_object(const json::Value& value);
base::Result<std::any> any_word(const json::Value& value);

}  // namespace commands
