// The Quest commands that play the game, through the command table as the
// manager page and the pet pages call them.
#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "windows/pet.h"
#include "windows/pet_fixture.h"

namespace {

using windows::testing::PetCommandFixture;

// The fixture puts out two windows of l_cat and one of l_dog, so a test can tell a message meant
// for every window of one pet from one sent to all windows.
struct PlayCommands : PetCommandFixture {
    std::uint32_t cat_channel = 0, cat2_channel = 0, dog_channel = 0;

    void SetUp() override {
        PetCommandFixture::SetUp();
        app->settings.lock()->quest = true;
        app->game.lock()->state.salt = 1;
        cat_channel = put_out("l_cat", "0000000a", 300);
        cat2_channel = put_out("l_cat", "0000000b", 600);
        dog_channel = put_out("l_dog", "0000000c", 900);
        // Drops what the setup itself sent, so the event and message counts in the tests begin at
        // zero.
        shell.clear_records();
    }

    shell::Reply manager(const std::string& command, json::Value args = json::Value::object()) {
        return call("manager", command, std::move(args));
    }

    // Returns a copy taken under the lock, so a test can hold it across a command and compare it
    // with the later state.
    state::GameState game() { return app->game.lock()->state; }
    std::uint32_t rev() { return app->game.lock()->rev; }

    // A refusal answers the sentence and changes, saves and emits nothing.
    void refused(const std::string& command, json::Value args, std::string_view sentence) {
        // State, rev and event count are read before the call, because each is compared with its
        // later value. A command that saved an unchanged game would still be caught by a raised
        // rev or a new event.
        const auto before = game();
        const auto rev_before = rev();
        const auto events = manager_events("game-changed").size();
        auto reply = manager(command, std::move(args));
        ASSERT_FALSE(reply.ok) << command;
        EXPECT_EQ(reply.error, sentence) << command;
        EXPECT_EQ(game(), before) << command;
        EXPECT_EQ(rev(), rev_before) << command;
        EXPECT_EQ(manager_events("game-changed").size(), events) << command;
    }
};

// --- game_act -------------------------------------------------------------------------

TEST_F(PlayCommands, GameActReadsItsActionBeforeAnythingElse) {
    refused("game_act", json::Value::object(), "command game_act missing required key action");
    // Variant names are matched by case: Lock is unknown although lock is in the list.
    refused("game_act", {{"action", {{"type", "Lock"}}}},
            "invalid args `action` for command `game_act`: unknown variant `Lock`, expected one of `equipItem`, "
            "`unequip`, `sell`, `lock`, `shopBuy`, `shopReroll`, `pickPerk`, `setReserve`, `setFx`, `claimBounty`");
    refused("game_act", {{"action", {{"type", "equipItem"}, {"key", "l_owl"}, {"item", 1}}}},
            "That pet isn't in the library.");
    refused("game_act", {{"action", {{"type", "lock"}, {"item", 1}, {"locked", true}}}}, "No such item.");
}

TEST_F(PlayCommands, GameActSavesAndAnswersWithTheNewView) {
    {
        // The inner block ends the guard's life before the command runs, since the command has to
        // reach the same locked game.
        auto g = app->game.lock();
        state::Item ring;
        ring.id = 4;
        ring.slot = state::GearSlot::Ring;
        g->state.bag = {ring};
    }
    auto reply = manager("game_act", {{"action", {{"type", "equipItem"}, {"key", "l_cat"}, {"item", 4}}}});
    ASSERT_TRUE(reply.ok) << reply.error;
    const json::Value& r = reply.value;
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
    // Walking the reply's own keys checks their order as well as their names, which looking them
    // up by name would not.
    EXPECT_EQ(keys, (std::vector<std::string>{"view", "gold", "item", "xp", "accountUp", "unlocks"}));
    EXPECT_EQ(r["item"]["id"], 4);
    // This is not the balance: the same fresh game can pay for a level in
    // LevelUpCheersInEveryWindowOfThePet.
    EXPECT_EQ(r["gold"], 0.0);
    EXPECT_TRUE(r["accountUp"].is_null());
    EXPECT_EQ(r["unlocks"], json::Value::array());
    // The view carries the raised rev, so it has to be built after the change is saved and not
    // before.
    EXPECT_EQ(r["view"]["rev"], 1);
    EXPECT_EQ(rev(), 1u);
    ASSERT_EQ(manager_events("game-changed").size(), 1u);
    EXPECT_TRUE(game().heroes.at("l_cat").gear[state::GearSlot::Ring]);
}

// --- battles -----------------------------------------------------------------------------

TEST_F(PlayCommands, BattleBooksAndAnswersInKeyOrder) {
    // With nothing cleared, stage 1 is still closed. A null report is accepted, but the key must
    // be there: leaving it out is a refusal of its own.
    refused("game_battle", {{"stage", 1}, {"won", true}, {"report", nullptr}}, "That stage isn't open yet.");
    refused("game_battle", {{"stage", 0}, {"won", true}}, "command game_battle missing required key report");
    refused("game_battle", {{"stage", 0}, {"won", true}, {"report", 3}},
            "invalid args `report` for command `game_battle`: invalid type: integer `3`, expected struct BattleReport");
    auto reply = manager("game_battle", {{"stage", 0}, {"won", true}, {"report", nullptr}});
    ASSERT_TRUE(reply.ok) << reply.error;
    std::vector<std::string> keys;
    for (auto it = reply.value.begin(); it != reply.value.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"gold", "firstClear", "lucky", "newRecord", "idleUp", "rebirthReady",
                                              "hat", "nextRegion", "xp", "accountUp", "unlocks", "item", "sold",
                                              "ranks", "view"}));
    // 504 is 14 times the stage base, which is 36 at stage 0 without stars.
    EXPECT_EQ(reply.value["gold"], 504.0);
    EXPECT_EQ(reply.value["firstClear"], true);
    EXPECT_EQ(game().cleared, 1u);
    EXPECT_EQ(manager_events("game-changed").size(), 1u);

    // Right after, a replay runs at the lowest pace and earns no experience.
    auto quick = manager("game_battle", {{"stage", 0}, {"won", true}, {"report", json::Value::object()}});
    ASSERT_TRUE(quick.ok) << quick.error;
    EXPECT_EQ(quick.value["xp"], 0);
    // 18 is half the stage base of 36, and the lowest pace of 0.2 leaves 3.6 gold.
    EXPECT_DOUBLE_EQ(quick.value["gold"].get<double>(), 0.2 * 18);
}

