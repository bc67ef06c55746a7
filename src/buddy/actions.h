// Buddy actions from the menus: a drink, the focus round, a timer.
#pragma once

#include "base/result.h"
#include "json/json.h"
#include "shell/shell.h"

namespace buddy {

// Validates and applies one buddy action (the tagged record of
// buddy_action: {"type": "drink", "ml": 250}, {"type": "focusStart"},
// {"type": "timerStart", "secs": 90, "label": ""}, ...), saves the book
// and tells the pages, the pets and the tray. The error is the sentence.
base::Status apply_buddy_action(shell::Shell& shell, const json::Value& action);

}  // namespace buddy
