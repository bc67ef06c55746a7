// Feeding and playing with a pet from outside the card.
#pragma once

#include <cstdint>
#include <string>

#include "shell/shell.h"

namespace care {

// Feeds the pet of instance `instance_id` (key `pet_key`) with the food
// (0 snack, 1 meal, 2 treat) or plays with it (255). Refusals and reactions
// are shown by the pet.
void care_feed_or_play(shell::Shell& shell, const std::string& instance_id, const std::string& pet_key,
                       std::uint8_t food);

}  // namespace care
