/*
 * Checks and books one small move of the player on the game state. run_game_action brings the shop
 * and the bounties up to date, apply hands the action to the rule for its type, and that rule
 * either fails with a sentence or changes gold, bag, heroes, shop or bounties and reports what
 * moved. The rules share the bag, whose capacity follows from the experience. A rule that fails
 * has changed nothing itself, so its checks must stay ahead of its first write.
 */
#include "game/act_rules.h"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "base/saturating.h"
#include "game/heroes.h"
#include "game/milestones.h"
#include "game/random.h"
#include "game/upkeep.h"
#include "game/view.h"

namespace game {

namespace {

using state::GameState;
using state::GearSlot;
using state::Item;
using state::Rarity;

// Evolution tier that opens each perk row: row 2 needs tier 4. The length also bounds the row
// numbers that pick_perk accepts.
constexpr std::array<std::uint32_t, 4> kPerkTiers = {1, 2, 4, 6};

// Linear search by item id. The position holds only until the bag next changes, because
// take_bag_item shifts the later entries.
std::optional<std::size_t> bag_position(const GameState& game, std::uint32_t id) {
    for (std::size_t i = 0; i < game.bag.size(); ++i)
        if (game.bag[i].id == id) return i;
    return std::nullopt;
}

// The >= makes a bag that is already above its capacity count as full too.
bool bag_full(const GameState& game) { return game.bag.size() >= bag_capacity(game.xp); }

state::Hero& hero_of(GameState& game, const std::string& key) { return hero_for_change(game, key); }

// --- gear and the bag ---------------------------------------------------------------

base::Result<ActOutcome> equip_item(GameState& game, const act::EquipItem& a) {
    auto at = bag_position(game, a.item);
    if (!at) return base::fail("That item isn't in the bag.");
    // The item leaves the bag before the worn one enters, so a swap keeps the bag's length and
    // filling an empty slot shrinks it by one. That is why no bag_full test is needed here. The
    // replaced item lands at the end of the bag.
    Item item = take_bag_item(game.bag, *at);
    state::Hero& hero = hero_of(game, a.key);
    std::optional<Item>& slot = hero.gear[item.slot];
    if (slot) game.bag.push_back(*slot);
    slot = item;
    return ActOutcome{0, item, 0};
}

base::Result<ActOutcome> unequip(GameState& game, const act::Unequip& a) {
    if (bag_full(game)) return base::fail("The bag is full: sell something first.");
    // A plain find, so a key without a hero entry is refused here and never reaches
    // hero_for_change.
    auto it = game.heroes.find(a.key);
    if (it == game.heroes.end()) return base::fail("Nothing is worn there.");
    std::optional<Item>& slot = it->second.gear[a.slot];
    if (!slot) return base::fail("Nothing is worn there.");
    Item item = *slot;
    slot.reset();
    game.bag.push_back(item);
    return ActOutcome{0, item, 0};
}

// Sells those listed items that are in the bag and unlocked, and skips the rest. An id listed
// twice is sold once, since the first pass has removed it: {7, 7, 9} with 9 locked sells only item
// 7. Gold is added after the loop, and the call fails only when nothing was sold.
base::Result<ActOutcome> sell(GameState& game, const act::Sell& a) {
    double total = 0;
    std::size_t sold = 0;
    for (std::uint32_t id : a.items) {
        auto it = std::find_if(game.bag.begin(), game.bag.end(),
                               [&](const Item& item) { return item.id == id && !item.locked; });
        if (it == game.bag.end()) continue;
        total += sell_price(*it, game.cleared, game.stars);
        take_bag_item(game.bag, static_cast<std::size_t>(it - game.bag.begin()));
        ++sold;
    }
    if (sold == 0) return base::fail("Nothing to sell (locked items stay).");
    game.gold += total;
    return ActOutcome{total, std::nullopt, 0};
}

// Looks in the bag first and then through the gear of the heroes, so a worn item can be locked as
// well. The outcome carries a copy of the item with its new flag.
base::Result<ActOutcome> lock(GameState& game, const act::Lock& a) {
    if (auto at = bag_position(game, a.item)) {
        game.bag[*at].locked = a.locked;
        return ActOutcome{0, game.bag[*at], 0};
    }
    for (auto& [key, hero] : game.heroes) {
        for (std::optional<Item>& slot : hero.gear.slots) {
            if (slot && slot->id == a.item) {
                slot->locked = a.locked;
                return ActOutcome{0, *slot, 0};
            }
        }
    }
    return base::fail("No such item.");
}

// --- the shop --------------------------------------------------------------------

base::Result<ActOutcome> shop_buy(GameState& game, const act::ShopBuy& a) {
    if (count_unlocks(game.xp, "shop") == 0) return base::fail("The shop isn't open yet.");
    auto& stock = game.shop.stock;
    // The index test must come first, because the second test reads the entry. A bought offer
    // leaves an empty entry behind, so the other offers keep their indexes.
    if (a.index >= stock.size() || !stock[a.index]) return base::fail("That's sold out.");
    const state::ShopOffer& offer = *stock[a.index];
    if (offer.price > game.gold) return base::fail("Not enough gold.");
    if (bag_full(game)) return base::fail("The bag is full: sell something first.");
    // Price and item are copied out because offer refers into the stock entry that reset empties
    // below.
    double price = offer.price;
    Item item = offer.item;
    game.gold -= price;
    game.bag.push_back(item);
    stock[a.index].reset();
    return ActOutcome{-price, item, 0};
}

base::Result<ActOutcome> shop_reroll(GameState& game) {
    if (count_unlocks(game.xp, "reroll") == 0) return base::fail("Restocking early isn't open yet.");
    // The cost is worked out from the rerolls made before this one; the count goes up after the
    // restock.
    double cost = reroll_cost(game.cleared, game.stars, game.shop.rerolls);
    if (cost > game.gold) return base::fail("Not enough gold.");
    game.gold -= cost;
    restock_shop(game);
    game.shop.rerolls += 1;
    return ActOutcome{-cost, std::nullopt, 0};
}

// --- perks, reserve, hit effects, bounties ---------------------------------------

base::Result<ActOutcome> pick_perk(GameState& game, const act::PickPerk& a) {
    if (a.row >= kPerkTiers.size()) return base::fail("No such row.");
    if (a.choice > 2) return base::fail("No such perk.");
    // Choice 0 skips the tier test, so a row can be set back to 0 at any evolution. Choice 1 in
    // row 1 at tier 1 fails, because kPerkTiers[1] is 2.
    if (a.choice != 0) {
        std::uint32_t tier = hero_or_default(game, a.key)->tier;
        if (tier < kPerkTiers[a.row]) return base::fail(fmt::format("That row opens at evolution {}.", kPerkTiers[a.row]));
    }
    hero_of(game, a.key).perks[a.row] = a.choice;
    return ActOutcome{};
}

base::Result<ActOutcome> set_reserve(GameState& game, const act::SetReserve& a) {
    // Clearing the reserve comes ahead of the unlock test, so it works at any account level.
    if (!a.key) {
        game.reserve.reset();
        return ActOutcome{};
    }
    if (count_unlocks(game.xp, "reserve") == 0)
        return base::fail(fmt::format("The reserve opens at account level {}.", unlock_level("reserve")));
    if (std::find(game.party.begin(), game.party.end(), *a.key) != game.party.end())
        return base::fail("That hero is already in the party.");
    game.reserve = *a.key;
    return ActOutcome{};
}

base::Result<ActOutcome> set_fx(GameState& game, const act::SetFx& a) {
    // No fx clears the effect without a test; a named one is looked up among the unlocks with
    // "fx:" in front.
    if (a.fx && count_unlocks(game.xp, "fx:" + *a.fx) == 0) return base::fail("That hit effect isn't open yet.");
    hero_of(game, a.key).fx = a.fx;
    return ActOutcome{};
}

base::Result<ActOutcome> claim_bounty(GameState& game, const act::ClaimBounty& a) {
    auto it = std::find_if(game.bounties.begin(), game.bounties.end(),
                           [&](const state::Bounty& b) { return b.id == a.id; });
    if (it == game.bounties.end()) return base::fail("No such bounty.");
    if (!bounty_done(*it, game.cleared)) return base::fail("That bounty isn't done yet.");
    if (it->item && bag_full(game)) return base::fail("Make room in the bag first: this one pays an item.");
    // A copy, because erase invalidates the iterator while the reward, experience and item are
    // still read afterwards.
    const state::Bounty bounty = *it;
    game.bounties.erase(it);
    double reward = bounty_gold(bounty, game.cleared, game.stars);
    game.gold += reward;
    game.xp = base::saturating_add(game.xp, bounty.xp);
    ActOutcome out{reward, std::nullopt, bounty.xp};
    if (bounty.item) {
        Item item = roll_item(game, game.cleared, ItemSource::Stock);
        // The bounty fixes the rarity, so the rolled effect has to be brought into line with it:
        // only a ring of at least Rare may carry one.
        item.rarity = *bounty.item;
        bool effect_kept = item.slot == GearSlot::Ring && *bounty.item >= Rarity::Rare;
        if (!effect_kept) {
            item.effect.reset();
        } else if (!item.effect) {
            // The mask keeps the two lowest bits, so the effect is 0 to 3: a draw of 14 gives 2.
            // This extra draw is made only when the roll brought no effect.
            item.effect = static_cast<state::ItemEffect>(next_game_random(game) & 3);
        }
        game.bag.push_back(item);
        out.item = item;
    }
    refill_bounties(game);
    return out;
}

base::Result<ActOutcome> apply(GameState& game, const GameAction& action) {
    return std::visit(
        [&](const auto& a) -> base::Result<ActOutcome> {
            using T = std::decay_t<decltype(a)>;
            // An action type added without its own branch falls into the last else and fails to
            // compile there, because claim_bounty takes only ClaimBounty.
            if constexpr (std::is_same_v<T, act::EquipItem>) return equip_item(game, a);
            else if constexpr (std::is_same_v<T, act::Unequip>) return unequip(game, a);
            else if constexpr (std::is_same_v<T, act::Sell>) return sell(game, a);
            else if constexpr (std::is_same_v<T, act::Lock>) return lock(game, a);
            else if constexpr (std::is_same_v<T, act::ShopBuy>) return shop_buy(game, a);
            else if constexpr (std::is_same_v<T, act::ShopReroll>) return shop_reroll(game);
            else if constexpr (std::is_same_v<T, act::PickPerk>) return pick_perk(game, a);
            else if constexpr (std::is_same_v<T, act::SetReserve>) return set_reserve(game, a);
            else if constexpr (std::is_same_v<T, act::SetFx>) return set_fx(game, a);
            else return claim_bounty(game, a);
        },
        action);
}

}  // namespace

state::Item take_bag_item(std::vector<state::Item>& bag, std::size_t position) {
    // Moved out before erase, which overwrites or destroys the entry.
    state::Item item = std::move(bag[position]);
    bag.erase(bag.begin() + static_cast<std::ptrdiff_t>(position));
    return item;
}

// The pointer refers into the action, so it is valid only as long as the action lives and stays
// unchanged.
const std::string* hero_key_of(const GameAction& action) {
    if (auto* a = std::get_if<act::EquipItem>(&action)) return &a->key;
    if (auto* a = std::get_if<act::Unequip>(&action)) return &a->key;
    if (auto* a = std::get_if<act::PickPerk>(&action)) return &a->key;
    if (auto* a = std::get_if<act::SetFx>(&action)) return &a->key;
    if (auto* a = std::get_if<act::SetReserve>(&action)) return a->key ? &*a->key : nullptr;
    return nullptr;
}

base::Result<ActBooking> run_game_action(GameState& game, const GameAction& action, std::uint64_t now) {
    // The action must see the current stock and bounties, since it names them by index or id.
    // These two changes stay even when the action is then refused.
    restock_shop_if_due(game, now);
    refill_bounties(game);
    ActBooking booking;
    booking.xp_before = game.xp;
    booking.outcome = TRY(apply(game, action));
    booking.xp_after = game.xp;
    // Unlocks depend on the experience, so a higher level can change what the shop and the
    // bounties offer; without a rise the first pass is enough.
    if (account_level(booking.xp_after).level > account_level(booking.xp_before).level) {
        restock_shop_if_due(game, now);
        refill_bounties(game);
    }
    return booking;
}

}  // namespace game
