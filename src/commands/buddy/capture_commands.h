// The quick-capture bar's own commands.
#pragma once

#include "commands/command.h"

namespace commands::buddy {

// {theme, water, locale}: what the capture page needs to read a typed line
// and show amounts.
Answer capture_init(CommandContext& context);

// Hides the capture window (when there is one); answers null.
Answer capture_hide(CommandContext& context);

}  // namespace commands::buddy
