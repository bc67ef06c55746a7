// The two starter pets that come with the program: pet folders under
// "starters" in the program's resource folder. They reach the library on the
// very first launch (the start-up's starter thread) and when the Pets tab's
// welcome screen asks for them (`add_starters`). Either way only the starters
// whose key is missing from the library are imported, and never two runs at
// once.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "commands/command.h"
#include "shell/shell.h"
#include "state/imports.h"

namespace commands::manager {

// The absolute path of `relative` inside the program's resource folder, or
// an error when the program could not tell where that folder is.
base::Result<std::filesystem::path> resolve_resource_dir(shell::Shell& shell, const std::filesystem::path& relative);

// The key a starter has once it is in the library: "l_" and its folder's
// name ("l_" alone for a name that is not valid UTF-8).
std::string starter_key(const std::filesystem::path& folder);

// Imports each starter whose key is not in the library yet, with "keepboth",
// and gathers the reports in order. While one run is under way (the state's
// starter-import flag), another call returns an empty report at once.
state::ImportReport install_starters(shell::Shell& shell);

// `add_starters` (no arguments): runs as a blocking job and always answers a
// report, an empty one when the import itself broke down.
Answer add_starters(CommandContext& context);

}  // namespace commands::manager
