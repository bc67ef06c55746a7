/*
 * Builds the watcher's hooks from a pointer source, the shell and the application state. The
 * lambdas hold `shell` and `app` by reference, so both must outlive them.
 */
#include "cursor/desktop_hooks.h"

#include <memory>

#include "displays/displays.h"
#include "windows/card.h"

namespace cursor {

WatcherHooks desktop_hooks(shell::Shell& shell, state::AppState& app, PointerSource source, PointerScope scope) {
    WatcherHooks hooks;
    if (source.read) {
        // The filter remembers the last reading; behind a shared_ptr, copies of this std::function
        // share that one history.
        hooks.cursor_position = [&app, read = std::move(source.read),
                                 filter = std::make_shared<PointerFilter>(scope)]() -> std::optional<shell::Point> {
            auto at = filter->accept(read());
            if (!at) return std::nullopt;
            const double scale = app.displays.with([](const state::DisplayLayout& d) { return d.scale; });
            // At scale 2 a reading of (300, 100) becomes (150, 50).
            return scale > 0 ? shell::Point{at->x / scale, at->y / scale} : *at;
        };
    }
    hooks.full_screen = std::move(source.full_screen);
    hooks.refresh_displays = [&shell, &app] { (void)displays::refresh_displays(shell, app); };
    hooks.hide_card = [&shell, &app] { windows::hide_card(shell, app); };
    return hooks;
}

}  // namespace cursor
