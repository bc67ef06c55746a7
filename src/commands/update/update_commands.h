// The manager's update commands.
#pragma once

#include "commands/command.h"

namespace commands::update_cmd {

// Starts a check unless one runs or an update waits; answers null at once.
// The page follows the check through "update-changed".
Answer update_check(CommandContext& context);

// Installs the waiting update (the program then restarts); otherwise the
// sentence of what went wrong. Runs as a blocking job.
Answer update_install(CommandContext& context);

}  // namespace commands::update_cmd
