/*
 * Computes the figures the manager page shows and turns them into JSON. build_game_view gathers
 * the library keys, needs and desktop pets first, then has make_game_view fill a GameView from
 * them and the game state while the game lock is held. game_view_value works on the finished view
 * alone, so it needs no lock. The price functions depend only on their arguments: a command that
 * calls them with the same state gets the figure the page shows.
 */
#include "game/view.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "game/heroes.h"
#include "game/levels.h"
#include "game/milestones.h"
#include "game/random.h"
#include "game/upkeep.h"
#include "json/fields.h"
#include "library/pet_library.h"

namespace game {

namespace {

constexpr double kEvolveCost = 3;
constexpr double kTrainCost = 3;
constexpr std::uint32_t kTrainLevels = 4;
constexpr std::uint32_t kRebirthAt = 60;
constexpr std::uint32_t kStarOffset = 45;
constexpr std::uint32_t kStarEvery = 5;
constexpr double kAccountBonus = 0.0025;
constexpr double kSellRatio = 0.25;
constexpr double kRerollCost = 15;
constexpr double kRerollGrowth = 2;
constexpr std::uint32_t kBookRanks[] = {10, 100, 1000};
constexpr std::size_t kBookRankedKinds = 33;
constexpr double kBookBonus = 0.001;
constexpr double kCareHeart = 0.01;
constexpr double kCareHappy = 0.03;
constexpr std::uint64_t kLuckyEvery = 12;

// needs is null for a pet without a care entry; hearts, happy and care_buff then keep their zero
// defaults.
HeroView hero_view(const state::Hero& hero, double gold, const state::Needs* needs) {
    HeroView v;
    v.level = hero.level;
    v.tier = hero.tier;
    v.cap = level_cap(hero.tier);
    v.train = hero.train;
    v.hat = hero.hat;
    v.gear = hero.gear;
    v.perks = hero.perks;
    v.fx = hero.fx;
    const std::uint32_t left = levels_left(hero.level, hero.tier);
    v.level_cost = level_price(hero.level);
    // gold is the whole purse, so each hero's maximum assumes that nothing is spent on the others.
    v.max_levels = affordable_levels(hero.level, gold, left);
    v.max_cost = v.max_levels == 0 ? 0.0 : levels_cost(hero.level, v.max_levels);
    // The next ten levels, or the levels left when fewer: nothing at the cap.
    const std::uint32_t n = std::min<std::uint32_t>(left, 10);
    // Closed form of a geometric sum: n prices that start at p and grow by g add up to p * (g^n -
    // 1) / (g - 1). Were g 2, p 5 and n 3, that is 5 + 10 + 20 = 35. With n at 0 the factor, and
    // so the cost, is 0.
    const double factor = std::pow(kLevelGrowth, static_cast<double>(n)) - 1;
    v.cost10 = factor * v.level_cost / (kLevelGrowth - 1);
    // Below the cap the price stays empty and reaches the page as null.
    if (hero.level >= v.cap) v.evolve_cost = evolve_price(hero.tier);
    for (std::size_t i = 0; i < 4; ++i) v.train_costs[i] = train_price(hero.train[i]);
    if (needs) {
        // One heart for each full 30 of bond, five at most: 95 gives 3, and 150 or more gives 5.
        // The limits are applied to the double, since converting a negative or too large one to an
        // unsigned integer is undefined.
        const double q = std::floor(needs->bond / 30);
        v.hearts = q <= 0 ? 0 : static_cast<std::uint32_t>(std::min(q, 5.0));
        v.happy = !needs->asleep && needs->fun > 70 && needs->food > 50 && needs->energy > 50;
        const double buff = kCareHeart * v.hearts + (v.happy ? kCareHappy : 0.0);
        // Rounded to hundredths to drop the binary noise of the sum: four hearts and a happy pet
        // give 0.07.
        v.care_buff = std::round(buff * 100) / 100;
    }
    return v;
}

// A kind earns one rank each at 10, 100 and 1000 kills, and at most 33 kinds count, so the bonus
// tops out at 99 ranks, or 0.099. Kinds with 5, 120 and 1000 kills give 0 + 2 + 3 ranks, or 0.005.
double book_bonus(const std::map<std::string, std::uint32_t, std::less<>>& book) {
    std::vector<std::uint32_t> ranks;
    ranks.reserve(book.size());
    for (const auto& [kind, kills] : book) {
        std::uint32_t rank = 0;
        for (std::uint32_t t : kBookRanks)
            if (kills >= t) ++rank;
        ranks.push_back(rank);
    }
    // Highest first, so the limit below leaves out the lowest ranks and not the last names in the
    // map.
    std::sort(ranks.begin(), ranks.end(), std::greater<>());
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < ranks.size() && i < kBookRankedKinds; ++i) sum += ranks[i];
    return sum * kBookBonus;
}

json::Value hero_view_value(const HeroView& h) {
    json::Value o = json::Value::object();
    o["level"] = h.level;
    o["tier"] = h.tier;
    o["cap"] = h.cap;
    o["train"] = json::Value::array();
    for (auto t : h.train) o["train"].push_back(t);
    o["hat"] = json::optional_string(h.hat);
    o["gear"] = state::gear_value(h.gear);
    o["perks"] = json::Value::array();
    for (auto p : h.perks) o["perks"].push_back(static_cast<std::uint32_t>(p));
    o["fx"] = json::optional_string(h.fx);
    o["careBuff"] = h.care_buff;
    o["hearts"] = h.hearts;
    o["happy"] = h.happy;
    o["levelCost"] = h.level_cost;
    o["cost10"] = h.cost10;
    o["maxLevels"] = h.max_levels;
    o["maxCost"] = h.max_cost;
    o["evolveCost"] = h.evolve_cost ? json::Value(*h.evolve_cost) : json::Value(nullptr);
    o["trainCosts"] = json::Value::array();
    for (double c : h.train_costs) o["trainCosts"].push_back(c);
    return o;
}

}  // namespace

