// Care actions: feeding, playing, sleeping, waking and petting, as changes
// of the care book that are then published through save_care_book.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/json.h"
#include "protocol/pet_message.h"
#include "shell/shell.h"
#include "state/care.h"

namespace care {

using protocol::Food;

// The refusal sentences.
inline constexpr std::string_view kNotHungry = "Not hungry right now.";
inline constexpr std::string_view kTooTired = "Too tired to play.";
inline constexpr std::string_view kAsleep = "Shh\u2026 it's asleep.";

// The action of a care button on the card or in the care panel.
struct CardAction {
    enum class Type : std::uint8_t { Feed, Play, Sleep, Wake, Wave, Jump, Stay, Home, Open };
    Type type = Type::Play;
    Food food = Food::Snack;  // Feed only
    bool operator==(const CardAction&) const = default;
};

// {"type": "feed", "food": "snack"} and the like. A `food` may also be an
// object with the food's name as its single key.
base::Result<CardAction> read_card_action(const json::Value& value);

// --- the rules on one record (pure) --------------------------------------------

// Feeds `needs` unless refused (asleep, or food 95 or more); true when fed.
bool feed_needs(state::Needs& needs, Food food);
// Plays unless refused (asleep, or energy below 15); true when played.
bool play_needs(state::Needs& needs);
// Wakes the pet: a sleeping pet with energy below 50 loses 5 fun (not below
// 0); the flag is cleared in any case.
void wake_needs(state::Needs& needs);
// Petting: fun +6, bond +1, clamped; a sleeping pet stays asleep.
void pet_needs(state::Needs& needs);

// --- actions on the application -------------------------------------------------

// Feeds (`food` given) or plays with (`food` none) the pet of instance
// `instance_id`, key `pet_key`. Nothing on success; the refusal sentence
// otherwise. The pet's window plays the reaction.
std::optional<std::string> care_feed_or_play(shell::Shell& shell, const std::string& instance_id,
                                             const std::string& pet_key, std::optional<Food> food);

// The menu's form: food 0 snack, 1 meal, 2 treat, anything else plays.
void care_feed_or_play(shell::Shell& shell, const std::string& instance_id, const std::string& pet_key,
                       std::uint8_t food);

// Sends the pet window of `instance_id` its `care` reaction.
void care_reaction(shell::Shell& shell, std::string_view instance_id, const protocol::CareEvent& event);

// The card's Nap and Wake; nothing while care is off.
void care_sleep(shell::Shell& shell, const std::string& pet_key);
void care_wake(shell::Shell& shell, const std::string& pet_key);

// The pet page's petting ("petted") and waking ("wake") of the pet key;
// nothing while care is off.
enum class PetCareAction : std::uint8_t { Petted, Wake };
void pet_care(shell::Shell& shell, const std::string& pet_key, PetCareAction action);

}  // namespace care
