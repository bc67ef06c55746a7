/*
 * Turns a fixed set of words into menu action ids and passes them to the menu's dispatcher, so any
 * other word is refused before anything runs.
 */
#include "commands/manager/app_action.h"

#include "menu/actions.h"

namespace commands::manager {

std::optional<std::string> app_action_id(std::string_view word) {
    if (word == "hide" || word == "quit" || word == "pause" || word == "dismiss-all") return "app:" + std::string(word);
    // Cutting the four characters of "dnd-" makes "dnd-1h" into "dnd:1h".
    if (word == "dnd-1h" || word == "dnd-off" || word == "dnd-tomorrow") return "dnd:" + std::string(word.substr(4));
    return std::nullopt;
}

Answer app_action(CommandContext& context) {
    const std::optional<std::string> id = app_action_id(context.args.string("action"));
    if (!id) return base::fail("unknown action");
    menu::dispatch_app_action(context.shell, *id);
    return json::Value(nullptr);
}

}  // namespace commands::manager
