// The program's commands: one row per command, in command_table.cpp.
#pragma once

#include <span>

#include "commands/command.h"

namespace commands {

// Every command the pages may call, grouped by the area that answers it.
std::span<const CommandSpec> command_table();

// Placeholder decoders for records whose owners have not landed yet: they
// check only the JSON shape and keep the value as a json::Value.
base::Result<std::any> any_object(const json::Value& value);
base::Result<std::any> any_word(const json::Value& value);

}  // namespace commands
