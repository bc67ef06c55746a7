/*
 * Plays the game on behalf of the pages. The commands that can fail share one order: change the
 * state inside app.game.with, return the rule's error before anything is saved, then save, tell
 * the affected windows, and build the view last so that it shows the saved change. Rules and
 * prices live in the ::game functions; the code here supplies arguments, clocks and library checks
 * and shapes the JSON. pet_collect differs by answering with an amount of gold instead of a view.
 */
#include "commands/game/play_commands.h"

#include <chrono>

#include <algorithm>

#include "base/time.h"
#include "commands/game/game_commands.h"
#include "game/act_rules.h"
#include "game/action.h"
#include "game/battle.h"
#include "game/heroes.h"
#include "game/milestones.h"
#include "game/progression.h"
#include "game/save.h"
#include "game/view.h"
#include "library/pet_library.h"
#include "protocol/pet_message.h"
#include "state/app_state.h"
#include "state/broadcast.h"
#include "windows/card.h"
#include "windows/pet_neighbours.h"

namespace commands::game_cmd {

namespace {

using state::GameState;

json::Value item_or_null(const std::optional<state::Item>& item) { return state::optional_item_value(item); }

template <typename Strings>
json::Value string_list(const Strings& list) {
    // Starting from an array makes an empty list come out as [] rather than null.
    json::Value out = json::Value::array();
    for (const auto& s : list) out.push_back(std::string(s));
    return out;
}

// Call this after save and outside app.game.with, so that the view carries the saved state.
json::Value view_answer(shell::Shell& shell) {
    return respond_with_game_view(::game::build_game_view(state::get_app_state(shell)));
}

void save(shell::Shell& shell) { ::game::save_game_and_notify(shell, state::get_app_state(shell)); }

std::uint64_t now_secs() { return base::unix_time_now_secs(); }

// Whether the pet library has this key; takes the library lock alone.
bool in_library(state::AppState& app, const std::string& key) {
    auto library = app.library.lock();
    return library::find_pet(*library, key) != nullptr;
}

}  // namespace

// --- battles ------------------------------------------------------------------------

base::Result<std::any> decode_battle_report(const json::Value& value) {
    // The std::any holds a ::game::BattleReport, the type game_battle reads back; another type
    // here would break that lookup.
    auto report = ::game::read_battle_report(value);
    if (!report.ok()) return base::unexpected(std::move(report).error());
    return std::any(std::move(report).value());
}

Answer game_battle(CommandContext& context) {
    shell::Shell& shell = context.shell;
    state::AppState& app = state::get_app_state(shell);
    const auto& report = context.args.record<::game::BattleReport>("report");

    // Seconds since the previous battle report, or none for the first one since the clock was last
    // empty.
    std::optional<double> since;
    {
        auto clock = app.battle_clock.lock();
        // The steady clock isn't affected by changes to the system time. The old reading is used
        // before it is replaced, both under one lock, so two reports can't measure from the same
        // moment. The clock moves on even if booking the battle then fails.
        auto now = std::chrono::steady_clock::now();
        if (*clock) since = std::chrono::duration<double>(now - **clock).count();
        *clock = now;
    }
    const double pace = ::game::battle_pace(since);
    auto booked = app.game.with([&](state::Game& g) {
        return ::game::book_battle(g.state, context.args.u32("stage"), context.args.boolean("won"), report, pace,
                                   now_secs());
    });
    // A refused battle ends here, with nothing saved and no view built.
    if (!booked.ok()) return base::unexpected(std::move(booked).error());
    save(shell);
    const ::game::BattleResult& r = *booked;
    json::Value out = json::Value::object();
    out["gold"] = r.gold;
    out["firstClear"] = r.first_clear;
    out["lucky"] = r.lucky;
    out["newRecord"] = r.new_record;
    out["idleUp"] = r.idle_up;
    out["rebirthReady"] = r.rebirth_ready;
    // Optional results are written as null, so the page finds the same keys in each successful
    // answer.
    out["hat"] = r.hat ? json::Value(*r.hat) : json::Value(nullptr);
    out["nextRegion"] = r.next_region ? json::Value(*r.next_region) : json::Value(nullptr);
    out["xp"] = r.xp;
    out["accountUp"] = r.account_up ? json::Value(*r.account_up) : json::Value(nullptr);
    out["unlocks"] = string_list(r.unlocks);
    out["item"] = item_or_null(r.item);
    out["sold"] = r.sold;
    json::Value ranks = json::Value::array();
    for (const auto& up : r.ranks) ranks.push_back({{"kind", up.kind}, {"rank", up.rank}});
    out["ranks"] = std::move(ranks);
    // Built after save, so it already includes this battle's rewards.
    out["view"] = view_answer(shell);
    return out;
}

// --- hero progression ------------------------------------------------------------------

void send_pet_cheer(shell::Shell& shell, const std::string& key, const std::string& text) {
    state::send_to_pet(state::get_app_state(shell), key, protocol::msg::Cheer{text});
}

Answer game_level_up(CommandContext& context) {
    shell::Shell& shell = context.shell;
    state::AppState& app = state::get_app_state(shell);
    const std::string& key = context.args.string("key");
    // The purchase either yields a result or an error; the save, cheer and card refresh below
    // happen only after it succeeded.
    auto bought = app.game.with(
        [&](state::Game& g) { return ::game::level_up_hero(g.state, key, context.args.u32("count")); });
    if (!bought.ok()) return base::unexpected(std::move(bought).error());
    save(shell);
    send_pet_cheer(shell, key, "LV UP!");
    windows::refresh_card_needs(shell);
    return view_answer(shell);
}

Answer game_train(CommandContext& context) {
    shell::Shell& shell = context.shell;
    state::AppState& app = state::get_app_state(shell);
    // Unlike levelling and evolving, training sends no cheer and doesn't refresh the cards.
    auto trained = app.game.with([&](state::Game& g) {
        return ::game::train_hero(g.state, context.args.string("key"), context.args.unsigned64("stat"));
    });
    if (!trained.ok()) return base::unexpected(std::move(trained).error());
    save(shell);
    return view_answer(shell);
}

Answer game_evolve(CommandContext& context) {
    shell::Shell& shell = context.shell;
    state::AppState& app = state::get_app_state(shell);
    const std::string& key = context.args.string("key");
    auto evolved = app.game.with([&](state::Game& g) { return ::game::evolve_hero(g.state, key); });
    if (!evolved.ok()) return base::unexpected(std::move(evolved).error());
    save(shell);
    // The pet is told only after the save, so it doesn't celebrate a change that was refused.
    send_pet_cheer(shell, key, "EVOLVED!");
    windows::refresh_card_needs(shell);
    return view_answer(shell);
}

Answer game_rebirth(CommandContext& context) {
    shell::Shell& shell = context.shell;
    state::AppState& app = state::get_app_state(shell);
    auto reborn = app.game.with([&](state::Game& g) { return ::game::rebirth(g.state); });
    if (!reborn.ok()) return base::unexpected(std::move(reborn).error());
    // Treasure offers made before the rebirth are dropped, so their gold can't be collected into
    // the new run; pet_collect then finds no offer and answers 0. This waits until the rebirth has
    // succeeded, so a refused one leaves the offers alone.
    app.treasure_offers.lock()->clear();
    save(shell);
    windows::refresh_card_needs(shell);
    json::Value out = json::Value::object();
    out["gained"] = reborn->gained;
    out["hat"] = reborn->hat ? json::Value(*reborn->hat) : json::Value(nullptr);
    out["view"] = view_answer(shell);
    return out;
}

// --- hats ------------------------------------------------------------------------------

Answer game_equip(CommandContext& context) {
    shell::Shell& shell = context.shell;
    state::AppState& app = state::get_app_state(shell);
    const std::string& key = context.args.string("key");
    // No hat is a valid request: the empty optional skips the unlock check and is stored as it is,
    // which takes the hat off.
    const std::optional<std::string> hat = context.args.opt_string("hat");
    auto worn = app.game.with([&](state::Game& g) -> base::Status {
        GameState& game = g.state;
        // Checked before the hero is touched, so a locked hat leaves the hero's hat unchanged. The
        // check and the change share one app.game.with call.
        if (hat && std::find(game.hats.begin(), game.hats.end(), *hat) == game.hats.end())
            return base::fail("That hat isn't unlocked yet.");
        ::game::hero_for_change(game, key).hat = hat;
        return {};
    });
    if (!worn.ok()) return base::unexpected(std::move(worn).error());
    save(shell);
    windows::push_hat_to_pet_windows(app, key);
    return view_answer(shell);
}

// --- the party and treasures --------------------------------------------------------------

Answer game_set_party(CommandContext& context) {
    // Has no failure answer of its own: unknown keys are skipped, and keys beyond the third
    // accepted pet are ignored.
    shell::Shell& shell = context.shell;
    state::AppState& app = state::get_app_state(shell);
    std::vector<std::string> party;
    for (const std::string& key : context.args.strings("keys")) {
        // The limit counts accepted pets, not keys sent. With x unknown, the keys a, x, b, c, d
        // give the party a, b, c.
        if (party.size() == 3) break;
        // The library is consulted before app.game.with is entered, so the two locks are not held
        // together.
        bool known = in_library(app, key);
        if (known) party.push_back(key);
    }
    app.game.with([&](state::Game& g) {
        GameState& game = g.state;
        // A pet can't be both in the party and the reserve, so joining the party empties the
        // reserve. This must come before the next statement, which moves `party` away.
        if (game.reserve && std::find(party.begin(), party.end(), *game.reserve) != party.end()) game.reserve.reset();
        game.party = std::move(party);
    });
    save(shell);
    return view_answer(shell);
}

Answer pet_collect(CommandContext& context) {
    shell::Shell& shell = context.shell;
    state::AppState& app = state::get_app_state(shell);
    // The offer is found through the calling window's own label, so the page doesn't name a pet or
    // an amount.
    const std::string label = state::pet_label_of(context.window);

    std::optional<state::TreasureOffer> offer;
    {
        auto offers = app.treasure_offers.lock();
        if (auto it = offers->find(label); it != offers->end()) {
            offer = it->second;
            // Taking the offer out under the same lock as the lookup means it pays once: a second
            // click finds nothing. An expired offer is removed as well.
            offers->erase(it);
        }
    }
    // Having nothing to collect is a normal answer of 0, not a rejection, and saves nothing.
    if (!offer) return json::Value(0.0);
    auto age = std::chrono::steady_clock::now() - offer->offered_at;
    // duration_cast drops the fraction, so an offer aged 179.9 seconds counts as 179 and still
    // pays, while one aged 180 seconds doesn't.
    if (std::chrono::duration_cast<std::chrono::seconds>(age).count() > 179) return json::Value(0.0);
    app.game.with([&](state::Game& g) {
        // The gold is paid at once; the away counters only record it for the summary, so clearing
        // that summary with game_seen takes no gold back.
        g.state.gold += offer->amount;
        g.state.away.treasures += 1;
        g.state.away.treasure_gold += offer->amount;
    });
    save(shell);
    return json::Value(offer->amount);
}

// --- game_act ---------------------------------------------------------------------------

base::Result<std::any> decode_game_action(const json::Value& value) {
    auto action = ::game::parse_game_action(value);
    if (!action.ok()) return base::unexpected(std::move(action).error());
    return std::any(std::move(action).value());
}

Answer game_act(CommandContext& context) {
    shell::Shell& shell = context.shell;
    state::AppState& app = state::get_app_state(shell);
    const auto& action = context.args.record<::game::GameAction>("action");
    // A null key means the action names no hero, and the library check is skipped. For the others
    // it runs before app.game.with, so an unknown pet is refused before any change.
    if (const std::string* key = ::game::hero_key_of(action)) {
        if (!in_library(app, *key)) return base::fail("That pet isn't in the library.");
    }
    const std::uint64_t now = now_secs();
    auto booked = app.game.with([&](state::Game& g) { return ::game::run_game_action(g.state, action, now); });
    if (!booked.ok()) return base::unexpected(std::move(booked).error());
    save(shell);
    const auto& b = *booked;
    json::Value out = json::Value::object();
    out["view"] = view_answer(shell);
    out["gold"] = b.outcome.gold;
    out["item"] = item_or_null(b.outcome.item);
    out["xp"] = b.outcome.xp;
    const std::uint32_t level_before = ::game::account_level(b.xp_before).level;
    const std::uint32_t level_after = ::game::account_level(b.xp_after).level;
    // Reports the level reached, or null if it didn't rise. Going from level 4 to 6 in one action
    // gives the single number 6.
    out["accountUp"] = level_after > level_before ? json::Value(level_after) : json::Value(nullptr);
    // Uses the XP totals from before and after the action, so something unlocked earlier isn't
    // announced again.
    out["unlocks"] = string_list(::game::newly_unlocked(b.xp_before, b.xp_after));
    return out;
}

}  // namespace commands::game_cmd
