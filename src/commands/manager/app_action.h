// The manager's app actions (status bar, keyboard shortcuts).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/command.h"

namespace commands::manager {

// The menu action id of an app_action word: "hide", "quit", "pause" and
// "dismiss-all" become "app:" + word; "dnd-1h", "dnd-off" and
// "dnd-tomorrow" become "dnd:" + the rest. None for any other word.
std::optional<std::string> app_action_id(std::string_view word);

// Runs the word's action; fails with "unknown action" for other words.
Answer app_action(CommandContext& context);

}  // namespace commands::manager
