#include "commands/manager/settings_commands.h"

#include <utility>

#include "base/log.h"
#include "care/book.h"
#include "crash/client.h"
#include "events/manager_events.h"
#include "events/services.h"
#include "hotkey/hotkey.h"
#include "library/text.h"
#include "platform/capture_exclusion.h"
#include "power/power_saver.h"
#include "protocol/pet_message.h"
#include "state/broadcast.h"
#include "state/pet_windows.h"
#include "windows/card.h"
#include "windows/pet_neighbours.h"

namespace commands::manager {
namespace {

constexpr const char* kLog = "purrlocke_lib::commands::manager";

// The native frames and menus follow the theme setting.
void set_app_theme(shell::Shell& shell, settings::Theme theme) {
    switch (theme) {
        case settings::Theme::Light: shell.set_app_theme(false); return;
        case settings::Theme::Dark: shell.set_app_theme(true); return;
        case settings::Theme::System: shell.set_app_theme(std::nullopt); return;
    }
}
// Takes the hover card down; a delivery stays.
void hide_card_unless_delivery(shell::Shell& shell) {
    state::AppState& app = state::get_app_state(shell);
    if (!windows::card_shows_delivery(app)) windows::hide_card(shell, app);
}
// Sends each pet on the desktop its hat (none with Quest off), once for the
// pet of every instance.
void push_hats_to_pets(shell::Shell& shell, bool /*quest*/) {
    state::AppState& app = state::get_app_state(shell);
    for (const state::Instance& instance : state::snapshot_instances(app))
        windows::push_hat_to_pet_windows(app, instance.pet_key);
}
// Consent given (reporting starts when there is an endpoint) or withdrawn.
void set_crash_reporting(shell::Shell&, bool on) {
    if (!on) {
        crash::stop_crash_reporting();
    } else if (crash::crash_dsn()) {
        crash::init_crash_reporting();
    }
}
// Publishes the care book so the pages show or hide the needs: every pet
// instance's key, in instance-id order (a pet out twice is named twice).
void publish_care_book(shell::Shell& shell) {
    std::vector<std::string> keys;
    for (const state::Instance& instance : state::snapshot_instances(state::get_app_state(shell)))
        keys.push_back(instance.pet_key);
    ::care::save_care_book(shell, keys);
}
// Wakes the sampling thread to pick up its settings.
void wake_sysmon(shell::Shell& shell) { state::get_app_state(shell).sysmon_wake.wake(false); }
// Asks for the pet and card windows to be kept out of screen captures, or
// shown in them again; the manager and capture windows are left alone. The
// answer is ignored (X11 cannot exclude a window, so the setting only
// takes effect where the platform can).
void set_capture_protection(shell::Shell& shell, bool protect) {
    for (const std::string& label : shell.window_labels())
        if (is_pet_or_card_label(label)) (void)platform::set_window_content_protected(label, protect);
}

void send_settings_to_pets(state::AppState& state, const settings::Settings& s) {
    state::broadcast_pet_message(state, protocol::settings_message(s));
}

}  // namespace

bool is_pet_or_card_label(std::string_view label) {
    return (label.size() >= 4 && label.starts_with("pet-")) || label == "card";
}

base::Result<std::any> decode_settings(const json::Value& value) {
    auto read = settings::read_settings_value(value);
    if (!read.ok()) return base::fail(read.error().message);
    return std::any(std::move(read).value());
}

Answer update_settings(CommandContext& context) {
    settings::Settings next = context.args.record<settings::Settings>("settings");
    settings::normalise_for_storage(next, [](std::string_view text, std::size_t limit) {
        return library::clean_text(text, limit);
    });
    state::AppState& app = state::get_app_state(context.shell);
    settings::Settings previous;
    {
        auto live = app.settings.lock();
        previous = *live;
        *live = next;
    }
    apply_settings(context.shell, app, &previous, next);
    events::emit_settings_changed(context.shell, app);
    return json::Value(nullptr);
}

void apply_settings(shell::Shell& shell, state::AppState& state, const settings::Settings* previous,
                    const settings::Settings& next) {
    if (!previous || previous->theme != next.theme) set_app_theme(shell, next.theme);
    if (!previous) {
        state.sysmon_enabled.store(next.sysmon.enabled);
        wake_sysmon(shell);
        send_settings_to_pets(state, next);
        return;
    }
    const settings::Settings& old = *previous;
    if (old.launch_at_login != next.launch_at_login) {
        auto changed = events::set_launch_at_login(shell, next.launch_at_login);
        if (!changed.ok()) LOG_ERROR(kLog, "could not change launch at login: {}", changed.error().message);
    }
    if (old.care != next.care || old.hover_card != next.hover_card) hide_card_unless_delivery(shell);
    if (old.quest != next.quest) push_hats_to_pets(shell, next.quest);
    if (old.hide_hotkey != next.hide_hotkey) hotkey::register_hotkey(shell, hotkey::HotkeySlot::Hide, next.hide_hotkey);
    if (old.capture_hotkey != next.capture_hotkey)
        hotkey::register_hotkey(shell, hotkey::HotkeySlot::Capture, next.capture_hotkey);
    if (old.energy_saver != next.energy_saver) power::check_power_saver(shell, state);
    if (old.crash_reports != next.crash_reports) set_crash_reporting(shell, next.crash_reports);
    if (old.care != next.care) publish_care_book(shell);
    if (old.hide_from_capture != next.hide_from_capture) set_capture_protection(shell, next.hide_from_capture);
    if (old.hide_in_full_screen && !next.hide_in_full_screen) {
        // Pets hidden only because of a full-screen window come back at once.
        if (state.full_screen.exchange(false)) {
            const bool hidden = state.pets_hidden();
            state::broadcast_pet_message(state, protocol::msg::Hidden{hidden});
            state::set_pet_windows_visible(shell, state, !hidden);
        }
    }
    state.sysmon_enabled.store(next.sysmon.enabled);
    if (old.sysmon != next.sysmon) wake_sysmon(shell);
    send_settings_to_pets(state, next);
}

}  // namespace commands::manager
