/*
 * Gathers the state of the whole program for the manager page in two stages: copying out of
 * AppState under locks, then building one JSON object from the copies. Reading is not free of
 * effects, because the pending tab and the held warnings are emptied as they are taken. The update
 * status and the platform abilities come from the shell and fall back to default values while
 * nothing is registered there.
 */
#include "commands/manager/snapshot.h"

#include <utility>

#include "config/app_config.h"
#include "crash/paths.h"
#include "events/services.h"
#include "json/fields.h"
#include "json/json.h"
#include "library/pet_library.h"
#include "library/source_file.h"
#include "locale/locale.h"
#include "platform/abilities.h"
#include "settings/settings.h"
#include "state/notices.h"
#include "state/run_state.h"
#include "update/status.h"
#include "update/update.h"

namespace commands::manager {

namespace {

// The update status, copied under its own lock; idle before set-up registers it.
json::Value update_status(shell::Shell& shell) {
    auto* updates = shell.try_state<update::Updates>();
    return update::update_status_value(updates ? update::current_update_status(*updates) : update::UpdateStatus{});
}

}  // namespace

json::Value snapshot_value(shell::Shell& shell, state::AppState& app) {
    std::vector<library::PetView> pets;
    std::optional<std::string> codex_dir;
    {
        // The pet list and the outside folder are read under one lock, so both describe the same
        // state of the library.
        auto lib = app.library.lock();
        pets = library::library_snapshot(*lib);
        if (lib->folders.codex_dir) codex_dir = library::path_text(*lib->folders.codex_dir);
    }
    // Taken after the library lock is gone, so the instances may be slightly newer than the pet
    // list.
    std::vector<state::Instance> instances = state::snapshot_instances(app);

    settings::Settings settings_copy;
    std::optional<std::string> tab;
    state::NeedsMap care;
    state::RunState run;
    std::vector<std::string> notices;
    std::optional<std::string> crash_notice;
    std::vector<state::PetNotice> pet_notices;
    {
        // The three locks taken in this block stay held to its closing brace, so the settings,
        // tab, care book and run state are read together. Code that needs more than one of them
        // must take them in this same order, or two threads could each wait for the other.
        auto settings_lock = app.settings.lock();
        settings_copy = *settings_lock;
        auto tab_lock = app.pending_tab.lock();
        // Reads and clears in one step under the lock, so a requested tab is delivered to one
        // snapshot and the next carries null.
        tab = std::exchange(*tab_lock, std::nullopt);
        auto care_lock = app.care.lock();
        care = care_lock->pets;
        notices = state::copy_notices();
        crash_notice = state::copy_crash_notice();
        pet_notices = state::copy_pet_notices();
        // Runs with all three locks above still held, which matters when changing what
        // build_run_state locks.
        run = state::build_run_state(app);
    }
    // The lock is a temporary that lasts to the end of this statement. Swapping in an empty list
    // under it means a warning added a moment later waits for the next snapshot and is not lost.
    std::vector<std::string> warnings = std::exchange(*app.held_warnings.lock(), {});
    const config::AppConfig& config = config::app_config();

    json::Value out = json::Value::object();
    out["pets"] = library::pet_list_value(pets);
    json::Value instance_list = json::Value::array();
    for (const state::Instance& instance : instances) instance_list.push_back(state::instance_to_value(instance));
    out["instances"] = std::move(instance_list);
    out["settings"] = settings::settings_to_value(settings_copy);
    // Becomes null when the library has no outside folder.
    out["codexDir"] = json::optional_string(codex_dir);
    out["version"] = config::package_info().version;
    out["gallery"] = json::Value{{"name", config.gallery_name}, {"origin", config.gallery_origin}};
    out["tab"] = json::optional_string(tab);
    out["care"] = state::needs_map_value(care);
    out["locale"] = locale::locale_to_value(locale::system_locale());
    out["notices"] = json::string_list(notices);
    out["crashNotice"] = json::optional_string(crash_notice);
    json::Value pets_unread = json::Value::array();
    // `outside` chooses the source word: true gives the word for Codex, false the one for Library.
    for (const state::PetNotice& n : pet_notices)
        pets_unread.push_back(json::Value{{"key", n.key},
                                          {"folder", n.folder},
                                          {"source", std::string(library::source_word(n.outside ? library::PetSource::Codex
                                                                                               : library::PetSource::Library))},
                                          {"text", n.text}});
    out["petNotices"] = std::move(pets_unread);
    out["warnings"] = json::string_list(warnings);
    out["run"] = state::run_state_value(run);
    out["update"] = update_status(shell);
    // What the pages may offer: a switch shows only where it does something,
    // as the session lets it (nothing before set-up says).
    const auto* session_can = shell.try_state<platform::Abilities>();
    const platform::Abilities can = session_can ? *session_can : platform::Abilities{};
    // `fullScreen` is a plain yes or no, true for every value but None, while `fullScreenApps`
    // names the exact value. `crashReports` is true when there is an endpoint, the same condition
    // apply_settings needs before it starts reporting.
    out["desktop"] = json::Value{{"notificationSettings", events::has_notification_settings(shell)},
                                 {"trayStatus", events::tray_status_place(shell)},
                                 {"calls", can.calls},
                                 {"fullScreen", can.full_screen != platform::FullScreenSight::None},
                                 {"fullScreenApps", std::string(platform::full_screen_sight_name(can.full_screen))},
                                 {"captureExclusion", can.capture_exclusion},
                                 {"updates", std::string(update::update_road_name(shell))},
                                 {"crashReports", crash::crash_dsn().has_value()}};
    return out;
}

// Each call uses up the pending tab and the warnings, so a caller that discards the answer takes
// them away from the page.
Answer get_snapshot(CommandContext& context) { return snapshot_value(context.shell, state::get_app_state(context.shell)); }

}  // namespace commands::manager
