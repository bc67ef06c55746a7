#include "menu/actions.h"

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "commands/manager/app_action.h"
#include "menu/menu_fixture.h"

namespace menu {
namespace {

using Kind = Action::Kind;
using testing_support::eventually;

TEST(ParseAction, EveryFamilyAndItsBadForms) {
    struct Case {
        const char* id;
        std::optional<Action> want;
    } cases[] = {
        {"summon:l_cat", Action{Kind::Summon, "l_cat", {}, 0}},
        {"summon:", Action{Kind::Summon, "", {}, 0}},
        {"buddy:show", Action{Kind::BuddyShow, {}, {}, 0}},
        {"buddy:glass", Action{Kind::BuddyGlass, {}, {}, 0}},
        {"buddy:focus-resume", Action{Kind::BuddyFocusResume, {}, {}, 0}},
        {"buddy:timer-90", Action{Kind::BuddyTimer, {}, {}, 90}},
        {"buddy:timer-+90", Action{Kind::BuddyTimer, {}, {}, 90}},
        {"buddy:timer-4294967295", Action{Kind::BuddyTimer, {}, {}, 4294967295u}},
        {"buddy:timer-4294967296", std::nullopt},
        {"buddy:timer-99999999999999999999999", std::nullopt},
        {"buddy:timer--5", std::nullopt},
        {"buddy:timer-", std::nullopt},
        {"buddy:timer-+", std::nullopt},
        {"buddy:timer-9a", std::nullopt},
        {"buddy:nap", std::nullopt},
        {"dnd:1h", Action{Kind::DndHour, {}, {}, 0}},
        {"dnd:tomorrow", Action{Kind::DndTomorrow, {}, {}, 0}},
        {"dnd:off", Action{Kind::DndOff, {}, {}, 0}},
        {"dnd:2h", std::nullopt},
        {"pet:0000aaaa:wave", Action{Kind::Pet, "0000aaaa", "wave", 0}},
        {"pet:0000aaaa:feed-snack", Action{Kind::Pet, "0000aaaa", "feed-snack", 0}},
        {"pet::wave", Action{Kind::Pet, "", "wave", 0}},
        {"pet:0000aaaa", std::nullopt},
        {"app:open", Action{Kind::Open, {}, {}, 0}},
        {"app:dismiss-all", Action{Kind::DismissAll, {}, {}, 0}},
        {"app:quit", Action{Kind::Quit, {}, {}, 0}},
        {"app:Quit", std::nullopt},
        {"app:", std::nullopt},
        {"none", std::nullopt},
        {"", std::nullopt},
        {"APP:open", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_action(c.id), c.want) << c.id;
}

TEST(AppActionWords, OnlyTheManagersWords) {
    using commands::manager::app_action_id;
    EXPECT_EQ(app_action_id("hide"), "app:hide");
    EXPECT_EQ(app_action_id("dismiss-all"), "app:dismiss-all");
    EXPECT_EQ(app_action_id("dnd-tomorrow"), "dnd:tomorrow");
    EXPECT_EQ(app_action_id("dnd-1h"), "dnd:1h");
    for (const char* other : {"dnd-2h", "open", "login", "", "Hide", "app:hide"}) EXPECT_FALSE(app_action_id(other)) << other;
}

struct Actions : testing::MenuFixture {};

TEST_F(Actions, PauseTogglesTellsThePetsAndIsSaved) {
    dispatch_app_action(shell, "app:pause");
    EXPECT_TRUE(app->paused);
    EXPECT_NE(file(app->paths.run).find("\"paused\": true"), std::string::npos);
    EXPECT_EQ(texts(first).back(), R"({"type":"paused","paused":true})");
    EXPECT_EQ(manager_events("run-state-changed").size(), 1u);
    dispatch_app_action(shell, "app:pause");
    EXPECT_FALSE(app->paused);
    EXPECT_NE(file(app->paths.run).find("\"paused\": false"), std::string::npos);
}

TEST_F(Actions, HideTwiceRestoresButFullScreenKeepsThePetsHidden) {
    dispatch_app_action(shell, "app:hide");
    EXPECT_TRUE(app->hidden);
    EXPECT_EQ(texts(second).back(), R"({"type":"hidden","hidden":true})");
    EXPECT_EQ(shell.window("pet-0000aaaa")->visible, false);

    app->full_screen = true;
    dispatch_app_action(shell, "app:hide");
    EXPECT_FALSE(app->hidden);
    EXPECT_EQ(texts(second).back(), R"({"type":"hidden","hidden":true})");  // still hidden by the full screen
    EXPECT_EQ(shell.window("pet-0000aaaa")->visible, false);
    EXPECT_NE(file(app->paths.run).find("\"hidden\": false"), std::string::npos);
}

TEST_F(Actions, DoNotDisturbSetsItsEndSavesAndWakesTheBuddy) {
    dispatch_app_action(shell, "dnd:1h");
    const std::uint64_t until = app->dnd_until;
    EXPECT_GT(until, 0u);
    EXPECT_NE(file(app->paths.run).find("\"dnd_until\": " + std::to_string(until)), std::string::npos);
    EXPECT_TRUE(app->buddy_mailbox.requests.signal);
    EXPECT_FALSE(app->buddy_mailbox.requests.show);
    dispatch_app_action(shell, "dnd:tomorrow");
    EXPECT_GT(app->dnd_until, 0u);
    dispatch_app_action(shell, "dnd:off");
    EXPECT_EQ(app->dnd_until, 0u);
    EXPECT_EQ(manager_events("run-state-changed").size(), 3u);

    dispatch_app_action(shell, "buddy:show");
    EXPECT_TRUE(app->buddy_mailbox.requests.show);
}

TEST_F(Actions, DismissAllClosesEveryPetThenSavesOnce) {
    dispatch_app_action(shell, "app:dismiss-all");
    EXPECT_EQ(table_size(), 0u);
    EXPECT_EQ(manager_events("instances-changed").size(), 1u);
    EXPECT_EQ(file(app->paths.instances), "[]");
    std::vector<std::string> closed;
    for (const auto& op : shell.window_ops())
        if (op.op == "close_window") closed.push_back(op.window);
    EXPECT_EQ(closed, (std::vector<std::string>{"pet-0000aaaa", "pet-0000bbbb"}));

    shell.clear_records();
    dispatch_app_action(shell, "app:dismiss-all");  // nobody out: nothing saved or sent
    EXPECT_TRUE(manager_events("instances-changed").empty());
}

TEST_F(Actions, SummonBringsAPetOutAndAnEmptyKeyOnlyFails) {
    dispatch_app_action(shell, "summon:l_dog");
    EXPECT_TRUE(eventually([&] { return table_size() == 3; }));
    dispatch_app_action(shell, "summon:");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(table_size(), 3u);
}

TEST_F(Actions, OpenAndTabActionsOpenTheManagerOnTheirTab) {
    dispatch_app_action(shell, "app:new-note");
    auto tabs = manager_events("open-tab");
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].payload, "notes:new");
    dispatch_app_action(shell, "app:system");
    EXPECT_EQ(manager_events("open-tab").back().payload, "system");
}

TEST_F(Actions, LoginFlipsTheSettingAndSavesIt) {
    dispatch_app_action(shell, "app:login");
    EXPECT_TRUE(app->settings.copy().launch_at_login);
    EXPECT_NE(file(app->paths.settings).find("\"launchAtLogin\": true"), std::string::npos);
    EXPECT_EQ(manager_events("settings-changed").size(), 1u);
}

TEST_F(Actions, UnknownIdsDoNothing) {
    for (const char* id : {"app:reboot", "pet:0000aaaa", "pet::home", "buddy:timer-x", "dnd:", "whatever"})
        dispatch_app_action(shell, id);
    EXPECT_EQ(table_size(), 2u);
    EXPECT_TRUE(shell.events().empty());
    EXPECT_TRUE(shell.window_ops().empty());
}

TEST_F(Actions, TheAppActionCommand) {
    commands::Dispatcher dispatcher(shell, commands::served_commands(), std::make_shared<commands::Runtime>());
    dispatcher.install();
    auto refused = shell.call_and_wait("manager", "app_action", json::Value{{"action", "dnd-2h"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "unknown action");
    auto done = shell.call_and_wait("manager", "app_action", json::Value{{"action", "pause"}});
    EXPECT_TRUE(done.ok) << done.error;
    EXPECT_TRUE(app->paused);
}

}  // namespace
}  // namespace menu
