/*
 * Books one finished battle, turning stage, result and report into gold, experience, loot and the
 * news for the player. book_battle must keep its order, because later steps read what earlier ones
 * wrote: a raised stage record enters the sale price, and new experience enters the bag capacity,
 * the unlocks and the closing restock. battle_pace supplies the factor that shrinks the rewards of
 * quick replays. A lost battle still feeds the monster book and kill bounties.
 */
#include "game/battle.h"

#include <algorithm>
#include <array>
#include <limits>

#include "base/saturating.h"
#include "game/milestones.h"
#include "game/random.h"
#include "game/upkeep.h"
#include "game/view.h"

namespace game {

namespace {

using state::GameState;

constexpr std::array<std::string_view, 8> kBossHats = {"flower", "leaf",   "miner",   "sunhat",
                                                       "beanie", "lily", "pumpkin", "flame"};
// Caps how many kills of one report count, for the book and for kill bounties alike.
constexpr std::size_t kCountedKills = 6;
constexpr std::size_t kBookLimit = 64;
constexpr std::size_t kRecentKinds = 12;

// 1 to 24 bytes of a-z, 0-9 and "_".
bool well_formed_kind(std::string_view kind) {
    if (kind.empty() || kind.size() > 24) return false;
    return std::all_of(kind.begin(), kind.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::uint32_t book_count(const GameState& game, const std::string& kind) {
    auto it = game.book.find(kind);
    return it == game.book.end() ? 0 : it->second;
}

void book_kills(GameState& game, const std::vector<std::string>& kills) {
    std::size_t counted = std::min(kills.size(), kCountedKills);
    for (std::size_t i = 0; i < counted; ++i) {
        const std::string& kind = kills[i];
        if (!well_formed_kind(kind)) continue;
        auto it = game.book.find(kind);
        if (it == game.book.end()) {
            // A full book takes no new kinds, and the continue also keeps them out of the recent
            // list; known kinds go on counting.
            if (game.book.size() >= kBookLimit) continue;
            game.book.emplace(kind, 1);
        } else if (it->second < std::numeric_limits<std::uint32_t>::max()) {
            it->second += 1;
        }
        auto& recent = game.recent_kinds;
        // Removing the kind before appending it keeps the list free of duplicates, with the latest
        // kind last and the oldest dropped first.
        recent.erase(std::remove(recent.begin(), recent.end(), kind), recent.end());
        recent.push_back(kind);
        if (recent.size() > kRecentKinds) recent.erase(recent.begin());
    }
}

// What a bounty's task adds for this battle.
std::uint32_t bounty_progress(const state::Task& task, bool won, bool boss, const BattleReport& report) {
    if (std::holds_alternative<state::TaskWins>(task)) return won ? 1 : 0;
    if (std::holds_alternative<state::TaskBosses>(task)) return won && boss ? 1 : 0;
    if (std::holds_alternative<state::TaskFlawless>(task)) return won && report.flawless ? 1 : 0;
    if (const auto* kills = std::get_if<state::TaskKills>(&task)) {
        std::size_t counted = std::min(report.kills.size(), kCountedKills);
        return static_cast<std::uint32_t>(
            std::count(report.kills.begin(), report.kills.begin() + static_cast<std::ptrdiff_t>(counted), kills->kind));
    }
    return 0;  // reach: the stage record decides
}

}  // namespace

double battle_pace(std::optional<double> seconds_since_last) {
    if (!seconds_since_last) return 1;
    // Six seconds or more give full pace, 3 seconds give 0.5, and anything under 1.2 seconds stays
    // at 0.2.
    return std::min(1.0, std::max(0.2, *seconds_since_last / 6));
}

// Each comparison adds 0 or 1, so 9 kills are rank 0, 100 are rank 2 and 1000 or more are rank 3.
std::uint32_t book_rank(std::uint32_t kills) { return (kills >= 10) + (kills >= 100) + (kills >= 1000); }

base::Result<BattleResult> book_battle(GameState& game, std::uint32_t stage, bool won, const BattleReport& report,
                                       double pace, std::uint64_t now) {
    if (stage > game.cleared) return base::fail("That stage isn't open yet.");
    BattleResult r;
    const std::uint32_t xp_before = game.xp;
    // Stages count from 0, so the bosses are stages 4, 9, 14 and so on.
    const bool boss = stage % 5 == 4;
    // Read before the record is raised below; afterwards the comparison would no longer hold.
    const bool first = stage == game.cleared;

    if (won) {
        game.won = base::saturating_add(game.won, 1);
        if (first) {
            r.first_clear = true;
            game.cleared = stage + 1;
            if (game.cleared > game.record) {
                game.record = game.cleared;
                r.new_record = true;
            }
            // True only for the win that clears stage 59, not for later ones.
            r.rebirth_ready = game.cleared == 60;
            if (boss) {
                r.idle_up = true;
                r.next_region = game.cleared;
                if (stage <= 39) {
                    std::string hat(kBossHats[stage / 5]);
                    // Boss stages 4 to 39 map to indexes 0 to 7 by whole division. A hat already
                    // owned is neither added nor announced again.
                    if (std::find(game.hats.begin(), game.hats.end(), hat) == game.hats.end()) {
                        game.hats.push_back(hat);
                        r.hat = hat;
                    }
                }
            }
        } else if (!boss) {
            // Decided on the count before this replay is added. Boss replays neither count nor can
            // be lucky.
            r.lucky = lucky_replay(game.replays);
            game.replays += 1;
        }
        double base = reward_base(game.stars, stage);
        if (boss) base *= 2;
        // With a base of 10, a first clear pays 140, a replay at pace 0.5 pays 2.5 and a lucky one
        // 50. First clears ignore the pace.
        r.gold = first ? base * 14 : (r.lucky ? 20 : 1) * (pace * (base * 0.5));
        game.gold += r.gold;
    } else {
        game.lost = base::saturating_add(game.lost, 1);
    }

    // The monster book, won or lost.
    std::vector<std::uint32_t> ranks_before;
    ranks_before.reserve(report.kills.size());
    // All ranks are taken before any kill is booked. Going from 9 kills to 11 in one battle is
    // then seen as a rise from 0 to 1, and the listed test reports it once.
    for (const std::string& kind : report.kills) ranks_before.push_back(book_rank(book_count(game, kind)));
    book_kills(game, report.kills);
    for (std::size_t i = 0; i < report.kills.size(); ++i) {
        const std::string& kind = report.kills[i];
        std::uint32_t now_rank = book_rank(book_count(game, kind));
        bool listed = std::any_of(r.ranks.begin(), r.ranks.end(), [&](const RankUp& u) { return u.kind == kind; });
        if (now_rank > ranks_before[i] && !listed) r.ranks.push_back({kind, now_rank});
    }

    // Bounty progress, won or lost.
    for (state::Bounty& bounty : game.bounties)
        bounty.progress = std::min(bounty.goal, base::saturating_add(bounty.progress, bounty_progress(bounty.task, won, boss, report)));

    if (won && report.flawless) game.flawless = base::saturating_add(game.flawless, 1);

    // A replay below full pace pays no experience, not even the lucky bonus. A first boss clear
    // pays 8, a lucky replay 1 + 3 = 4.
    if (won && (first || pace >= 1)) {
        r.xp = (first ? (boss ? 8u : 5u) : 1u) + (r.lucky ? 3u : 0u);
        game.xp = base::saturating_add(game.xp, r.xp);
    }

    if (won) {
        double chance = first ? (boss ? 1.0 : 0.08) : boss ? 0.5 * pace : r.lucky ? 0.3 * pace : 0.015 * pace;
        // A certain drop makes no random draw for the chance; otherwise a chance of 0.3 wins on
        // draws below 0.3.
        bool drops = chance >= 1 ? true : chance <= 0 ? false : chance > unit_interval(next_game_random(game));
        if (drops) {
            ItemSource source = boss ? ItemSource::Boss : r.lucky ? ItemSource::Mimic : ItemSource::Normal;
            state::Item item = roll_item(game, stage, source);
            // The capacity uses the experience just gained. With no room the item is sold at once,
            // and it is still reported in r.item next to the price in r.sold.
            if (game.bag.size() < bag_capacity(game.xp)) {
                game.bag.push_back(item);
            } else {
                r.sold = sell_price(item, game.cleared, game.stars);
                game.gold += r.sold;
            }
            r.item = item;
        }
    }

    const std::uint32_t level_before = account_level(xp_before).level;
    const std::uint32_t level_after = account_level(game.xp).level;
    for (std::string_view id : newly_unlocked(xp_before, game.xp)) r.unlocks.emplace_back(id);
    if (level_after > level_before) r.account_up = level_after;
    // Runs last so that both see the final experience and stage record.
    restock_shop_if_due(game, now);
    refill_bounties(game);
    return r;
}

}  // namespace game
