/*
 * Passes the shell and the calling window's label to the menu code, and hands back its error.
 */
#include "commands/pet/context_menu.h"

#include "menu/pet_menu.h"

namespace commands::pet {

Answer pet_context_menu(CommandContext& context) {
    if (auto shown = menu::show_pet_menu(context.shell, context.window); !shown.ok())
        return base::unexpected(std::move(shown).error());
    return json::Value(nullptr);
}

}  // namespace commands::pet
