// get_snapshot: everything the manager page shows, in one answer.
#pragma once

#include <string>

#include "commands/command.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace commands::manager {

// The snapshot. Copies every part under its lock (settings, pending tab and
// care book held together, in that order), takes the pending tab and the
// held warnings (a second snapshot carries null and none), and builds the
// value with no lock held.
json::Value snapshot_value(shell::Shell& shell, state::AppState& state);

Answer get_snapshot(CommandContext& context);

}  // namespace commands::manager
