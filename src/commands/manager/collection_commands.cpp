/*
 * Decodes a collection action and applies it to the settings in one step under their lock. The
 * decoder must store exactly the type that edit_collections reads back from "action", and the
 * change is announced after the edit has finished.
 */
#include "commands/manager/collection_commands.h"

#include "collections/collections.h"
#include "events/manager_events.h"
#include "state/app_state.h"

namespace commands::manager {

base::Result<std::any> decode_collection_action(const json::Value& value) {
    auto action = collections::read_collection_action(value);
    if (!action.ok()) return base::unexpected(std::move(action).error());
    return std::any(std::move(action).value());
}

Answer edit_collections(CommandContext& context) {
    const auto& action = context.args.record<collections::CollectionAction>("action");
    state::AppState& app = state::get_app_state(context.shell);
    // Only a create uses an id, drawn here before the settings are locked; the other actions pass
    // an empty string.
    const std::string id = std::holds_alternative<collections::action::Create>(action)
                               ? collections::new_collection_id()
                               : std::string();
    const std::optional<std::string> created = app.settings.with(
        [&](settings::Settings& s) { return collections::apply_collection_action(s, action, id); });
    events::emit_settings_changed(context.shell, app);
    if (created) return json::Value(*created);
    return json::Value(nullptr);
}

}  // namespace commands::manager
