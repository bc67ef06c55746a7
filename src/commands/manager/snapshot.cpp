#include "commands/manager/snapshot.h"

#include <utility>

#include "config/app_config.h"
#include "events/services.h"
#include "json/json.h"
#include "library/pet_library.h"
#include "library/source_file.h"
#include "locale/locale.h"
#include "settings/settings.h"
#include "state/notices.h"
#include "state/run_state.h"
#include "update/status.h"

namespace commands::manager {

namespace {

// The update status, copied under its own lock; idle before set-up registers it.
std::string update_status_text(shell::Shell& shell) {
    auto* updates = shell.try_state<update::Updates>();
    return update::update_status_json(updates ? update::current_update_status(*updates) : update::UpdateStatus{});
}

void optional_string(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        json::append_string(out, *text);
    } else {
        out += "null";
    }
}

}  // namespace

std::string snapshot_text(shell::Shell& shell, state::AppState& app) {
    std::vector<library::PetView> pets;
    std::optional<std::string> codex_dir;
    {
        auto lib = app.library.lock();
        pets = library::library_snapshot(*lib);
        if (lib->folders.codex_dir) codex_dir = library::path_text(*lib->folders.codex_dir);
    }
    std::vector<state::Instance> instances = state::snapshot_instances(app);

    settings::Settings settings_copy;
    std::optional<std::string> tab;
    state::NeedsMap care;
    state::RunState run;
    std::vector<std::string> notices;
    std::string update;
    {
        auto settings_lock = app.settings.lock();
        settings_copy = *settings_lock;
        auto tab_lock = app.pending_tab.lock();
        tab = std::exchange(*tab_lock, std::nullopt);
        auto care_lock = app.care.lock();
        care = care_lock->pets;
        notices = state::copy_notices();
        run = state::build_run_state(app);
    }
    update = update_status_text(shell);
    const bool notification_settings = events::has_notification_settings(shell);
    const std::string tray_status = events::tray_status_place(shell);
    const locale::LocaleInfo& locale_info = locale::system_locale();

    std::string out = "{\"pets\":";
    out += library::write_pet_list(pets);
    out += ",\"instances\":";
    state::write_instance_list_compact(out, instances);
    out += ",\"settings\":";
    settings::write_settings_compact(out, settings_copy);
    out += ",\"codexDir\":";
    optional_string(out, codex_dir);
    out += ",\"version\":";
    json::append_string(out, config::package_info().version);
    out += ",\"tab\":";
    optional_string(out, tab);
    out += ",\"care\":";
    out += state::needs_map_compact(care);
    locale::write_locale_field(out, locale_info);
    out += ",\"notices\":[";
    for (std::size_t i = 0; i < notices.size(); ++i) {
        if (i > 0) out += ',';
        json::append_string(out, notices[i]);
    }
    out += "],\"run\":";
    state::write_run_state(out, run);
    out += ",\"update\":";
    out += update;
    out += ",\"desktop\":{\"notificationSettings\":";
    out += notification_settings ? "true" : "false";
    out += ",\"trayStatus\":";
    json::append_string(out, tray_status);
    out += "}}";
    return out;
}

Answer get_snapshot(CommandContext& context) {
    std::string text = snapshot_text(context.shell, state::get_app_state(context.shell));
    auto value = json::read(text);
    if (!value.ok()) return base::fail("The snapshot could not be written: " + value.error().message);
    return std::move(value).value();
}

}  // namespace commands::manager
