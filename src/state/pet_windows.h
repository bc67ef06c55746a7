// Showing and hiding every pet window at once.
#pragma once

#include "shell/shell.h"
#include "state/app_state.h"

namespace state {

// Takes the windows labelled "pet-..." now and queues one task to the main
// thread that shows (or hides) each of them; one window failing does not
// stop the others. When showing, wakes the cursor watcher. Never waits.
void set_pet_windows_visible(shell::Shell& shell, AppState& state, bool visible);

}  // namespace state
