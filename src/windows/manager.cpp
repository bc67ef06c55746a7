#include "windows/manager.h"

#include <atomic>

#include "base/log.h"
#include "base/threads.h"

namespace windows {
namespace {

constexpr const char* kManagerLog = "purrlocke_lib::windows::manager";

// Set while a builder thread runs, so quick repeated opens build one window.
std::atomic<bool> building{false};

}  // namespace

shell::WindowOptions manager_window_options() {
    shell::WindowOptions o;
    o.label = kManagerLabel;
    o.page = "index.html";
    o.title = "Purrlocke";
    o.width = 940;
    o.height = 620;
    o.min_width = 820;
    o.min_height = 520;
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
    if (auto made = shell.create_window(manager_window_options()); !made.ok())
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
