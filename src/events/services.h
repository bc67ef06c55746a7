// Desktop services that other areas provide to the core: the tray menu,
// desktop notifications and the system opener. Registered once at start-up
// as managed state (`shell.manage(std::make_shared<DesktopServices>(...))`).
// A member left empty (its owner not set up, or a unit test) does nothing
// for the tray and fails with a sentence for the others.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"
#include "shell/shell.h"

namespace events {

struct DesktopServices {
    // Rebuilds the tray menu (it reflects the library and the run state).
    std::function<void()> refresh_tray_menu;
    // Posts a desktop notification with the sound named "Default".
    std::function<base::Status(const std::string& title, const std::string& body)> notify;
    // Hands a link or a file path to the system's default handler.
    std::function<base::Status(const std::string& target)> open;
    // Shows a file or folder selected in the file manager.
    std::function<base::Status(const std::string& path)> reveal;
    // Registers (true) or removes (false) the program's start at login.
    std::function<base::Status(bool on)> launch_at_login;
};

void refresh_tray_menu(shell::Shell& shell);
base::Status notify(shell::Shell& shell, const std::string& title, const std::string& body);
base::Status open_with_system(shell::Shell& shell, const std::string& target);
base::Status reveal_in_file_manager(shell::Shell& shell, const std::string& path);
base::Status set_launch_at_login(shell::Shell& shell, bool on);

}  // namespace events
