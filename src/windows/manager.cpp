#include "windows/manager.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/log.h"
#include "base/threads.h"
#include "displays/displays.h"
#include "state/app_state.h"

namespace windows {
namespace {

constexpr const char* kManagerLog = "purrlocke_lib::windows::manager";

// Set while a builder thread runs, so quick repeated opens build one window.
std::atomic<bool> building{false};

// The page's own size and its smallest.
constexpr double kWidth = 940, kHeight = 620, kMinWidth = 820, kMinHeight = 520;

// The work area of the display under the pointer, else of the first one.
std::optional<shell::Rect> work_area_at_pointer(shell::Shell& shell) {
    state::AppState* app = shell.try_state<state::AppState>();
    if (!app) return std::nullopt;
    const displays::DisplayList list = displays::current_displays(shell, *app);
    if (list.displays.empty()) return std::nullopt;
    const state::DisplayInfo* on = &list.displays.front();
    if (auto cursor = shell.cursor_position_sync()) {
        const double s = list.scale > 0 ? list.scale : 1;
        const double x = cursor->x / s, y = cursor->y / s;
        for (const auto& d : list.displays) {
            if (d.x <= x && x < d.x + d.w && d.y <= y && y < d.y + d.h) {
                on = &d;
                break;
            }
        }
    }
    return shell::Rect{on->wx, on->wy, on->ww, on->wh};
}

}  // namespace

shell::WindowOptions manager_window_options(double text_scale, std::optional<shell::Rect> work_area) {
    // Larger text makes a larger window, as far as the screen has room.
    auto sized = [&](double page, double room) {
        const double v = shell::text_sized(page, text_scale);
        return work_area && room > 0 ? std::min(v, std::floor(room)) : v;
    };
    const double room_w = work_area ? work_area->w : 0, room_h = work_area ? work_area->h : 0;
    shell::WindowOptions o;
    o.label = kManagerLabel;
    o.page = "index.html";
    o.title = "Purrlocke";
    o.width = sized(kWidth, room_w);
    o.height = sized(kHeight, room_h);
    o.min_width = sized(kMinWidth, room_w);
    o.min_height = sized(kMinHeight, room_h);
    o.visible = false;
    // The manager is opened now and then and holds far more than a pet
    // (its tabs' scripts, the game's pictures, a large script heap): in a
    // web process of its own, closing it gives all of that back at once,
    // where the pets' shared process would keep most of it.
    o.own_web_process = true;
    // Ctrl+Q and Ctrl+W work from the moment the window shows, before its
    // page runs.
    o.window_keys = true;
    return o;
}

void build_manager_window(shell::Shell& shell) {
    if (auto made = shell.create_window(manager_window_options(shell.text_scale(), work_area_at_pointer(shell)));
        !made.ok())
        LOG_ERROR(kManagerLog, "could not open the manager: {}", made.error().message);
}

bool manager_build_running() { return building.load(); }

void open_manager_window(shell::Shell& shell) {
    if (shell.has_window(kManagerLabel)) {
        shell.unminimize_window(kManagerLabel);
        shell.show_window(kManagerLabel);
        shell.focus_window(kManagerLabel);
        return;
    }
    if (building.exchange(true)) return;
    base::start_detached("", "the manager", [&shell] {
        build_manager_window(shell);
        building = false;
    });
}

}  // namespace windows
