// The manager window: built on demand and hidden; its page shows it with
// `manager_ready` once it has drawn.
#pragma once

#include "shell/shell.h"

namespace windows {

inline constexpr const char* kManagerLabel = "manager";

shell::WindowOptions manager_window_options();

// Brings the manager forward (unminimised, shown, focused) when it exists;
// otherwise builds it on a thread of its own and returns without waiting.
// A build already under way is not started twice.
void open_manager_window(shell::Shell& shell);

// Whether a builder thread of `open_manager_window` is still running (it
// ends a moment after the window exists).
bool manager_build_running();

// Builds the (hidden) manager window; logs a failure.
void build_manager_window(shell::Shell& shell);

}  // namespace windows
