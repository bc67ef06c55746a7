// The shell's services, enabled in a fixed order at start. Those whose
// owners have not landed are seams that do the least: each says whose it is.
#pragma once

#include <string>
#include <vector>

#include "lib/app_context.h"
#include "platform/single_instance.h"
#include "shell/shell.h"

namespace app {

// Crash reporting is decided before anything else starts; owned by the
// crash reporter. Returns true when this process only serves crash reports
// and must end with 0.
bool decide_crash_reporting(const AppContext& context);

// The arguments the start-at-login entry launches the program with.
inline const std::vector<std::string> kAutostartArgs = {"--autostart"};

void enable_start_at_login(const AppContext& context, const std::vector<std::string>& args);
void enable_opener(const AppContext& context);
// Links, files and folders go to the desktop's handlers through the desktop
// services; called once the shell exists.
void install_opener(shell::Shell& shell);
// Start at login follows its setting through the desktop services; called
// once the shell exists.
void install_launch_at_login(shell::Shell& shell);
void enable_dialogs(const AppContext& context);
void enable_notifications(const AppContext& context);
void enable_updater(const AppContext& context);
void enable_global_shortcuts(const AppContext& context);

// Listeners, registered on the shell before set-up.
void dispatch_app_action(shell::Shell& shell, const std::string& id);
void on_window_event(shell::Shell& shell, shell::WindowEvent& event);
void on_run_event(shell::Shell& shell, shell::RunEvent& event);
void on_second_instance(shell::Shell& shell, const platform::Launch& launch);

// The set-up hook (lib/setup.h).
base::Status setup_app(shell::Shell& shell, const AppContext& context, const platform::Launch& launch);

}  // namespace app
