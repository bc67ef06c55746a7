/*
 * Gives the capture page its starting values, part from the settings and part from the system, and
 * hides its window on request.
 */
#include "commands/buddy/capture_commands.h"

#include "locale/locale.h"
#include "state/app_state.h"
#include "windows/capture.h"

namespace commands::buddy {

Answer capture_init(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    json::Value out = json::Value::object();
    // Theme and water are read in one visit, so both come from the same state of the settings.
    app.settings.with([&](const settings::Settings& s) {
        out["theme"] = std::string(settings::enum_name(s.theme));
        out["water"] = settings::water_to_value(s.water);
    });
    out["locale"] = locale::locale_to_value(locale::system_locale());
    return out;
}

Answer capture_hide(CommandContext& context) {
    windows::hide_capture_window(context.shell);
    return json::Value(nullptr);
}

}  // namespace commands::buddy
