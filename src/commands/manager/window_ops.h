// What the manager page asks of its own window besides the program's
// commands.
#pragma once

#include "commands/command.h"

namespace commands::manager {

// "window:close": closes the calling window (the manager's Ctrl+W); the
// program keeps running, and opening the manager again builds a fresh page.
Answer close_window(CommandContext& context);

}  // namespace commands::manager
