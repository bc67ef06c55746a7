#include "persist/settings_file.h"

#include "state/app_state.h"

namespace persist {

void save_settings(const std::filesystem::path& path, const settings::Settings& s) {
    save_data_file(path, settings::settings_pretty(s));
}

settings::Settings save_current_settings(state::AppState& app) {
    settings::Settings saved;
    publish(app.paths.settings, [&]() -> base::Result<std::string> {
        saved = app.settings.copy();
        return settings::settings_pretty(saved);
    });
    return saved;
}

settings::Settings load_settings(const std::filesystem::path& path, bool metric, LoadOutcome* outcome) {
    // The file's own text decides about the water amounts, read before the
    // load may move it aside; missing or unreadable counts as empty.
    std::string text = read_regular_file(path).value_or(std::string());
    auto s = load_data_file(path, settings::read_settings_text, settings::default_settings, outcome);
    if (!metric && !settings::settings_text_mentions_water(text)) settings::apply_ounce_water_amounts(s);
    return s;
}

}  // namespace persist
