// The manager's buddy commands that read the book: the view and the stats.
#pragma once

#include "commands/command.h"

namespace commands::buddy {

// The buddy view now, with the missed deliveries attached.
Answer buddy_view(CommandContext& context);

// The history followed by today's record so far.
Answer buddy_stats(CommandContext& context);

}  // namespace commands::buddy
