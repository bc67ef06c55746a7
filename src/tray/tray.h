// The tray icon "main" with its menu.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/desktop_settings.h"
#include "shell/shell.h"
#include "state/guarded.h"
#include "tray/tray_menu.h"

namespace tray {

inline constexpr const char* kTrayId = "main";
inline constexpr const char* kSystemItemId = "app:system";

// The system monitor's line in the tray, registered with the shell by
// create_tray. The monitor writes `text` when its line changes and, while
// the current menu has a system item, changes that item's text in place
// (set_system_line).
struct SystemTrayLine {
    state::Guarded<std::string> text;
    state::Guarded<bool> item;  // the current menu has the system item
};

// Set on a thread while it creates the tray: a fault raised there is
// handled by the tray and is no crash to report.
bool fault_handled();

// Adds the tray icon on the main thread; true when a notification area is
// up to show it. Where none is up yet (a panel that starts after the
// program) the icon is made all the same and shows once one comes up, and
// again after a panel restarts: false then, as when the icon could not be
// made (that failure is logged here). `host_present` says whether the
// desktop has a notification area now (asked of the platform when empty).
bool create_tray(shell::Shell& shell, std::function<bool()> host_present = {});

// Rebuilds the menu of the icon and puts it in place; nothing without an
// icon or once the program's final exit has begun, a failure is logged and
// the old menu stays. Any thread.
void refresh_tray_menu(shell::Shell& shell);

// What the menu shows now, read part by part, one lock at a time.
TrayMenuInput read_tray_menu_input(shell::Shell& shell);

// The whole menu from the current state.
std::vector<shell::MenuItem> build_tray_menu(shell::Shell& shell);

// The status (the minutes left of a focus round or timer): in the hover
// text, the product name or "Purrlocke · {status}"; where the desktop's
// tray shows no hover text, also as the label beside the icon. The last
// status is kept and put in place again when a panel comes up.
void set_tray_status(shell::Shell& shell, const std::optional<std::string>& status);

// Where the status shows now: None without a tray icon and while the icon
// is in an XEmbed tray or in no notification area at all; with a
// StatusNotifier host, what this desktop's host shows, asked of the desktop
// once unless set first (tests).
platform::TrayText tray_status_place(shell::Shell& shell);
void set_tray_status_place(shell::Shell& shell, platform::TrayText status_notifier_place);
// The same as the manager page reads it: "hover", "label" or "none".
std::string tray_status_place_name(shell::Shell& shell);

// The system monitor's new line: stored, and shown at once when the menu has
// the system item.
void set_system_line(shell::Shell& shell, const std::string& text);

// Writes the icon's image into `folder` (made owner-only when missing) and
// answers the file's path.
base::Result<std::filesystem::path> write_tray_icon(const std::filesystem::path& folder);

}  // namespace tray
