/*
 * Tells the manager page what changed in the core and keeps the tray menu in step. Payloads are
 * built from shared state first and then go through one sender that addresses the window by its
 * label. The library, run-state and settings senders end with a tray refresh, while tabs and
 * warnings leave the tray alone. A warning tries three routes in order: the window, a
 * notification, then the held list.
 */
#include "events/manager_events.h"

#include <algorithm>

#include "base/log.h"
#include "events/services.h"
#include "library/pet_library.h"
#include "persist/settings_file.h"
#include "settings/settings.h"
#include "state/run_state.h"

namespace events {

namespace {

constexpr const char* kLog = "purrlocke_lib::events";

}  // namespace

void emit_to_manager(shell::Shell& shell, const std::string& event, const json::Value& payload) {
    shell.emit(std::string(kManagerWindow), event, payload);
}

void emit_open_tab(shell::Shell& shell, state::AppState& state, const std::string& tab) {
    // Stored before the event goes out, so a page that is too early to hear the event still finds
    // the tab.
    state.pending_tab.set(tab);
    emit_to_manager(shell, "open-tab", json::Value(tab));
}

void emit_library_changed(shell::Shell& shell, state::AppState& state) {
    std::vector<library::PetView> views;
    {
        // The guard ends with this block, so the tray refresh below can read the library without
        // waiting on this lock.
        auto lib = state.library.lock();
        views = library::library_snapshot(*lib);
    }
    emit_to_manager(shell, "library-changed", library::library_changed_payload(views));
    refresh_tray_menu(shell);
}

void emit_warning(shell::Shell& shell, const std::string& text) {
    if (shell.has_window(std::string(kManagerWindow))) {
        emit_to_manager(shell, "warning", json::Value(text));
        return;
    }
    auto posted = notify(shell, "Purrlocke", text);
    if (posted.ok()) return;
    // Small desktops often run no notification server: the warning must
    // still reach the screen, so the manager comes up with it.
    LOG_WARN(kLog, "could not show a notification: {}; the manager shows the warning instead", posted.error().message);
    // The text is stored and the lock released before open_manager runs. Without a managed
    // AppState nothing is held, but the manager still opens.
    if (auto* app = shell.try_state<state::AppState>()) {
        auto held = app->held_warnings.lock();
        // One of each: a warning given twice before anyone saw it says nothing new.
        if (std::find(held->begin(), held->end(), text) == held->end()) held->push_back(text);
    }
    open_manager(shell);
}

void emit_run_state_changed(shell::Shell& shell, state::AppState& state) {
    emit_to_manager(shell, "run-state-changed", state::run_state_value(state::build_run_state(state)));
    refresh_tray_menu(shell);
}

void emit_settings_changed(shell::Shell& shell, state::AppState& state) {
    settings::Settings copy = persist::save_current_settings(state);
    emit_to_manager(shell, "settings-changed", settings::settings_to_value(copy));
    refresh_tray_menu(shell);
}

}  // namespace events