// Mixing the count before the modulo scatters the lucky replays, about one in twelve, instead of
// placing them at every twelfth. The same count gives the same answer, so asking again changes
// nothing.
bool lucky_replay(std::uint64_t replays) { return splitmix64(replays) % kLuckyEvery == 0; }

// An item's level counts only up to five stages past the cleared one: with 10 cleared, level 40
// sells as level 15. The 64-bit sum keeps cleared + 5 from wrapping.
double sell_price(const state::Item& item, std::uint32_t cleared, std::uint32_t stars) {
    const double stage = static_cast<double>(std::min<std::uint64_t>(item.ilvl, std::uint64_t(cleared) + 5));
    return reward_base(stars, stage) * (kRarityPrice[static_cast<std::size_t>(item.rarity)] * kItemPrice) * kSellRatio;
}

// Doubles with each reroll counted: 15, 30, then 60 times the reward base for 0, 1 and 2 rerolls.
double reroll_cost(std::uint32_t cleared, std::uint32_t stars, std::uint32_t rerolls) {
    return (reward_base(stars, cleared) * kRerollCost) * std::pow(kRerollGrowth, static_cast<double>(rerolls));
}

// Paid by the stage before the cleared one: 12 cleared uses 11. The max keeps the unsigned
// subtraction from wrapping, so 0 and 1 cleared both use 0.
double bounty_gold(const state::Bounty& bounty, std::uint32_t cleared, std::uint32_t stars) {
    return reward_base(stars, std::max<std::uint32_t>(cleared, 1) - 1) * bounty.gold;
}

// A reach task looks at the cleared stage and ignores the progress counter, so it can be done with
// progress still at 0.
bool bounty_done(const state::Bounty& bounty, std::uint32_t cleared) {
    if (const auto* reach = std::get_if<state::TaskReach>(&bounty.task)) return cleared >= reach->stage;
    return bounty.progress >= bounty.goal;
}

// The exponent is 19 at tier 0 and rises by kLevelsPerTier with each tier.
double evolve_price(std::uint32_t tier) {
    const double exponent = static_cast<double>(kLevelsPerTier) * tier + 19;
    return std::pow(kLevelGrowth, exponent) * kLevelBase * kEvolveCost;
}

// Each step already trained moves the price four levels up the curve: exponents 0, 4 and 8 for 0,
// 1 and 2 steps.
double train_price(std::uint32_t trained) {
    return std::pow(kLevelGrowth, static_cast<double>(kTrainLevels) * trained) * kLevelBase * kTrainCost;
}

GameView make_game_view(const state::GameState& g, std::uint32_t rev, const ViewInputs& inputs) {
    GameView v;
    v.gold = g.gold;
    for (const Earner& e : rank_earners(inputs.desktop, g.cleared, g.stars)) {
        v.income += e.rate;
        v.earners.push_back(e.pet_key);
    }
    // Driven by the library and not by the stored heroes: a pet without a hero is shown with the
    // default one, and a hero whose pet isn't in the library is left out.
    for (const std::string& key : inputs.library_keys) {
        const HeroRef hero = hero_or_default(g, key);
        auto needs = inputs.needs.find(key);
        v.heroes.emplace_back(key, hero_view(*hero, g.gold, needs == inputs.needs.end() ? nullptr : &needs->second));
    }
    v.cleared = g.cleared;
    v.record = g.record;
    v.stars = g.stars;
    v.rebirths = g.rebirths;
    // At 60 cleared the gain is (60 - 45) / 5 = 3 and the next star comes at 50 + 15 = 65; 64
    // still gives 3, and 65 gives 4 and 70. Below 60 the defaults stand, gain 0 and next star at
    // 60, and the check also keeps the unsigned subtraction from wrapping.
    if (g.cleared >= kRebirthAt) {
        v.star_gain = (g.cleared - kStarOffset) / kStarEvery;
        v.next_star_at = 50 + kStarEvery * v.star_gain;
    }
    v.hats = g.hats;
    v.party = g.party;
    v.reserve = g.reserve;
    v.won = g.won;
    v.lost = g.lost;
    v.lucky = lucky_replay(g.replays);
    v.away = g.away;
    v.rev = rev;
    const AccountLevel account = account_level(g.xp);
    // Filled in AccountView's field order, so the two must change together. Level 1 has no bonus;
    // level 5 has 4 * 0.0025 = 0.01.
    v.account = {account.level, g.xp, account.into, account.next, (account.level - 1) * kAccountBonus};
    for (const state::Item& item : g.bag) v.bag.push_back({item, sell_price(item, g.cleared, g.stars)});
    v.bag_cap = bag_capacity(g.xp);
    // Rerolls have an unlock of their own, so an open shop can still lack a reroll price.
    if (count_unlocks(g.xp, "shop") > 0) {
        ShopView shop;
        shop.offers = g.shop.stock;
        shop.refresh_at = g.shop.refreshed_at + kShopSecs;
        if (count_unlocks(g.xp, "reroll") > 0) shop.reroll_cost = reroll_cost(g.cleared, g.stars, g.shop.rerolls);
        v.shop = std::move(shop);
    }
    v.book = g.book;
    v.book_bonus = book_bonus(g.book);
    for (const state::Bounty& b : g.bounties) v.bounties.push_back({b, bounty_gold(b, g.cleared, g.stars), bounty_done(b, g.cleared)});
    v.idle_rate = idle_rate(g.cleared, g.stars);
    // The integer division finds the start of the current block, and one step more is the start of
    // the next: were the step 10, 37 cleared would give 40.
    v.idle_next = reward_base(g.stars, static_cast<double>(kIdleStep * (g.cleared / kIdleStep)) + kIdleStep);
    return v;
}

