// The Quest game's parts of the application state. The game owns the
// record's content and rules; until it models every member, `GameState`
// keeps the members it does not name in `rest` so that nothing in game.json
// is lost.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/json.h"

namespace state {

struct GameState {
    std::uint32_t version = 3;
    double gold = 1000;
    json::Value rest = json::Value::object();  // every other member, in file order
    bool operator==(const GameState&) const = default;
};

// The game lock guards the state and its memory-only revision counter.
struct Game {
    GameState state;
    std::uint32_t rev = 0;
};

// A treasure waiting on one pet window.
struct TreasureOffer {
    double amount = 0;
    std::chrono::steady_clock::time_point offered_at{};
};
using TreasureOffers = std::map<std::string, TreasureOffer, std::less<>>;  // by window label

base::Result<GameState> read_game_state(std::string_view text);
std::string game_state_pretty(const GameState& game);

}  // namespace state
