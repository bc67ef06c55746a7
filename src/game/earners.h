// Idle gold: the pets out on the desktop earn for the game, and how well
// they are cared for decides how much.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "state/care.h"

namespace game {

struct DesktopPet {
    std::string pet_key;
    std::optional<state::Needs> needs;  // none: care off, or never cared for
};

struct Earner {
    std::string pet_key;
    double rate = 0;  // gold per minute
    bool operator==(const Earner&) const = default;
};

inline constexpr double kEarnerWeights[] = {1.5, 1.0, 0.5};
inline constexpr std::uint32_t kIdleStep = 5;

// A copy of the care book's needs; empty while care is switched off.
// Takes the settings lock, then the care lock, one at a time.
state::NeedsMap snapshot_care_needs(state::AppState& app);

// One entry per pet window, sorted by pet key (bytewise, stable).
std::vector<DesktopPet> list_desktop_pets_with_needs(state::AppState& app, const state::NeedsMap& needs);

// The care mood's multiplier of idle gold.
double mood_multiplier(const std::optional<state::Needs>& needs);

// The idle gold per minute of one earner at weight 1 and mood 1:
// the reward base of the first stage of the current block of five.
double idle_rate(std::uint32_t cleared, std::uint32_t stars);

// The three best earners, best first; a pet with two windows counts once.
std::vector<Earner> rank_earners(const std::vector<DesktopPet>& pets, std::uint32_t cleared, std::uint32_t stars);

}  // namespace game
