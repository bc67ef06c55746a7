// Desktop services that other areas provide to the core: the tray menu,
// desktop notifications, the system opener, the desktop's settings and the
// manager window.
// Registered once at start-up as managed state
// (`shell.manage(std::make_shared<DesktopServices>(...))`). A member left
// empty (its owner not set up, or a unit test) does nothing for the tray,
// says "none" or false for the questions, and fails with a sentence for the
// others.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"
#include "shell/shell.h"

namespace events {

struct DesktopServices {
    // Rebuilds the tray menu (it reflects the library and the run state).
    std::function<void()> refresh_tray_menu;
    // Posts a desktop notification under the program's name and icon, with
    // the sound theme's notification sound unless `sound` is false; fails
    // with the server's reason.
    std::function<base::Status(const std::string& title, const std::string& body, bool sound)> notify;
    // Hands a link or a file path to the system's default handler; fails
    // when nothing opened it. Waits a moment for the handler's verdict, so
    // callers are never on the main thread; so do `reveal` and
    // `open_notification_settings`. A handler that fails only after that
    // moment is told as a warning of its own (emit_warning).
    std::function<base::Status(const std::string& target)> open;
    // Shows a file or folder selected in the file manager.
    std::function<base::Status(const std::string& path)> reveal;
    // Registers (true) or removes (false) the program's start at login.
    std::function<base::Status(bool on)> launch_at_login;
    // Opens the desktop's own notification settings.
    std::function<base::Status()> open_notification_settings;
    // Whether the desktop has notification settings to open.
    std::function<bool()> has_notification_settings;
    // Where the tray shows its status (the minutes left): "hover", "label"
    // or "none".
    std::function<std::string()> tray_status_place;
    // Brings the manager window up, building it when it is closed.
    std::function<void()> open_manager;
};

void refresh_tray_menu(shell::Shell& shell);
base::Status notify(shell::Shell& shell, const std::string& title, const std::string& body, bool sound = true);
base::Status open_with_system(shell::Shell& shell, const std::string& target);
base::Status reveal_in_file_manager(shell::Shell& shell, const std::string& path);
base::Status set_launch_at_login(shell::Shell& shell, bool on);
base::Status open_notification_settings(shell::Shell& shell);
bool has_notification_settings(shell::Shell& shell);
std::string tray_status_place(shell::Shell& shell);
void open_manager(shell::Shell& shell);

}  // namespace events