// --- hero progression and hats ---------------------------------------------------------------

TEST_F(PlayCommands, LevelUpCheersInEveryWindowOfThePet) {
    // No gold is set here, so the new game must already hold the 300 that the first level costs.
    auto reply = manager("game_level_up", {{"key", "l_cat"}, {"count", 1}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value["heroes"]["l_cat"]["level"], 2);
    EXPECT_EQ(messages(cat_channel, "cheer").size(), 1u);
    EXPECT_EQ(messages(cat2_channel, "cheer")[0]["text"], "LV UP!");
    EXPECT_TRUE(messages(dog_channel, "cheer").empty());

    // Stats count from 0 to 3, so 4 is the first number out of range.
    refused("game_train", {{"key", "l_cat"}, {"stat", 4}}, "Unknown stat.");
    refused("game_evolve", {{"key", "l_cat"}}, "Evolving needs level 20.");
    refused("game_rebirth", json::Value::object(), "Rebirth opens at stage 60.");
}

TEST_F(PlayCommands, HatsShowOnThePetsWindowsWhileQuestIsOn) {
    refused("game_equip", {{"key", "l_cat"}, {"hat", "crown"}}, "That hat isn't unlocked yet.");
    app->game.lock()->state.hats = {"crown"};
    refused("game_equip", {{"key", "l_cat"}, {"hat", "Crown"}}, "That hat isn't unlocked yet.");
    ASSERT_TRUE(manager("game_equip", {{"key", "l_cat"}, {"hat", "crown"}}).ok);
    EXPECT_EQ(messages(cat_channel, "hat").back()["hat"], "crown");
    EXPECT_EQ(messages(cat2_channel, "hat").back()["hat"], "crown");
    EXPECT_TRUE(messages(dog_channel, "hat").empty());
    EXPECT_EQ(game().heroes.at("l_cat").hat, "crown");

    app->settings.lock()->quest = false;
    // With Quest off the choice is still saved, but the window is told of a null hat. Because
    // back() needs a message to read, one has to be sent even then.
    ASSERT_TRUE(manager("game_equip", {{"key", "l_dog"}, {"hat", "crown"}}).ok);
    EXPECT_TRUE(messages(dog_channel, "hat").back()["hat"].is_null());
    EXPECT_EQ(game().heroes.at("l_dog").hat, "crown");
}

// --- party and treasures ----------------------------------------------------------------------

TEST_F(PlayCommands, PartyKeepsThreeLibraryPetsAndClearsTheReserve) {
    windows::testing::add_library_pet(*app, "l_owl", "Owl");
    windows::testing::add_library_pet(*app, "l_fox", "Fox");
    app->game.lock()->state.reserve = "l_owl";
    // l_ghost is not in the library and takes no place, the repeated l_cat is kept, and the list
    // is cut after three, so l_fox drops out. The reserve l_owl is now in the party and is
    // cleared.
    auto reply = manager("game_set_party", {{"keys", {"l_cat", "l_ghost", "l_cat", "l_owl", "l_fox"}}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(game().party, (std::vector<std::string>{"l_cat", "l_cat", "l_owl"}));
    EXPECT_EQ(game().reserve, std::nullopt);

    app->game.lock()->state.reserve = "l_fox";
    // A reserve that is not in the new party stays, even when the party is emptied.
    ASSERT_TRUE(manager("game_set_party", {{"keys", json::Value::array()}}).ok);
    EXPECT_TRUE(game().party.empty());
    EXPECT_EQ(game().reserve, "l_fox");
}

TEST_F(PlayCommands, TreasuresPayOnceWhileFresh) {
    auto offer = [&](const std::string& label, double amount, double age_s) {
        state::TreasureOffer o;
        o.amount = amount;
        // The cast is needed because fractional seconds do not convert by themselves to the whole
        // ticks of the clock.
        o.offered_at = std::chrono::steady_clock::now() -
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(age_s));
        (*app->treasure_offers.lock())[label] = o;
    };
    // 179 seconds is still fresh and 180 is too old. The second in between gives the call time to
    // run.
    offer("pet-0000000a", 250, 179.0);
    const double gold = game().gold;
    auto paid = call("pet-0000000a", "pet_collect");
    ASSERT_TRUE(paid.ok) << paid.error;
    EXPECT_EQ(paid.value, 250.0);
    EXPECT_DOUBLE_EQ(game().gold, gold + 250);
    EXPECT_EQ(game().away.treasures, 1u);
    EXPECT_DOUBLE_EQ(game().away.treasure_gold, 250);
    EXPECT_EQ(manager_events("game-changed").size(), 1u);
    EXPECT_EQ(call("pet-0000000a", "pet_collect").value, 0.0);  // taken

    offer("pet-0000000b", 250, 180.0);
    EXPECT_EQ(call("pet-0000000b", "pet_collect").value, 0.0);  // too old, and gone
    EXPECT_TRUE(app->treasure_offers.lock()->empty());
    EXPECT_EQ(game().away.treasures, 1u);
}

}  // namespace
