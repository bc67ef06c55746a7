// The desktop's own places the program sends the user to, and how its tray
// shows a status text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/opener.h"

namespace platform {

// Whether a program of that name is on the PATH.
using ProgramLookup = std::function<bool(const std::string& program)>;
bool program_on_path(const std::string& program);

// The command line that opens the notification settings of the desktop
// `current_desktop` names (GNOME, KDE, Xfce, Cinnamon, MATE), the first of
// its settings programs that is installed; none when the desktop has no
// such page or its program is missing.
std::optional<std::vector<std::string>> notification_settings_command(std::string_view current_desktop,
                                                                      const ProgramLookup& installed = program_on_path);

// Opens this desktop's notification settings, as start_program starts a
// program. Fails when there are none (see above) or the program cannot be
// started or fails.
base::Status open_notification_settings(const LateFailure& late = {});

// Where the tray icon's status text shows. A StatusNotifier host on KDE
// shows the icon's title on hover; the other hosts (GNOME's AppIndicator
// extension among them) show no hover text but a label beside the icon.
// Without a StatusNotifier host the icon, if any, sits in an XEmbed tray
// that shows neither.
enum class TrayText { Hover, Label, None };
TrayText tray_text_place(std::string_view current_desktop, bool status_notifier_host);

}  // namespace platform
