// The game view: the one picture of the Quest game that the manager page
// draws, with every derived price, rate and flag of the moment. Built
// afresh for each answer and event, never stored.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/earners.h"
#include "json/json.h"
#include "state/app_state.h"
#include "state/game.h"

namespace game {

struct HeroView {
    std::uint32_t level = 1;
    std::uint32_t tier = 0;
    std::uint32_t cap = 20;
    std::array<std::uint32_t, 4> train{};
    std::optional<std::string> hat;
    state::Gear gear;
    std::array<std::uint8_t, 4> perks{};
    std::optional<std::string> fx;
    double care_buff = 0;
    std::uint32_t hearts = 0;
    bool happy = false;
    double level_cost = 0;
    double cost10 = 0;
    std::uint32_t max_levels = 0;
    double max_cost = 0;
    std::optional<double> evolve_cost;
    std::array<double, 4> train_costs{};
};

struct AccountView {
    std::uint32_t level = 1;
    std::uint32_t xp = 0;
    std::uint32_t into = 0;
    std::uint32_t next = 25;
    double bonus = 0;
};

struct BagEntry {
    state::Item item;
    double sell = 0;
};

struct ShopView {
    std::vector<std::optional<state::ShopOffer>> offers;
    std::uint64_t refresh_at = 0;
    std::optional<double> reroll_cost;
};

struct BountyView {
    state::Bounty bounty;
    double gold = 0;
    bool done = false;
};

struct GameView {
    double gold = 0;
    double income = 0;
    std::vector<std::string> earners;
    double idle_rate = 0;
    double idle_next = 0;
    std::vector<std::pair<std::string, HeroView>> heroes;  // library order
    std::uint32_t cleared = 0;
    std::uint32_t record = 0;
    std::uint32_t stars = 0;
    std::uint32_t rebirths = 0;
    std::uint32_t star_gain = 0;
    std::uint32_t next_star_at = 60;
    std::vector<std::string> hats;
    std::vector<std::string> party;
    std::optional<std::string> reserve;
    std::uint32_t won = 0;
    std::uint32_t lost = 0;
    bool lucky = false;
    state::Away away;
    std::uint32_t rev = 0;
    AccountView account;
    std::vector<BagEntry> bag;
    std::uint32_t bag_cap = 20;
    std::optional<ShopView> shop;
    std::map<std::string, std::uint32_t, std::less<>> book;
    double book_bonus = 0;
    std::vector<BountyView> bounties;
};

// What the view is built from besides the game itself.
struct ViewInputs {
    std::vector<std::string> library_keys;  // library order
    state::NeedsMap needs;                  // empty while care is off
    std::vector<DesktopPet> desktop;
};

// The view of one moment of the game (the caller holds the game lock).
GameView make_game_view(const state::GameState& game, std::uint32_t rev, const ViewInputs& inputs);

// Takes the library, settings, care, instances and game locks one at a
// time, in that order; the caller holds none of them.
GameView build_game_view(state::AppState& app);

// The compact JSON of the view, as the page reads it.
json::Value game_view_value(const GameView& view);
std::string game_view_json(const GameView& view);

// Single values of the view, shared with the game's commands.
bool lucky_replay(std::uint64_t replays);
double sell_price(const state::Item& item, std::uint32_t cleared, std::uint32_t stars);
double reroll_cost(std::uint32_t cleared, std::uint32_t stars, std::uint32_t rerolls);
double bounty_gold(const state::Bounty& bounty, std::uint32_t cleared, std::uint32_t stars);
bool bounty_done(const state::Bounty& bounty, std::uint32_t cleared);
double evolve_price(std::uint32_t tier);
double train_price(std::uint32_t trained);

}  // namespace game
