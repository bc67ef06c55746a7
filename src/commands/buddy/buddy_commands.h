// The buddy commands: the view and the stats that read the book, and the
// action that changes it.
#pragma once

#include "commands/command.h"

namespace commands::buddy {

// The buddy view now, with the missed deliveries attached.
Answer buddy_view(CommandContext& context);

// The history followed by today's record so far.
Answer buddy_stats(CommandContext& context);

// Reads the argument `action` into a buddy::BuddyAction.
base::Result<std::any> decode_buddy_action(const json::Value& value);

// Runs one buddy action; answers the new view or the rule's sentence.
Answer buddy_action(CommandContext& context);

}  // namespace commands::buddy
