// instances.json: the pets that are out, and the instances-changed
// announcement that saves it and tells the manager.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/json.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace persist {

// One JSON array with only JSON whitespace around it. Each element reads on
// its own (object or positional array); one that does not is skipped with
// the warning "skipping a pet on the desktop: {}". A key repeated inside an
// element counts with its last value.
base::Result<std::vector<state::Instance>> read_instance_list(std::string_view bytes);
base::Result<state::Instance> read_instance(const json::Value& element);

void save_instance_list(const std::filesystem::path& path, const std::vector<state::Instance>& list);

// Snapshot, save instances.json (with the pets still being restored) and
// emit "instances-changed" (the pets that are out) to the manager.
// Call with no lock of the state held.
void emit_instances_changed(shell::Shell& shell, state::AppState& state);
void emit_instances_changed(shell::Shell& shell);

// The final-exit save: writes the snapshot when the program has started,
// then waits until the saver has written everything queued before.
void save_instances(state::AppState& state, bool started);

}  // namespace persist
