// The pet page's right click: the pet's own menu beside it.
#pragma once

#include "commands/command.h"

namespace commands::pet {

// Shows the calling pet window's menu at the cursor; null, or the window's
// label as the error when it is no pet window.
Answer pet_context_menu(CommandContext& context);

}  // namespace commands::pet
