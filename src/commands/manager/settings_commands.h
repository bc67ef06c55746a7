// Replacing the settings from the manager, and making a change of settings
// take effect in the running program.
#pragma once

#include <any>
#include <string_view>

#include "commands/command.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace commands::manager {

// Reads the `settings` argument of update_settings (a whole record; missing
// keys take their defaults).
base::Result<std::any> decode_settings(const json::Value& value);

// Brings the record into the stored ranges, puts it in place of the live one,
// applies the difference, then saves it and announces it with
// settings-changed. Answers null.
Answer update_settings(CommandContext& context);

// Makes `next` take effect; with no `previous` (start-up) everything is
// applied once. Failures inside are logged or ignored, never reported.
void apply_settings(shell::Shell& shell, state::AppState& state, const settings::Settings* previous,
                    const settings::Settings& next);

// The windows the capture-protection setting covers: the pet windows (labels
// starting "pet-") and the card window ("card").
bool is_pet_or_card_label(std::string_view label);

}  // namespace commands::manager
