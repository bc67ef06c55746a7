/*
 * Forwards requests from the core to whichever desktop service was registered, so callers need not
 * know who supplies it. Each function looks DesktopServices up anew and keeps nothing between
 * calls, so a service registered later is found by the next call. The member runs on the caller's
 * thread, and its answer or failure comes back unchanged.
 */
#include "events/services.h"

namespace events {

void refresh_tray_menu(shell::Shell& shell) {
    auto* services = shell.try_state<DesktopServices>();
    // The second test matters as much as the first: calling an empty std::function throws
    // std::bad_function_call.
    if (services != nullptr && services->refresh_tray_menu) services->refresh_tray_menu();
}

base::Status notify(shell::Shell& shell, const std::string& title, const std::string& body, bool sound) {
    auto* services = shell.try_state<DesktopServices>();
    // This failure is what makes emit_warning hold its text and open the manager when no notifier
    // is set up.
    if (services == nullptr || !services->notify) return base::fail("no notification service is running");
    return services->notify(title, body, sound);
}

base::Status open_with_system(shell::Shell& shell, const std::string& target) {
    auto* services = shell.try_state<DesktopServices>();
    if (services == nullptr || !services->open) return base::fail("Purrlocke cannot open links on this desktop.");
    return services->open(target);
}

base::Status reveal_in_file_manager(shell::Shell& shell, const std::string& path) {
    auto* services = shell.try_state<DesktopServices>();
    if (services == nullptr || !services->reveal) return base::fail("Purrlocke cannot show files on this desktop.");
    return services->reveal(path);
}

base::Status set_launch_at_login(shell::Shell& shell, bool on) {
    auto* services = shell.try_state<DesktopServices>();
    if (services == nullptr || !services->launch_at_login) return base::fail("Purrlocke cannot start at login on this desktop.");
    return services->launch_at_login(on);
}

base::Status open_notification_settings(shell::Shell& shell) {
    auto* services = shell.try_state<DesktopServices>();
    if (services == nullptr || !services->open_notification_settings)
        return base::fail("This desktop has no notification settings to open.");
    return services->open_notification_settings();
}

bool has_notification_settings(shell::Shell& shell) {
    auto* services = shell.try_state<DesktopServices>();
    // The tests run left to right, so the question is put only to a registered, filled member;
    // otherwise the answer is false.
    return services != nullptr && services->has_notification_settings && services->has_notification_settings();
}

std::string tray_status_place(shell::Shell& shell) {
    auto* services = shell.try_state<DesktopServices>();
    // The same word a real tray may answer, so callers need no extra case for a missing one.
    if (services == nullptr || !services->tray_status_place) return "none";
    return services->tray_status_place();
}

void open_manager(shell::Shell& shell) {
    auto* services = shell.try_state<DesktopServices>();
    if (services != nullptr && services->open_manager) services->open_manager();
}

}  // namespace events
