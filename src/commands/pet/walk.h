// The pet page's walk commands that the back end does not drive.
#pragma once

#include "commands/command.h"

namespace commands::pet {

// Pets move themselves in their pages; the back end never walks them.
Answer pet_walk(CommandContext& context);

}  // namespace commands::pet