GameView build_game_view(state::AppState& app) {
    ViewInputs inputs;
    {
        auto lib = app.library.lock();
        for (const library::PetView& pet : library::library_snapshot(*lib)) inputs.library_keys.push_back(pet.key);
    }
    // One snapshot of the needs serves both the hero figures and the desktop list, so the two
    // can't disagree about a pet's care.
    inputs.needs = snapshot_care_needs(app);
    inputs.desktop = list_desktop_pets_with_needs(app, inputs.needs);
    // Held until the view is complete, so the state and its revision belong to the same moment.
    auto game = app.game.lock();
    return make_game_view(game->state, game->rev, inputs);
}

json::Value game_view_value(const GameView& v) {
    json::Value o = json::Value::object();
    o["gold"] = v.gold;
    o["income"] = v.income;
    o["earners"] = json::string_list(v.earners);
    o["idleRate"] = v.idle_rate;
    o["idleNext"] = v.idle_next;
    o["heroes"] = json::Value::object();
    for (const auto& [key, hero] : v.heroes) o["heroes"][key] = hero_view_value(hero);
    o["cleared"] = v.cleared;
    o["record"] = v.record;
    o["stars"] = v.stars;
    o["rebirths"] = v.rebirths;
    o["starGain"] = v.star_gain;
    o["nextStarAt"] = v.next_star_at;
    o["hats"] = json::string_list(v.hats);
    o["party"] = json::string_list(v.party);
    o["reserve"] = json::optional_string(v.reserve);
    o["won"] = v.won;
    o["lost"] = v.lost;
    o["lucky"] = v.lucky;
    o["away"] = state::away_value(v.away);
    o["rev"] = v.rev;
    json::Value account = json::Value::object();
    account["level"] = v.account.level;
    account["xp"] = v.account.xp;
    account["into"] = v.account.into;
    account["next"] = v.account.next;
    account["bonus"] = v.account.bonus;
    o["account"] = std::move(account);
    o["bag"] = json::Value::array();
    for (const BagEntry& e : v.bag) {
        json::Value entry = json::Value::object();
        entry["item"] = state::item_value(e.item);
        entry["sell"] = e.sell;
        o["bag"].push_back(std::move(entry));
    }
    o["bagCap"] = v.bag_cap;
    if (v.shop) {
        json::Value shop = json::Value::object();
        shop["offers"] = json::Value::array();
        // An empty place is written as null and not skipped, so each offer keeps its index.
        for (const auto& offer : v.shop->offers)
            shop["offers"].push_back(offer ? state::shop_offer_value(*offer) : json::Value(nullptr));
        shop["refreshAt"] = v.shop->refresh_at;
        shop["rerollCost"] = v.shop->reroll_cost ? json::Value(*v.shop->reroll_cost) : json::Value(nullptr);
        o["shop"] = std::move(shop);
    } else {
        // The key is written even while the shop is closed, with null in place of the object.
        o["shop"] = nullptr;
    }
    o["book"] = json::Value::object();
    for (const auto& [kind, kills] : v.book) o["book"][kind] = kills;
    o["bookBonus"] = v.book_bonus;
    o["bounties"] = json::Value::array();
    for (const BountyView& b : v.bounties) {
        json::Value entry = json::Value::object();
        entry["bounty"] = state::bounty_value(b.bounty);
        entry["gold"] = b.gold;
        entry["done"] = b.done;
        o["bounties"].push_back(std::move(entry));
    }
    return o;
}

std::string game_view_json(const GameView& view) { return json::write_compact(game_view_value(view)); }

}  // namespace game
