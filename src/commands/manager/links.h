// Commands that reach outside the roster: clearing the start-up notices,
// opening a fixed set of outside places by key, and showing a pet's folder
// in the file manager. The page never hands the system a free address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/command.h"

namespace commands::manager {

// The web address of a fixed link key, or none for any other text.
std::optional<std::string> external_address(std::string_view target);

Answer dismiss_notices(CommandContext& context);
Answer open_external(CommandContext& context);
Answer reveal_pet(CommandContext& context);

}  // namespace commands::manager
