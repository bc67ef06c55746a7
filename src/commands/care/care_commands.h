// Care commands: the manager's care_action and the pet page's petting,
// hovering and nudging.
#pragma once

#include <any>

#include "base/result.h"
#include "commands/command.h"
#include "json/json.h"

namespace commands::care {

// Record decoders: a care::CardAction, a care::PetCareAction.
base::Result<std::any> decode_card_action(const json::Value& value);
base::Result<std::any> decode_pet_care_action(const json::Value& value);

// care_action {key, action}: feed, play, sleep or wake the pet; null, a
// refusal sentence, or an error.
Answer care_action(CommandContext& context);
// pet_care {action}: petting or waking the calling window's pet.
Answer pet_care(CommandContext& context);
// pet_hover {on}: shows or takes down the hover card at the calling pet.
Answer pet_hover(CommandContext& context);
// pet_nudge: asks the buddy thread to show what is waiting at this pet.
Answer pet_nudge(CommandContext& context);

}  // namespace commands::care
