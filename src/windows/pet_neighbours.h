// What pet windows and the pet page's commands ask of the Quest
// game. Each body here is the least these callers need, kept in one place as
// a seam: the game area replaces the bodies with its own rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"
#include "state/app_state.h"
#include "windows/card.h"

namespace windows {

// Seam (game): the hat of the pet's hero while the `quest` setting is on,
// else none. A pet without a hero counts as a new hero, who wears no hat.
std::optional<std::string> hero_hat_of(state::AppState& app, std::string_view pet_key);

// Tells every window of the pet which hat to show (`hero_hat_of`). Takes the
// settings, game and instances locks one after the other; the caller holds
// none of them.
void push_hat_to_pet_windows(state::AppState& app, std::string_view pet_key);

}  // namespace windows
