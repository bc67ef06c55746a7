// Events to the manager window. Each operation reads its payload (holding a
// part's lock only for the read), then sends the event with no lock held,
// then does its follow-up (the tray menu). Delivery is fire-and-forget: a
// missing manager window or a failed delivery is dropped silently; the page
// loads the current state with get_snapshot when it opens.
#pragma once

#include <string>
#include <string_view>

#include "json/json.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace events {

inline constexpr std::string_view kManagerWindow = "manager";

// Sends `event` to the manager window only.
void emit_to_manager(shell::Shell& shell, const std::string& event, const json::Value& payload);

// Remembers `tab` as the pending tab (replacing an earlier one), then sends
// "open-tab". A manager that is still starting opens on it through get_snapshot.
void emit_open_tab(shell::Shell& shell, state::AppState& state, const std::string& tab);

// Sends "library-changed" with the library list, then refreshes the tray menu.
void emit_library_changed(shell::Shell& shell, state::AppState& state);

// Sends "warning" to an open manager window; without one, posts a desktop
// notification titled "Purrlocke" instead (never both). A warning that no
// notification can carry (no notification server) is held for the manager,
// which then opens and shows it.
void emit_warning(shell::Shell& shell, const std::string& text);

// Sends "run-state-changed" with the run state, then refreshes the tray menu.
void emit_run_state_changed(shell::Shell& shell, state::AppState& state);

// Saves settings.json from a copy taken under the settings lock, sends
// "settings-changed" with that same copy, then refreshes the tray menu. The
// one place (besides the first launch's defaults) that saves the settings.
void emit_settings_changed(shell::Shell& shell, state::AppState& state);

}  // namespace events
