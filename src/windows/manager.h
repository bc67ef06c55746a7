// The manager window: built on demand and hidden; its page shows it with
// `manager_ready` once it has drawn.
#pragma once

#include <optional>

#include "shell/shell.h"

namespace windows {

inline constexpr const char* kManagerLabel = "manager";

// The manager's window: 940 x 620 page pixels, at least 820 x 520, in
// logical pixels at the desktop's `text_scale`, each size kept within the
// work area (logical pixels) the window opens on, when known.
shell::WindowOptions manager_window_options(double text_scale = 1,
                                            std::optional<shell::Rect> work_area = std::nullopt);

// Brings the manager forward (unminimised, shown, focused) when it exists;
// otherwise builds it on a thread of its own and returns without waiting.
// A build already under way is not started twice.
void open_manager_window(shell::Shell& shell);

// Whether a builder thread of `open_manager_window` is still running (it
// ends a moment after the window exists).
bool manager_build_running();

// Builds the (hidden) manager window, sized for the desktop's text size on
// the display under the pointer; logs a failure.
void build_manager_window(shell::Shell& shell);

}  // namespace windows
