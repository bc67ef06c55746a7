/*
 * Opens a single capture bar window that is created hidden and reused for each show. Building and
 * showing may run on different threads, so they meet through two flags in the app state: one says
 * the window is ready, the other that a show was asked for. A show works out the position from the
 * current displays, cursor and text size, moves the window, and only then makes it visible and
 * tells its page.
 */
#include "windows/capture.h"

#include "base/log.h"
#include "displays/displays.h"
#include "state/app_state.h"

namespace windows {
namespace {
constexpr const char* kCaptureLog = "purrlocke_lib::windows::capture";
}

shell::WindowOptions capture_window_options(double text_scale) {
    shell::WindowOptions o;
    o.label = kCaptureLabel;
    o.page = "capture.html";
    o.title = "Purrlocke Capture";
    o.width = shell::text_sized(kCaptureWidth, text_scale);
    o.height = shell::text_sized(kCaptureHeight, text_scale);
    o.resizable = false;
    o.visible = false;
    o.decorated = false;
    o.always_on_top = true;
    o.all_workspaces = true;
    o.skip_taskbar = true;
    o.file_drops = false;
    return o;
}

shell::Point capture_position(const std::vector<state::DisplayInfo>& displays, std::optional<shell::Point> cursor,
                              double width) {
    if (displays.empty()) return {0, 0};
    const state::DisplayInfo* chosen = &displays.front();
    if (cursor) {
        for (const auto& d : displays) {
            // The right and bottom edges are exclusive, so at x = 1920 the cursor belongs to the
            // display starting there, not to the one ending there.
            if (d.x <= cursor->x && cursor->x < d.x + d.w && d.y <= cursor->y && cursor->y < d.y + d.h) {
                chosen = &d;
                break;
            }
        }
    }
    // A work area at 0, 0 of 1920 by 1080 puts a 560 wide bar at (680, 270).
    return {chosen->wx + (chosen->ww - width) / 2, chosen->wy + chosen->wh / 4};
}

void build_capture_window(shell::Shell& shell) {
    if (auto made = shell.create_window(capture_window_options(shell.text_scale())); !made.ok()) {
        LOG_ERROR(kCaptureLog, "could not build the capture window: {}", made.error().message);
        return;
    }
    // Capture protection stays off: the bar always shows in screen captures.
    state::AppState& app = state::get_app_state(shell);
    // Ready is set before the request flag is read, while show_capture_window sets the flag before
    // it reads ready. Whichever thread runs first, one of them shows the bar; swapping either pair
    // could lose the request.
    app.capture_ready = true;
    if (app.capture_shown_before_ready.exchange(false)) show_capture_window(shell);
}

void show_capture_window(shell::Shell& shell, std::uint32_t event_time) {
    state::AppState& app = state::get_app_state(shell);
    app.capture_shown_before_ready = true;
    if (!app.capture_ready) return;  // the builder shows it when done
    if (!shell.has_window(kCaptureLabel)) return;

    const displays::DisplayList list = displays::current_displays(shell, app);
    std::optional<shell::Point> cursor = shell.cursor_position_sync();
    // Display rectangles are in layout pixels, so a cursor at 3000 with scale 2 becomes 1500
    // before the lookup.
    if (cursor && list.scale > 0) cursor = shell::Point{cursor->x / list.scale, cursor->y / list.scale};
    // The text size may have changed since the bar was last shown.
    const shell::WindowOptions sized = capture_window_options(shell.text_scale());
    const shell::Point at = capture_position(list.displays, cursor, sized.width);
    (void)displays::move_window(shell, app, kCaptureLabel, at.x, at.y, displays::Size{sized.width, sized.height});
    shell.show_window(kCaptureLabel);
    shell.focus_window(kCaptureLabel, event_time);
    shell.emit(kCaptureLabel, "capture-show", nullptr);
}

void hide_capture_window(shell::Shell& shell) {
    if (shell.has_window(kCaptureLabel)) shell.hide_window(kCaptureLabel);
}

void toggle_capture_window(shell::Shell& shell, std::uint32_t event_time) {
    // An unknown visibility counts as hidden, so the bar is then shown.
    if (shell.has_window(kCaptureLabel) && shell.window_visible_sync(kCaptureLabel) == std::optional<bool>(true)) {
        hide_capture_window(shell);
        return;
    }
    show_capture_window(shell, event_time);
}

}  // namespace windows
