/*
 * Keeps the list of displays in layout pixels, which are physical pixels divided by the primary
 * monitor's scale, and moves windows given in that unit. refresh_displays reads the monitors on
 * the main thread, replaces the cache in app.displays and tells the pet pages if the list differs.
 * current_displays answers from that cache until it is kStaleAfter old, and move_window uses the
 * cached scale to convert back. The cache is not locked while the monitors are read or the message
 * is sent.
 */
#include "displays/displays.h"

#include <algorithm>
#include <cmath>

#include "protocol/pet_message.h"
#include "state/broadcast.h"

namespace displays {

namespace {

// X11 window coordinates are signed 16-bit.
constexpr double kMinCoordinate = -32768;
constexpr double kMaxCoordinate = 32767;

// The far edges are excluded so that neighbours do not both claim the origin: a monitor from -1920
// to 0 does not hold it, one that starts at 0 does.
bool holds_origin(const shell::Rect& r) { return r.x <= 0 && 0 < r.x + r.w && r.y <= 0 && 0 < r.y + r.h; }

// Falls back from the flagged monitor to the one at the origin, then to the first. The pointer
// leads into `monitors` and is null only for an empty list.
const shell::Monitor* primary_of(const std::vector<shell::Monitor>& monitors) {
    for (const auto& m : monitors)
        if (m.primary) return &m;
    for (const auto& m : monitors)
        if (holds_origin(m.bounds)) return &m;
    return monitors.empty() ? nullptr : &monitors.front();
}

double usable_scale(double s) { return std::isfinite(s) && s > 0 ? s : 1.0; }

DisplayList list_of(const DisplayLayout& layout) { return {layout.displays, layout.scale}; }

}  // namespace

DisplayLayout layout_from_monitors(const std::vector<shell::Monitor>& monitors, Clock::time_point now) {
    DisplayLayout layout;
    layout.refreshed_at = now;
    const shell::Monitor* primary = primary_of(monitors);
    const double s = primary ? usable_scale(primary->scale) : 1.0;
    layout.scale = s;
    for (const auto& m : monitors) {
        // The shell's rectangles are logical: times the monitor's own scale
        // they are physical, and physical over the primary scale is layout.
        const double f = usable_scale(m.scale) / s;
        // With a primary scale of 2, a monitor of scale 1 at logical x 1000 has f = 0.5 and lands
        // at layout x 500.
        layout.displays.push_back({m.bounds.x * f, m.bounds.y * f, m.bounds.w * f, m.bounds.h * f, m.work_area.x * f,
                                   m.work_area.y * f, m.work_area.w * f, m.work_area.h * f, m.scale});
    }
    return layout;
}

DisplayLayout list_monitors(shell::Shell& shell) { return layout_from_monitors(shell.monitors_sync(), Clock::now()); }

DisplayList refresh_displays(shell::Shell& shell, state::AppState& app) {
    std::optional<DisplayLayout> fresh;
    shell.run_on_main_sync([&] { fresh = list_monitors(shell); });
    if (!fresh) return list_of(app.displays.copy());

    // Copied out before `fresh` is moved into the cache; the broadcast and the return value use
    // this copy.
    DisplayList result = list_of(*fresh);
    bool changed = false;
    {
        auto cache = app.displays.lock();
        // Compares the lists alone: refreshed_at is new each time and would make an unchanged
        // refresh look like a change.
        changed = cache->displays != fresh->displays;
        *cache = std::move(*fresh);
    }
    if (changed) state::broadcast_pet_message(app, protocol::msg::Displays{result.displays});
    return result;
}

DisplayList current_displays(shell::Shell& shell, state::AppState& app, Clock::time_point now) {
    {
        auto cache = app.displays.lock();
        if (now - cache->refreshed_at < kStaleAfter) return list_of(*cache);
    }
    return refresh_displays(shell, app);
}

double physical_coordinate(double layout, double scale) {
    double v = layout * scale;
    // NaN would pass through both round and clamp, so it is caught here; infinities are clamped to
    // the limits.
    if (std::isnan(v)) return 0;
    return std::clamp(std::round(v), kMinCoordinate, kMaxCoordinate);
}

base::Status move_window(shell::Shell& shell, state::AppState& app, const std::string& label, double x, double y,
                         std::optional<Size> size) {
    const double s = usable_scale(app.displays.lock()->scale);
    // The shell places windows in logical pixels: the physical position over
    // the scale they share on this platform.
    const double lx = physical_coordinate(x, s) / s;
    // Rounding happens in physical pixels: at scale 1.5, y 101 is 151.5, rounds to 152 and is
    // passed on as about 101.33.
    const double ly = physical_coordinate(y, s) / s;
    // Label, position and size are captured by value, so the task does not need this call's
    // arguments to live on. The status returned says nothing about whether the window has moved.
    shell.run_on_main([&shell, label, lx, ly, size] {
        if (size) shell.set_window_size(label, size->w, size->h);
        shell.set_window_position(label, lx, ly);
    });
    return {};
}

}  // namespace displays
