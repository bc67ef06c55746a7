// Commands the application core answers itself.
#pragma once

#include <string_view>

#include "commands/command.h"

namespace commands::manager {

// Decodes a Lane argument ("bottom" or "top") into a settings::Lane.
base::Result<std::any> decode_lane(const json::Value& value);

// A pet page's sheet has loaded: marks its window ready, wakes the cursor
// watcher and shows the window unless the pets are hidden.
Answer pet_ready(CommandContext& context);

// Hands out the import reports waiting since the last call, oldest first.
Answer take_imports(CommandContext& context);

// Records the bottom lane for a pet (the only lane here; "top" is taken as
// "bottom"), moves its windows there and announces both changes.
Answer set_pet_lane(CommandContext& context);

// Shows the manager window and brings it to the front.
Answer manager_ready(CommandContext& context);

// Opens a web or email link from a note with the system's handler.
Answer open_link(CommandContext& context);
// Whether open_link accepts `url`: http, https or mailto (any letter case)
// and no white space or control character anywhere.
bool is_openable_link(std::string_view url);

}  // namespace commands::manager
