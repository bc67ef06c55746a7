// The Quest tab keeps reference values of the game's formulas beside its own
// copies of them (web/manager/quest/tuning.ts, `golden`); the page's tests
// check its formulas against them. Here the same rows go through the back
// end's functions, so that page and back end cannot drift apart unnoticed.
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "game/battle.h"
#include "game/earners.h"
#include "game/levels.h"
#include "game/milestones.h"
#include "game/progression.h"
#include "game/random.h"
#include "game/view.h"

namespace game {
namespace {

// The golden block's rows as written: key to value text.
std::map<std::string, std::string> golden_rows() {
    std::ifstream in(TUNING_TS);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::size_t start = all.find("golden: {");
    const std::size_t end = all.find('}', start);
    std::map<std::string, std::string> rows;
    if (start == std::string::npos || end == std::string::npos) return rows;
    const std::string block = all.substr(start, end - start);
    static const std::regex row(R"((\w+): (\[[^\]]*\]|[-+0-9.e]+))");
    for (std::sregex_iterator it(block.begin(), block.end(), row), stop; it != stop; ++it) rows[(*it)[1]] = (*it)[2];
    return rows;
}

state::GameState game_with(std::uint32_t cleared, std::uint32_t stars = 0, std::uint32_t xp = 0) {
    state::GameState g;
    g.cleared = cleared;
    g.stars = stars;
    g.xp = xp;
    return g;
}

double battle_gold(state::GameState g, std::uint32_t stage) {
    auto r = book_battle(g, stage, true, BattleReport{}, 1.0, 0);
    EXPECT_TRUE(r.ok());
    return r.ok() ? r->gold : -1;
}

// Experience at the start of an account level: the step from L costs 15 L + 10.
std::uint32_t xp_at_level(std::uint32_t level) {
    std::uint32_t xp = 0;
    for (std::uint32_t l = 1; l < level; ++l) xp += 15 * l + 10;
    return xp;
}

TEST(GoldenValues, TheBackEndGivesThePagesReferenceValues) {
    const std::map<std::string, std::function<double()>> back_end = {
        {"accountBonus12", [] { return make_game_view(game_with(0, 0, xp_at_level(12)), 0, {}).account.bonus; }},
        {"evolveCost2", [] { return evolve_price(2); }},
        {"firstClear59", [] { return battle_gold(game_with(59), 59); }},
        {"idleRate63Stars4", [] { return idle_rate(63, 4); }},
        {"itemPrice40Rare2Stars", [] { return shop_price(state::Item{.rarity = state::Rarity::Rare, .ilvl = 40}, 2); }},
        {"levelCost60", [] { return level_price(60); }},
        {"levels10From37", [] { return levels_cost(37, 10); }},
        {"replay33Lucky",
         [] {
             state::GameState g = game_with(40, 2);
             while (!lucky_replay(g.replays)) ++g.replays;
             return battle_gold(g, 33);
         }},
        {"starGain87",
         [] {
             state::GameState g = game_with(87);
             const std::uint32_t shown = make_game_view(g, 0, {}).star_gain;
             auto reborn = rebirth(g);  // what the rebirth then gives
             EXPECT_TRUE(reborn.ok() && reborn->gained == shown);
             return static_cast<double>(shown);
         }},
        {"trainCost6", [] { return train_price(6); }},
        {"xpToNext7", [] { return static_cast<double>(account_level(xp_at_level(7)).next); }},
    };
    const auto rows = golden_rows();
    ASSERT_FALSE(rows.empty()) << "no golden block in " << TUNING_TS;
    for (const auto& [key, text] : rows) {
        SCOPED_TRACE(key);
        if (key == "levelOf1000") {
            const AccountLevel a = account_level(1000);
            EXPECT_EQ(text, "[" + std::to_string(a.level) + ", " + std::to_string(a.into) + ", " + std::to_string(a.next) + "]");
            continue;
        }
        auto it = back_end.find(key);
        ASSERT_NE(it, back_end.end()) << "a golden value without its back-end row";
        // The page raises to whole powers by repeated squaring, the back end
        // with the math library: at powers near 60 they part in the 16th digit.
        const double expected = std::stod(text);
        EXPECT_NEAR(it->second(), expected, std::abs(expected) * 1e-13) << text;
    }
    EXPECT_EQ(rows.size(), back_end.size() + 1);
}

}  // namespace
}  // namespace game
