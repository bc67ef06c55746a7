/*
 * Sorts launch arguments into manager tabs and paths to import, and acts on them when a later
 * launch is handed over. That handler opens the manager first, then needs the application state
 * before it can open tabs or start an import.
 */
#include "lib/launch.h"

#include <algorithm>

#include "lib/log_target.h"
#include "base/log.h"
#include "commands/manager/import_flows.h"
#include "events/manager_events.h"
#include "state/app_state.h"
#include "windows/manager.h"

namespace app {

namespace fs = std::filesystem;

namespace {
bool exists_here(const fs::path& path) {
    std::error_code ec;
    // Looks at the entry itself without following it, so a link whose target is gone still counts
    // as existing.
    return fs::exists(fs::symlink_status(path, ec));
}
}  // namespace

std::vector<std::string> requested_tabs(const std::vector<std::string>& args) {
    std::vector<std::string> tabs;
    // Walking the known tabs rather than the arguments fixes the order and drops repeats: "--quest
    // --settings --quest" gives settings, then quest.
    for (std::string_view id : kLaunchTabs) {
        const std::string flag = "--" + std::string(id);
        if (std::find(args.begin(), args.end(), flag) != args.end()) tabs.emplace_back(id);
    }
    return tabs;
}

std::vector<fs::path> launch_paths(const std::vector<std::string>& args, const fs::path& cwd) {
    std::vector<fs::path> paths;
    for (const std::string& arg : args) {
        // Only a double dash marks a flag; an argument such as "-x" is still tried as a path.
        if (arg.starts_with("--") || arg.empty()) continue;
        fs::path path = cwd.empty() ? fs::path(arg) : cwd / arg;
        if (exists_here(path)) paths.push_back(std::move(path));
    }
    return paths;
}

void import_launch_paths(shell::Shell& shell, std::vector<fs::path> paths) {
    commands::manager::import_launch_paths(shell, state::get_app_state(shell), std::move(paths),
                                           [&shell] { windows::open_manager_window(shell); });
}

void on_second_instance(shell::Shell& shell, const platform::Launch& launch) {
    std::string args;
    for (const auto& a : launch.args) args += (args.empty() ? "\"" : " \"") + a + "\"";
    LOG_INFO(kLog, "second launch in \"{}\" with [{}]", launch.cwd, args);
    // Comes before the state check, so a second launch during set-up still asks for the manager.
    windows::open_manager_window(shell);
    state::AppState* app = shell.try_state<state::AppState>();
    if (!app) return;  // set-up has not finished; the manager is coming anyway
    for (const std::string& tab : requested_tabs(launch.args)) events::emit_open_tab(shell, *app, tab);
    if (auto paths = launch_paths(launch.args, launch.cwd); !paths.empty()) import_launch_paths(shell, std::move(paths));
}

}  // namespace app
