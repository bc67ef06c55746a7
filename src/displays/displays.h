// The display layout: every monitor in one coordinate space, "layout
// pixels" (physical pixels divided by the primary monitor's scale). Display
// rectangles, pet frames, cursor positions and window positions exchanged
// with the pet pages are all in layout pixels.
//
// On X11 every monitor shares one integer scale, so layout pixels are the
// logical pixels GDK reports; the general rule is kept so that a platform
// with per-monitor scales fits the same code.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/shell.h"
#include "state/app_state.h"
#include "state/displays.h"

namespace displays {

using state::DisplayInfo;
using state::DisplayLayout;
using Clock = std::chrono::steady_clock;

// The cache counts as stale this long after it was taken.
inline constexpr std::chrono::seconds kStaleAfter{3};

// A copy of a layout's displays and its primary scale.
struct DisplayList {
    std::vector<DisplayInfo> displays;
    double scale = 1;
    bool operator==(const DisplayList&) const = default;
};

// Builds a layout from the shell's monitors (logical rectangles, each with
// its own scale). The primary monitor is the one the shell marks, else the
// one holding the point (0, 0), else the first; its scale divides every
// rectangle. Without monitors the list is empty and the scale 1.
DisplayLayout layout_from_monitors(const std::vector<shell::Monitor>& monitors, Clock::time_point now);

// Lists the monitors now. Call on the main thread.
DisplayLayout list_monitors(shell::Shell& shell);

// Lists the monitors on the main thread (waiting for it), stores the new
// layout in the cache and, when the list changed, sends every pet page the
// `displays` message. When the main thread cannot be reached, answers the
// cached list unchanged.
DisplayList refresh_displays(shell::Shell& shell, state::AppState& app);

// The cached list, refreshed first when it is kStaleAfter old or older.
DisplayList current_displays(shell::Shell& shell, state::AppState& app, Clock::time_point now = Clock::now());

// A layout coordinate as a whole physical pixel: times the primary scale,
// rounded half away from zero, kept inside the X11 coordinate range; a
// non-finite value gives 0.
double physical_coordinate(double layout, double scale);

// Queues a move of window `label` to (x, y) in layout pixels, resized first
// to `size` (logical pixels) when given. The operations join the shell's
// main-thread queue, so they happen in the order they were asked for with
// every other queued window operation. Does not wait.
struct Size {
    double w = 0, h = 0;
};
base::Status move_window(shell::Shell& shell, state::AppState& app, const std::string& label, double x, double y,
                         std::optional<Size> size = std::nullopt);

}  // namespace displays
