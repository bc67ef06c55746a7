/*
 * Computes prices and rewards from plain numbers, without touching the game state. The stage
 * formulas scale one base by stars and stage; the hero formulas grow by 1.135 per level.
 */
#include "game/prices.h"

#include <cmath>

#include "game/random.h"

namespace game {

double stage_base(std::uint32_t stars, std::uint32_t stage) {
    return (1 + 0.1 * stars) * (std::pow(1.07, static_cast<double>(stage)) * 36);
}

double offer_price(std::uint32_t stars, std::uint32_t ilvl, double rarity_factor) {
    return ((stars * 0.1 + 1) * (std::pow(1.07, static_cast<double>(ilvl)) * 36)) * (rarity_factor * 20);
}

double sale_price(std::uint32_t stars, std::uint32_t cleared, std::uint32_t ilvl, double rarity_factor) {
    // An item of level 20 sells as level 15 when 10 stages are cleared. If the addition wraps, the
    // item's own level is used.
    std::uint32_t e = cleared + 5u < cleared ? ilvl : std::min(ilvl, cleared + 5u);
    return ((1 + 0.1 * stars) * (std::pow(1.07, static_cast<double>(e)) * 36)) * (rarity_factor * 20) * 0.25;
}

double reroll_cost(std::uint32_t stars, std::uint32_t cleared, std::uint32_t rerolls) {
    return std::pow(2.0, static_cast<double>(static_cast<std::int32_t>(rerolls))) *
           (((1 + 0.1 * stars) * (std::pow(1.07, static_cast<double>(static_cast<std::int32_t>(cleared))) * 36)) * 15);
}

double bounty_gold(std::uint32_t stars, std::uint32_t cleared, double factor) {
    // With 12 stages cleared the base is that of stage 11; zero is kept from wrapping.
    std::uint32_t s = cleared >= 1 ? cleared - 1 : 0;
    return ((1 + 0.1 * stars) * (std::pow(1.07, static_cast<double>(s)) * 36)) * factor;
}

// Depends on the count alone, so asking again gives the same answer and draws nothing from the
// game's stream.
bool is_lucky(std::uint64_t replays) { return splitmix64(replays) % 12 == 0; }

double levels_price(std::uint32_t level, std::uint32_t count) {
    // First level's price times the geometric sum; a count of 0 costs 0.
    double a = std::pow(1.135, static_cast<double>(level) - 1) * 300;
    double b = std::pow(1.135, static_cast<double>(count)) - 1;
    return a * b / 0.135;
}

// Each training step raises the price by four levels' growth, starting at 900.
double train_price(std::uint32_t trained) { return std::pow(1.135, 4.0 * trained) * 300 * 3; }

// Three times the price of a level at the tier's cap: tier 0 uses level 20, exponent 19.
double evolve_price(std::uint32_t tier) { return std::pow(1.135, 20.0 * tier + 19) * 300 * 3; }

}  // namespace game
