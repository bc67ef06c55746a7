// The shell's services, each started at its step of the start-up order once
// the shell exists: start at login, the opener, notifications, the updater
// and global shortcuts. Open dialogs are the shell's own.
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

// Start at login follows its setting through the desktop services.
void install_launch_at_login(shell::Shell& shell);
// Links, files and folders go to the desktop's handlers, and the desktop's
// notification settings open, through the desktop services; a handler that
// fails after the wait for its verdict is told as a warning.
void install_opener(shell::Shell& shell);
// Desktop notifications under the program's name and icon; a warning that
// none can carry opens the manager.
void install_notifications(shell::Shell& shell, const AppContext& context);
// The updater's environment, its endpoints and key from the context; the
// set-up hook starts its checker.
void install_updater(shell::Shell& shell, const AppContext& context);
// Global shortcuts: every press goes to the hotkey handler.
void install_global_shortcuts(shell::Shell& shell);
// What this session lets the program see, for the pages to offer.
void install_desktop_abilities(shell::Shell& shell);
// The desktop's light or dark style, followed while the program runs: the
// shell hears each change of the desktop portal's colour scheme. Started on
// the main thread; the portal answers there, later.
void install_desktop_style(shell::Shell& shell);

// Listeners, registered on the shell before set-up.
void dispatch_app_action(shell::Shell& shell, const std::string& id);
void on_window_event(shell::Shell& shell, shell::WindowEvent& event);
void on_run_event(shell::Shell& shell, shell::RunEvent& event);
void on_second_instance(shell::Shell& shell, const platform::Launch& launch);

// The set-up hook (lib/setup.h).
base::Status setup_app(shell::Shell& shell, const AppContext& context, const platform::Launch& launch);

}  // namespace app
