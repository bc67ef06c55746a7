// The doors pets come in through: the `import_paths` command and the paths
// of the program's own command line or of a later launch. Each ends in
// library::import_pets over the application state; reports of imports the
// page did not start wait in the pending-import list for `take_imports`.
#pragma once

#include <any>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "commands/command.h"
#include "json/json.h"
#include "library/import.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace commands::manager {

// The `policy` argument's decoder: std::any holding a library::ImportPolicy.
base::Result<std::any> decode_import_policy(const json::Value& value);

// import_pets with the application state as its sink: every placed pet's
// windows get `reload`, the manager gets "library-changed" once.
library::ImportReport import_into_library(shell::Shell& shell, state::AppState& state,
                                          std::vector<std::filesystem::path> paths, library::ImportPolicy policy);

// `import_paths` {paths, policy}: runs as a blocking job, answers the report.
Answer import_paths(CommandContext& context);

// The dialog `import_dialog` shows: a folder picker, or a file picker for
// several files over the kinds of file a pet comes in.
shell::OpenDialog import_dialog_options(bool folder);

// `import_dialog` {folder}: the native dialog, then an import of the picks
// with "ask" (an empty import when cancelled); answers the report.
Answer import_dialog(CommandContext& context);

// Of a launch's arguments (after the program path): those that do not begin
// with "--", joined to the launch's folder, kept when they exist.
std::vector<std::filesystem::path> launch_paths_from_args(std::span<const std::string> args,
                                                          const std::filesystem::path& cwd);

// Imports a launch's paths on a thread of its own: drops paths that do not
// exist; with any left, opens the manager (`open_manager`) on its Pets tab
// and starts `run_import_thread` without waiting for it.
void import_launch_paths(shell::Shell& shell, state::AppState& state, std::vector<std::filesystem::path> paths,
                         const std::function<void()>& open_manager);

// The import thread's body: import with "ask", queue the report, then tell
// the manager ("import-pending", payload null).
void run_import_thread(shell::Shell& shell, state::AppState& state, std::vector<std::filesystem::path> paths);

}  // namespace commands::manager
