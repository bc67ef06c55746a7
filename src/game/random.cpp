/*
 * Draws numbers from the game's saved random stream and builds items, shop offers and whole stocks
 * from them. Each draw of the stream goes through next_game_random, which advances the counter in
 * the game state, so the same state gives the same results. Adding, removing or reordering a draw
 * therefore shifts whatever is rolled after it. random_u64 stands apart and takes its value from
 * the system.
 */
#include "game/random.h"

#include <algorithm>
#include <cmath>

#include <sodium.h>

#include "game/milestones.h"

namespace game {

std::uint64_t random_u64() {
    // A static initialiser runs once, even when several threads arrive together.
    static const bool ready = sodium_init() >= 0;  // the source works either way
    (void)ready;
    std::uint64_t value = 0;
    randombytes_buf(&value, sizeof value);
    return value;
}

namespace {

// Rows are indexed by ItemSource and columns become the Rarity value, so both orders must match
// their enums. Each row adds up to 1000, so a weight of 4 is a chance of 0.4 percent.
constexpr double kRarityWeights[4][5] = {
    {600, 270, 100, 26, 4},   // a normal stage's drop
    {0, 500, 350, 125, 25},   // a boss stage's drop
    {300, 400, 220, 65, 15},  // a treasure mimic's drop
    {500, 330, 150, 18, 2},   // the shop, and a bounty's item
};
// The index becomes the GearSlot value. The weights add up to 100 and read as percentages.
constexpr double kSlotWeights[] = {20, 12, 14, 12, 10, 10, 10, 12};

}  // namespace

std::uint64_t splitmix64(std::uint64_t x) {
    std::uint64_t z = x + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t next_game_random(state::GameState& game) {
    ++game.rolls;
    // The salt enters between two mixing steps, so games with different salts get different
    // numbers at the same count.
    return splitmix64(splitmix64(game.rolls) ^ game.salt);
}

// Dropping 11 bits leaves 53, which a double holds exactly, so the result cannot round up to 1.
double unit_interval(std::uint64_t r) { return static_cast<double>(r >> 11) * 0x1.0p-53; }

std::size_t pick_weighted(state::GameState& game, std::span<const double> weights) {
    double total = 0;
    for (double w : weights) total += w;
    // With the slot weights and t = 25, the first weight 20 is taken off, leaving 5, and 12
    // exceeds 5, so index 1 is chosen.
    double t = total * unit_interval(next_game_random(game));
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] > t) return i;
        t -= weights[i];
    }
    // Rounding in the subtractions can carry t past the last weight; the last positive one is then
    // taken, never a locked one.
    for (std::size_t i = weights.size(); i-- > 0;)
        if (weights[i] > 0) return i;
    return 0;
}

double reward_base(std::uint32_t stars, double stage) {
    return (1 + kStarBonus * stars) * (kIdleBase * std::pow(kRewardGrowth, stage));
}

state::Item roll_item(state::GameState& game, std::uint32_t ilvl, ItemSource source) {
    // A local copy, because the stock rules below zero some entries. pick_weighted sums what
    // remains, so the other rarities share the freed chance.
    double weights[5];
    std::copy(std::begin(kRarityWeights[static_cast<int>(source)]), std::end(kRarityWeights[static_cast<int>(source)]),
              weights);
    if (source == ItemSource::Stock) {
        if (count_unlocks(game.xp, "stock:epic") == 0) weights[3] = 0;
        if (count_unlocks(game.xp, "stock:legendary") == 0) weights[4] = 0;
    }
    state::Item item;
    item.rarity = static_cast<state::Rarity>(pick_weighted(game, weights));
    item.slot = static_cast<state::GearSlot>(pick_weighted(game, kSlotWeights));
    item.base = static_cast<std::uint8_t>(next_game_random(game) & 0xff);
    item.quality = static_cast<std::uint8_t>(next_game_random(game) % 101);
    // Only rings from Rare upwards make this extra draw, so items do not all use the same number
    // of draws.
    if (item.slot == state::GearSlot::Ring && item.rarity >= state::Rarity::Rare)
        item.effect = static_cast<state::ItemEffect>(next_game_random(game) & 3);
    // Raised before use, so each item gets an id above the stored counter.
    ++game.next_item;
    item.id = game.next_item;
    item.ilvl = ilvl;
    return item;
}

double shop_price(const state::Item& item, std::uint32_t stars) {
    // At item level 0 without stars the five rarities cost 720, 1584, 3600, 8640 and 21600.
    return ((stars * kStarBonus + 1) * (std::pow(kRewardGrowth, item.ilvl) * kIdleBase)) *
           (kRarityPrice[static_cast<std::size_t>(item.rarity)] * kItemPrice);
}

state::ShopOffer roll_shop_offer(state::GameState& game) {
    state::ShopOffer offer;
    offer.item = roll_item(game, game.cleared, ItemSource::Stock);
    offer.price = shop_price(offer.item, game.stars);
    return offer;
}

std::uint32_t shop_size(const state::GameState& game) { return kShopSlots + count_unlocks(game.xp, "shop-slot"); }

void restock_shop(state::GameState& game) {
    const std::uint32_t n = shop_size(game);
    std::vector<std::optional<state::ShopOffer>> stock;
    stock.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) stock.emplace_back(roll_shop_offer(game));
    // Replaced only once every offer is rolled.
    game.shop.stock = std::move(stock);
}

std::vector<std::string> bounty_kinds(const state::GameState& game) {
    std::vector<std::string> out;
    for (const std::string& kind : game.recent_kinds) {
        if (kind == "mimic" || kind == "dragon") continue;
        const bool named = std::any_of(game.bounties.begin(), game.bounties.end(), [&](const state::Bounty& b) {
            // Null for other kinds of task, so only kill bounties block a name. The result may be
            // empty.
            const auto* kills = std::get_if<state::TaskKills>(&b.task);
            return kills && kills->kind == kind;
        });
        if (!named) out.push_back(kind);
    }
    return out;
}

}  // namespace game
