// What pet windows and the pet page's commands ask of care and of the Quest
// game. Each body here is the least these callers need, kept in one place as
// a seam: the care and game areas replace the bodies with their own rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"
#include "state/app_state.h"

namespace windows {

// Seam (care): a pet's needs, or none while the `care` setting is off. A pet
// with no entry in the care book gets the default needs entered for it.
std::optional<state::Needs> care_needs_of(state::AppState& app, std::string_view pet_key);

// Seam (game): the hat of the pet's hero while the `quest` setting is on,
// else none. A pet without a hero counts as a new hero, who wears no hat.
std::optional<std::string> hero_hat_of(state::AppState& app, std::string_view pet_key);

// Seam (care): hides the card: forgets its owner (telling that pet its
// attention is off) and queues hiding the window "card".
void hide_card(shell::Shell& shell, state::AppState& app);

// True while the card has an owner and shows a delivery. Takes the card
// lock only for the test.
bool card_shows_delivery(state::AppState& app);

}  // namespace windows
