// Commands the application core answers itself.
#pragma once

#include <string_view>

#include "commands/command.h"

namespace commands::manager {

// Shows the manager window and brings it to the front.
Answer manager_ready(CommandContext& context);

// Opens a web or email link from a note with the system's handler.
Answer open_link(CommandContext& context);
// Whether open_link accepts `url`: http, https or mailto (any letter case)
// and no white space or control character anywhere.
bool is_openable_link(std::string_view url);

}  // namespace commands::manager
