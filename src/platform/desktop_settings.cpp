/*
 * Maps the session's desktop names to a command that opens the notification settings, and picks
 * the place for the tray's status text. A fixed table pairs desktops with candidate commands; the
 * lookup walks the names in order and takes the first command whose program is installed. Opening
 * the settings runs that lookup on the live environment and hands the command to start_program.
 */
#include "platform/desktop_settings.h"

#include <glib.h>

#include "platform/desktop.h"
#include "platform/opener.h"

namespace platform {

namespace {

struct SettingsPage {
    std::string_view desktop;
    std::vector<std::vector<std::string>> commands;  // the first installed one opens it
};

// Order matters within a page: on KDE, kcmshell5 is chosen only when the three programs before it
// are not installed. No command may be empty, because the lookup reads its front().
const std::vector<SettingsPage>& notification_pages() {
    static const std::vector<SettingsPage> pages = {
        {"GNOME", {{"gnome-control-center", "notifications"}}},
        {"KDE",
         {{"systemsettings", "kcm_notifications"},
          {"systemsettings5", "kcm_notifications"},
          {"kcmshell6", "kcm_notifications"},
          {"kcmshell5", "kcm_notifications"}}},
        {"XFCE", {{"xfce4-notifyd-config"}}},
        {"X-Cinnamon", {{"cinnamon-settings", "notifications"}}},
        {"Cinnamon", {{"cinnamon-settings", "notifications"}}},
        {"MATE", {{"mate-notification-properties"}}},
    };
    return pages;
}

}  // namespace

bool program_on_path(const std::string& program) {
    // The result is a newly allocated path or null, and g_free accepts both.
    gchar* found = g_find_program_in_path(program.c_str());
    const bool on_path = found != nullptr;
    g_free(found);
    return on_path;
}

std::optional<std::vector<std::string>> notification_settings_command(std::string_view current_desktop,
                                                                      const ProgramLookup& installed) {
    // The list names the most specific desktop first ("ubuntu:GNOME").
    std::string_view rest = current_desktop;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view name = rest.substr(0, colon);
        // For "ubuntu:GNOME" the first round finds no page for "ubuntu" and the second matches
        // GNOME. A page with none of its programs installed does not end the search; later names
        // still get their turn.
        for (const SettingsPage& page : notification_pages()) {
            if (!desktop_is(name, page.desktop)) continue;
            for (const auto& command : page.commands)
                if (installed(command.front())) return command;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

base::Status open_notification_settings(const LateFailure& late) {
    auto command = notification_settings_command(current_desktop());
    if (!command) return base::fail("This desktop has no notification settings to open.");
    return start_program(*command, late);
}

TrayText tray_text_place(std::string_view current_desktop, bool status_notifier_host) {
    if (!status_notifier_host) return TrayText::None;
    return desktop_is(current_desktop, "KDE") ? TrayText::Hover : TrayText::Label;
}

}  // namespace platform
