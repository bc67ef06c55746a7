// The card page's commands: registering its channel, its buttons, and the
// height it measured for a delivery.
#pragma once

#include <string_view>

#include "commands/command.h"
#include "shell/shell.h"

namespace commands::card {

// card_init {channel}: the kept last message goes out through the new
// channel, which then replaces the old one; the needs are refreshed.
Answer card_init(CommandContext& context);
// card_action {action}: a button of the hover card, for the card's pet.
Answer card_action(CommandContext& context);
// card_fit {height}: re-sizes a delivery card to the measured height.
Answer card_fit(CommandContext& context);

// Sends the pet of instance `instance_id` home (closes its windows) and
// tells the manager and the tray.
void dismiss_card_pet(shell::Shell& shell, std::string_view instance_id);

}  // namespace commands::card
