// The manager's commands on the pet library itself: rescanning it, removing
// pets (deleting library pets, hiding outside ones) and showing hidden
// outside pets again.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "commands/command.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace commands::manager {

inline constexpr const char* kManagerLog = "purrlocke_lib::commands::manager";

// Rescans the library folder and the outside pets folder (skipping hidden
// outside pets), logs the folders it skipped and sends library-changed only
// when the list of pets differs from before. Returns whether it did. Then
// settles the saved pets held back because their folder did not load.
bool rescan_library(shell::Shell& shell, state::AppState& app);

// Takes one pet out of the library, the settings and the game: hides an
// outside pet (its key goes to hiddenCodex), deletes a library pet's own
// folder (only a folder directly inside the library folder; a link is
// removed as a link), moves its hero's gear to the bag and clears the
// reserve, and forgets a place kept for it while it could not be read
// (saving instances.json then). Closes no window, saves no settings and
// emits no library or settings event: the callers do.
base::Status forget_pet(shell::Shell& shell, state::AppState& app, const std::string& key);

Answer rescan(CommandContext& context);
Answer remove_pet(CommandContext& context);
Answer remove_many(CommandContext& context);
Answer show_hidden_codex(CommandContext& context);

}  // namespace commands::manager
