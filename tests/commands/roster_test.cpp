// Summoning, dismissing, scaling and flipping pets from the manager.
#include "commands/manager/roster.h"

#include <gtest/gtest.h>

#include "commands/manager_fixture.h"
#include "windows/pet.h"

namespace commands::manager {
namespace {

using Roster = testing::ManagerFixture;

// Summoning a pet that is already out adds an instance and does not hand back the old one: three
// calls with one key leave three instances.
TEST_F(Roster, SummonGivesAnotherInstanceEachTimeAndAnnouncesIt) {
    const std::string key = add_codex_pet("mochi");
    shell.clear_records();
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        const shell::Reply reply = call("summon", {{"key", key}});
        ASSERT_TRUE(reply.ok) << reply.error;
        ASSERT_TRUE(reply.value.is_string());
        ids.push_back(reply.value.get<std::string>());
    }
    EXPECT_EQ(instance_ids().size(), 3u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_EQ(manager_events("instances-changed").size(), 3u);
}

TEST_F(Roster, SummonOfAnUnknownPetFailsButStillUnhides) {
    // Set by hand, as if the user had hidden the pets. The command clears it even though the
    // lookup fails, but with no new instance there is nothing to announce as instances-changed.
    app->hidden = true;
    const shell::Reply reply = call("summon", {{"key", "l_nobody"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "pet not found: l_nobody");
    EXPECT_FALSE(app->hidden.load());
    EXPECT_TRUE(manager_events("instances-changed").empty());
}

TEST_F(Roster, SummonManySkipsRepeatsAndStopsAtTheFirstFailure) {
    const std::string a = add_codex_pet("mochi");
    const std::string b = add_codex_pet("pebble");
    struct Case {
        std::vector<std::string> keys;
        std::string outcome;
        std::size_t out;
    };
    // The repeated key in the first row is dropped, so two pets come out. In the second row the
    // unknown key ends the run after one pet, and the last key is never tried. The failure travels
    // inside the value, so the reply itself is still ok. The announcements expected for the three
    // rows are 3, 2 and 1.
    const std::vector<Case> cases = {
        {{a, b, a}, R"({"done":2,"error":null})", 2},
        {{a, "l_nobody", b}, R"({"done":1,"error":"pet not found: l_nobody"})", 1},
        {{}, R"({"done":0,"error":null})", 0},
    };
    for (const Case& c : cases) {
        // Each row counts the instances that are out, so the ones left by the row before have to
        // go first.
        for (const std::string& id : instance_ids()) windows::close_pet_window(shell, id);
        // Cleared after the closing, so that only what summon_many sends is counted.
        shell.clear_records();
        const shell::Reply reply = call("summon_many", {{"keys", c.keys}});
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(json::write_compact(reply.value), c.outcome);
        EXPECT_EQ(instance_ids().size(), c.out);
        // One announcement per pet that came out, and one at the end.
        EXPECT_EQ(manager_events("instances-changed").size(), c.out + 1);
    }
}

TEST_F(Roster, SummonManyWithNothingShowsHiddenPetsAgain) {
    app->hidden = true;
    // An empty list is no early return: the pets are shown again, and both the instances and the
    // run state are announced once.
    const shell::Reply reply = call("summon_many", {{"keys", json::Value::array()}});
    ASSERT_TRUE(reply.ok);
    EXPECT_FALSE(app->hidden.load());
    EXPECT_EQ(manager_events("instances-changed").size(), 1u);
    EXPECT_EQ(manager_events("run-state-changed").size(), 1u);
}

TEST_F(Roster, DismissClosesByIdAndDismissPetEveryInstanceOfThePet) {
    // These keys have no pet in the library. Dismissing goes by the instances that are out, so the
    // test needs no pet files.
    put_out("l_cat", "0000000a");
    put_out("l_cat", "0000000b");
    put_out("l_cat", "0000000c");
    put_out("l_dog", "0000000d");

    // An id that is not out counts as success, and since nothing closed the manager is told
    // nothing.
    ASSERT_TRUE(call("dismiss", {{"instanceId", "ffffffff"}}).ok);
    EXPECT_TRUE(shell.events_for("manager").empty());

    ASSERT_TRUE(call("dismiss", {{"instanceId", "0000000b"}}).ok);
    EXPECT_EQ(instance_ids(), (std::vector<std::string>{"0000000a", "0000000c", "0000000d"}));
    EXPECT_EQ(manager_events("instances-changed").size(), 1u);

    shell.clear_records();
    // Instances a and c are still out for this key. Both close under a single announcement, not
    // one for each window.
    ASSERT_TRUE(call("dismiss_pet", {{"key", "l_cat"}}).ok);
    EXPECT_EQ(instance_ids(), (std::vector<std::string>{"0000000d"}));
    EXPECT_EQ(manager_events("instances-changed").size(), 1u);
    EXPECT_FALSE(shell.has_window("pet-0000000a"));

    // Keys compare exactly.
    shell.clear_records();
    ASSERT_TRUE(call("dismiss_pet", {{"key", "L_DOG"}}).ok);
    EXPECT_EQ(instance_ids().size(), 1u);
    // Unlike summon_many, an unknown key does not end the run: "l_x" matches nothing and "l_dog"
    // after it is still dismissed.
    ASSERT_TRUE(call("dismiss_many", {{"keys", {"l_x", "l_dog"}}}).ok);
    EXPECT_TRUE(instance_ids().empty());
}

TEST_F(Roster, SetPetScaleClampsStoresAndTellsThePetsWindows) {
    const std::uint32_t cat = put_out("l_cat", "0000000a");
    const std::uint32_t dog = put_out("l_dog", "0000000b");
    struct Case {
        double asked, stored;
    };
    // The stored scale is held between 0.25 and 1.5: 3 comes down to 1.5, 0.1 and -4 come up to
    // 0.25, and 0.37 is kept as asked. The last row must store 0.25, because the check of the
    // instances file after the loop looks for that number.
    for (const Case& c : std::vector<Case>{{3, 1.5}, {0.1, 0.25}, {0.37, 0.37}, {-4, 0.25}}) {
        shell.clear_records();
        ASSERT_TRUE(call("set_pet_scale", {{"key", "l_cat"}, {"scale", c.asked}}).ok);
        EXPECT_DOUBLE_EQ(app->settings.copy().pet_scales.at("l_cat"), c.stored);
        // The scale lives in two places, the settings by pet key and the running instance by
        // window label, and the two must agree.
        EXPECT_DOUBLE_EQ(app->instances.lock()->at("pet-0000000a").instance.scale, c.stored);
        ASSERT_FALSE(shell.channel_texts(cat).empty());
        EXPECT_NE(shell.channel_texts(cat).back().find("setScale"), std::string::npos);
        // The order is part of the check: the settings are announced before the instances.
        EXPECT_EQ(manager_event_names(), (std::vector<std::string>{"settings-changed", "instances-changed"}));
    }
    EXPECT_TRUE(shell.channel_texts(dog).empty());
    EXPECT_NE(file(app->paths.instances).find("0.25"), std::string::npos);
}

TEST_F(Roster, SetPetScaleOfAPetThatIsNotOutIsStoredAllTheSame) {
    // No window and no library entry exist for this key. The scale is kept by key alone, and both
    // events go out just the same.
    ASSERT_TRUE(call("set_pet_scale", {{"key", "l_ghost"}, {"scale", 0.8}}).ok);
    EXPECT_DOUBLE_EQ(app->settings.copy().pet_scales.at("l_ghost"), 0.8);
    EXPECT_EQ(manager_event_names(), (std::vector<std::string>{"settings-changed", "instances-changed"}));
}

TEST_F(Roster, SetRunFlippedKeepsOneEntryAtTheEndAndTellsEveryPet) {
    const std::uint32_t dog = put_out("l_dog", "0000000b");
    // The repeated key is planted in the settings directly. Switching on removes both "l_cat"
    // entries and then adds one at the end, which gives dog, emu, cat.
    app->settings.lock()->run_flipped = {"l_cat", "l_dog", "l_cat", "l_emu"};
    ASSERT_TRUE(call("set_run_flipped", {{"key", "l_cat"}, {"flipped", true}}).ok);
    EXPECT_EQ(app->settings.copy().run_flipped, (std::vector<std::string>{"l_dog", "l_emu", "l_cat"}));
    // Every page hears of it, not only the pet's own.
    ASSERT_EQ(shell.channel_texts(dog).size(), 1u);
    EXPECT_NE(shell.channel_texts(dog)[0].find("\"type\":\"settings\""), std::string::npos);
    EXPECT_EQ(manager_events("settings-changed").size(), 1u);

    // Switching off has to remove every copy, as a single one left behind would keep the pet
    // flipped.
    app->settings.lock()->run_flipped = {"l_cat", "l_dog", "l_cat"};
    ASSERT_TRUE(call("set_run_flipped", {{"key", "l_cat"}, {"flipped", false}}).ok);
    EXPECT_EQ(app->settings.copy().run_flipped, (std::vector<std::string>{"l_dog"}));
}

TEST_F(Roster, ArgumentsThatDoNotDecodeChangeNothing) {
    struct Case {
        std::string command;
        json::Value args;
        std::string error;
    };
    // Each row breaks one argument, by leaving it out or giving it the wrong type, and the error
    // names the argument and the command.
    const std::vector<Case> cases = {
        {"summon", json::Value::object(), "command summon missing required key key"},
        {"set_pet_scale", {{"key", "l_cat"}, {"scale", "big"}},
         "invalid args `scale` for command `set_pet_scale`: expected a number, found a string"},
        {"set_run_flipped", {{"key", "l_cat"}}, "command set_run_flipped missing required key flipped"},
        {"summon_many", {{"keys", "l_cat"}},
         "invalid args `keys` for command `summon_many`: expected a list of strings, found a string"},
        {"dismiss", {{"id", "0000000a"}}, "command dismiss missing required key instanceId"},
    };
    // The pet that is out gives the last row something to lose: it names this very instance, but
    // under "id" and not "instanceId", so nothing may close.
    put_out("l_cat", "0000000a");
    for (const Case& c : cases) {
        const shell::Reply reply = call(c.command, c.args);
        EXPECT_FALSE(reply.ok) << c.command;
        EXPECT_EQ(reply.error, c.error);
    }
    EXPECT_EQ(instance_ids().size(), 1u);
    EXPECT_TRUE(app->settings.copy().pet_scales.empty());
    // The records were not cleared after put_out, so this also relies on put_out sending the
    // manager nothing.
    EXPECT_TRUE(shell.events_for("manager").empty());
}

}  // namespace
}  // namespace commands::manager
