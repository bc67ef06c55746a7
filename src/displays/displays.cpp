#include "displays/displays.h"

namespace displays {

// Seam (display layout): the desktop presence's layout rules (primary
// fallbacks, refreshes and their broadcast) replace this body. Until then
// the shell's monitors are taken as they come.
state::DisplayLayout list_monitors(shell::Shell& shell) {
    state::DisplayLayout layout;
    layout.refreshed_at = std::chrono::steady_clock::now();
    for (const shell::Monitor& m : shell.monitors_sync()) {
        if (m.primary) layout.scale = m.scale;
        layout.displays.push_back({m.bounds.x, m.bounds.y, m.bounds.w, m.bounds.h, m.work_area.x, m.work_area.y,
                                   m.work_area.w, m.work_area.h, m.scale});
    }
    return layout;
}

}  // namespace displays
