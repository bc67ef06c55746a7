#include "lib/services.h"

#include "base/log.h"

namespace app {
namespace {
constexpr const char* kLog = "purrlocke_lib";
}

// Seam (crash reports): reads the consent and starts the reporter.
bool decide_crash_reporting(const AppContext&) { return false; }

// Seam (start at login): the autostart entry is written by the settings that switch it on.
void enable_start_at_login(const AppContext&, const std::vector<std::string>&) {}

// Seam (opener): links and files go to the system's handler through the desktop services.
void enable_opener(const AppContext&) {}

// Seam (dialogs): native open-file and open-folder dialogs.
void enable_dialogs(const AppContext&) {}

// Seam (notifications): desktop notifications.
void enable_notifications(const AppContext&) {}

// Seam (updater): takes its endpoint and key from context.config->updater.
void enable_updater(const AppContext&) {}

// Seam (global shortcuts): the two hotkeys and their handler.
void enable_global_shortcuts(const AppContext&) {}

// Seam (menu actions): tray and context menu items.
void dispatch_app_action(shell::Shell&, const std::string& id) { LOG_INFO(kLog, "menu action {}", id); }

// Seam (window events).
void on_window_event(shell::Shell&, shell::WindowEvent&) {}

// Seam (run events): saving at exit and installing a waiting update.
void on_run_event(shell::Shell&, shell::RunEvent&) {}

shell::WindowOptions manager_window_options() {
    shell::WindowOptions o;
    o.label = "manager";
    o.page = "index.html";
    o.title = "Purrlocke";
    o.width = 940;
    o.height = 620;
    o.min_width = 820;
    o.min_height = 520;
    return o;
}

namespace {

void bring_up_manager(shell::Shell& shell) {
    if (!shell.has_window("manager")) {
        if (auto made = shell.create_window(manager_window_options()); !made.ok())
            LOG_ERROR(kLog, "could not open the manager window: {}", made.error().message);
        return;
    }
    shell.unminimize_window("manager");
    shell.show_window("manager");
    shell.focus_window("manager");
}

}  // namespace

// Seam (second launch): the running instance brings up the manager; the
// tab argument and the paths to import are the second-launch handler's.
void on_second_instance(shell::Shell& shell, const platform::Launch& launch) {
    std::string args;
    for (const auto& a : launch.args) args += (args.empty() ? "" : " ") + ("\"" + a + "\"");
    LOG_INFO(kLog, "second launch in \"{}\" with [{}]", launch.cwd, args);
    bring_up_manager(shell);
}

// Seam (set-up): resolving and loading the data files and the one-time start
// come with the set-up hook; until then the manager window opens.
base::Status setup_app(shell::Shell& shell, const AppContext&, const platform::Launch&) {
    return shell.create_window(manager_window_options());
}

}  // namespace app
