// The watcher's hooks on the desktop: the pointer and the full-screen state
// from an X connection of the watcher's own, the display refresh and the
// hover card.
#pragma once

#include <functional>
#include <optional>

#include "cursor/pointer_filter.h"
#include "cursor/watcher.h"
#include "platform/x_pointer.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace cursor {

// Where the pointer readings come from; either may be empty (no display:
// no cursor, never full screen).
struct PointerSource {
    std::function<std::optional<platform::PointerReading>()> read;  // physical pixels
    std::function<bool()> full_screen;
};

// The cursor in layout pixels (readings passed through a PointerFilter of
// `scope`, divided by the primary scale), the full-screen reader, the
// display refresh (displays::refresh_displays) and hiding the card.
WatcherHooks desktop_hooks(shell::Shell& shell, state::AppState& app, PointerSource source, PointerScope scope);

}  // namespace cursor
