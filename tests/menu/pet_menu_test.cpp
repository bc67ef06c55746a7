#include "menu/pet_menu.h"

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "commands/shell_ops.h"
#include "menu/actions.h"
#include "menu/menu_fixture.h"

namespace menu {
namespace {

using shell::MenuItem;
using testing_support::eventually;

std::vector<std::string> texts_of(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const MenuItem& item : items)
        out.push_back(item.kind == MenuItem::Kind::Separator ? "-" : item.text + (item.checked ? " *" : ""));
    return out;
}

const MenuItem& submenu(const std::vector<MenuItem>& items, const std::string& text) {
    for (const MenuItem& item : items)
        if (item.text == text) return item;
    static const MenuItem none;
    ADD_FAILURE() << "no " << text;
    return none;
}

TEST(PetMenuItems, RowsFollowCareTheSheetAndTheInstance) {
    state::Instance cat;
    cat.id = "0000aaaa";
    cat.scale = 0.5;
    struct Case {
        const char* name;
        bool care, animation, stay;
        std::vector<std::string> want;
    } cases[] = {
        {"care off",
         false,
         false,
         false,
         {"Wave", "Jump", "Take a nap", "Stay here", "Size", "Running Backwards? Flip Direction", "-", "Send home",
          "Open Purrlocke\u2026"}},
        {"care on, staying",
         true,
         false,
         true,
         {"Feed", "Play", "-", "Wave", "Jump", "Take a nap", "Stay here *", "Size", "Running Backwards? Flip Direction",
          "-", "Send home", "Open Purrlocke\u2026"}},
        {"an animation pet naps not",
         false,
         true,
         false,
         {"Wave", "Jump", "Stay here", "Size", "Running Backwards? Flip Direction", "-", "Send home",
          "Open Purrlocke\u2026"}},
    };
    for (const Case& c : cases) {
        cat.stay = c.stay;
        EXPECT_EQ(texts_of(pet_menu_items(cat, c.care, c.animation)), c.want) << c.name;
    }
    const auto menu = pet_menu_items(cat, true, false);
    EXPECT_EQ(texts_of(submenu(menu, "Feed").children), (std::vector<std::string>{"Snack", "Meal", "Treat"}));
    EXPECT_EQ(submenu(menu, "Feed").children[1].id, "pet:0000aaaa:feed-meal");
    EXPECT_EQ(menu[1].id, "pet:0000aaaa:play");
    EXPECT_EQ(menu.back().id, "app:open");
    EXPECT_EQ(menu[menu.size() - 2].id, "pet:0000aaaa:home");
    EXPECT_EQ(menu[menu.size() - 4].id, "pet:0000aaaa:flip-run");
}

TEST(PetMenuItems, TheSizeNearestTheScaleIsChecked) {
    struct Case {
        double scale;
        std::vector<std::string> want;
    } cases[] = {
        {0.5, {"Small", "Medium *", "Large", "Huge"}},
        {0.355, {"Small *", "Medium", "Large", "Huge"}},
        {0.6, {"Small", "Medium", "Large", "Huge"}},
        {1.0, {"Small", "Medium", "Large", "Huge *"}},
        {0.74, {"Small", "Medium", "Large", "Huge"}},  // 0.01 away is not within
    };
    state::Instance cat;
    cat.id = "0000aaaa";
    for (const Case& c : cases) {
        cat.scale = c.scale;
        const auto menu = pet_menu_items(cat, false, false);
        const MenuItem& size = submenu(menu, "Size");
        EXPECT_EQ(texts_of(size.children), c.want) << c.scale;
        EXPECT_EQ(size.children[3].id, "pet:0000aaaa:size-xl");
    }
}

struct PetMenu : testing::MenuFixture {};

TEST_F(PetMenu, StayFlipsTellsThePetAndIsSaved) {
    dispatch_app_action(shell, "pet:0000aaaa:stay");
    EXPECT_TRUE(entry("pet-0000aaaa")->instance.stay);
    EXPECT_EQ(texts(first).back(), R"({"type":"stay","stay":true})");
    EXPECT_NE(file(app->paths.instances).find("\"stay\": true"), std::string::npos);
    dispatch_app_action(shell, "pet:0000aaaa:stay");
    EXPECT_FALSE(entry("pet-0000aaaa")->instance.stay);
    EXPECT_EQ(texts(first).back(), R"({"type":"stay","stay":false})");
    EXPECT_TRUE(texts(second).empty());
}

TEST_F(PetMenu, SendHomeClosesOnlyThatInstance) {
    dispatch_app_action(shell, "pet:0000bbbb:home");
    EXPECT_EQ(table_size(), 1u);
    EXPECT_TRUE(entry("pet-0000aaaa"));
    EXPECT_EQ(manager_events("instances-changed").size(), 1u);
    dispatch_app_action(shell, "pet:0000bbbb:home");  // gone already: nothing
    EXPECT_EQ(manager_events("instances-changed").size(), 1u);
}

TEST_F(PetMenu, SizeChangesOneInstanceAndLeavesTheSettingAlone) {
    dispatch_app_action(shell, "pet:0000bbbb:size-xl");
    EXPECT_EQ(entry("pet-0000bbbb")->instance.scale, 1.0);
    EXPECT_EQ(entry("pet-0000aaaa")->instance.scale, 0.5);
    EXPECT_EQ(texts(second).back(), R"({"type":"setScale","scale":1.0})");
    EXPECT_TRUE(app->settings.copy().pet_scales.empty());
    dispatch_app_action(shell, "pet:0000bbbb:size-xxl");  // no such size
    EXPECT_EQ(entry("pet-0000bbbb")->instance.scale, 1.0);
}

TEST_F(PetMenu, WaveGoesToThatPetOnly) {
    dispatch_app_action(shell, "pet:0000aaaa:wave");
    dispatch_app_action(shell, "pet:0000aaaa:sleep");
    EXPECT_EQ(texts(first), (std::vector<std::string>{R"({"type":"command","command":"wave"})",
                                                      R"({"type":"command","command":"sleep"})"}));
    EXPECT_TRUE(texts(second).empty());
    dispatch_app_action(shell, "pet:0000ffff:wave");  // a pet that went home
    EXPECT_TRUE(texts(second).empty());
}

TEST_F(PetMenu, FlipTwicePutsTheKeyIntoTheListAndTakesItOut) {
    // The flip is a job of the commands' blocking pool.
    auto runtime = std::make_shared<commands::Runtime>(1, 1);
    shell.manage(runtime);
    dispatch_app_action(shell, "pet:0000aaaa:flip-run");
    ASSERT_TRUE(eventually([&] { return app->settings.copy().run_flipped == std::vector<std::string>{"l_cat"}; }));
    dispatch_app_action(shell, "pet:0000bbbb:flip-run");
    ASSERT_TRUE(eventually([&] { return app->settings.copy().run_flipped.empty(); }));
    EXPECT_TRUE(eventually([&] { return manager_events("settings-changed").size() == 2; }));
}

TEST_F(PetMenu, TheContextMenuCommandShowsTheCallersMenu) {
    commands::Dispatcher dispatcher(shell, commands::served_commands(), std::make_shared<commands::Runtime>());
    dispatcher.install();
    app->settings.with([](settings::Settings& s) { s.care = false; });
    auto shown = shell.call_and_wait("pet-0000bbbb", "pet_context_menu");
    ASSERT_TRUE(shown.ok) << shown.error;
    ASSERT_EQ(shell.menus().size(), 1u);
    EXPECT_EQ(shell.menus()[0].window, "pet-0000bbbb");
    EXPECT_EQ(shell.menus()[0].items[0].id, "pet:0000bbbb:wave");

    auto stranger = shell.call_and_wait("pet-0000ffff", "pet_context_menu");
    EXPECT_FALSE(stranger.ok);
    EXPECT_EQ(stranger.error, "pet-0000ffff");

    // No menu on the screen: the page hears why.
    shell.refuse_menus("The menu could not be shown.");
    auto refused = shell.call_and_wait("pet-0000bbbb", "pet_context_menu");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "The menu could not be shown.");
    EXPECT_EQ(shell.menus().size(), 1u);

    // A choice from the menu reaches the menu actions.
    shell.set_menu_event_handler([this](const std::string& id) { dispatch_app_action(shell, id); });
    shell.refuse_menus(std::nullopt);
    ASSERT_TRUE(shell.call_and_wait("pet-0000bbbb", "pet_context_menu").ok);
    ASSERT_TRUE(shell.choose_menu("pet:0000bbbb:wave"));
    ASSERT_TRUE(eventually([&] {
        shell.drain_main();
        return !texts(second).empty();
    }));
    EXPECT_EQ(texts(second).back(), R"({"type":"command","command":"wave"})");
}

TEST_F(PetMenu, AChoiceFromThePetsMenuRunsLikeAnyMenuItem) {
    commands::Dispatcher dispatcher(shell, commands::served_commands(), std::make_shared<commands::Runtime>());
    dispatcher.install();
    shell.set_menu_event_handler([this](const std::string& id) { dispatch_app_action(shell, id); });
    ASSERT_TRUE(shell.call_and_wait("pet-0000bbbb", "pet_context_menu").ok);
    ASSERT_TRUE(shell.choose_menu("pet:0000bbbb:wave"));
    ASSERT_TRUE(eventually([&] {
        shell.drain_main();
        return texts(second).size() >= 2;
    }));
    EXPECT_EQ(texts(second), (std::vector<std::string>{R"({"type":"attention","on":false})",
                                                       R"({"type":"command","command":"wave"})"}));
    EXPECT_TRUE(texts(first).empty());
}

TEST_F(PetMenu, APagePopsUpAMenuAndGetsTheChoice) {
    commands::Dispatcher dispatcher(shell, commands::served_commands(), std::make_shared<commands::Runtime>());
    dispatcher.install();
    const json::Value items = json::read(R"([
        {"id": "zip", "text": "Zip…"},
        {"kind": "separator"},
        {"kind": "check", "id": "c", "text": "Checked", "checked": true, "accelerator": "Ctrl+K"},
        {"kind": "submenu", "id": "s", "text": "More", "items": [{"id": "deep", "text": "Deep", "enabled": false}]}
    ])").value();
    auto call = shell.call("manager", "menu:popup", json::Value{{"items", items}});
    ASSERT_TRUE(eventually([&] { return shell.menus().size() == 1; }));
    const auto menus = shell.menus();  // a copy: the shell hands out its list by value
    const auto& menu = menus[0].items;
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[2].kind, MenuItem::Kind::Check);
    EXPECT_TRUE(menu[2].checked);
    EXPECT_EQ(menu[2].accelerator, "Ctrl+K");
    EXPECT_FALSE(menu[3].children.at(0).enabled);
    ASSERT_TRUE(shell.choose_menu("deep"));
    auto reply = call.get();
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value, "deep");

    auto dismissed = shell.call("manager", "menu:popup", json::Value{{"items", items}});
    ASSERT_TRUE(eventually([&] { return shell.menus().size() == 2; }));
    shell.choose_menu(std::nullopt);
    EXPECT_TRUE(dismissed.get().value.is_null());
}

TEST(MenuEntries, BadMenusAreRefused) {
    struct Case {
        const char* json;
        const char* why;
    } cases[] = {
        {R"({"id": "a"})", "menu entries must be a list"},
        {R"([{"text": "no id"}])", "a menu entry needs `id`"},
        {R"([{"id": "a"}])", "a menu entry needs `text`"},
        {R"([{"kind": "radio", "id": "a", "text": "A"}])", "unknown menu entry kind radio"},
        {R"([{"id": 3, "text": "A"}])", "`id` of a menu entry must be a string"},
        {R"([{"id": "a", "text": "A", "enabled": "yes"}])", "`enabled` of a menu entry must be a boolean"},
        {R"([{"kind": "submenu", "text": "S"}])", "a submenu needs `items`"},
        {R"([{"kind":"submenu","text":"1","items":[{"kind":"submenu","text":"2","items":[{"kind":"submenu","text":"3","items":[{"kind":"submenu","text":"4","items":[{"kind":"submenu","text":"5","items":[]}]}]}]}]}])",
         "the menu is nested too deeply"},
    };
    for (const Case& c : cases) {
        auto read = commands::read_menu_entries(json::read(c.json).value());
        ASSERT_FALSE(read.ok()) << c.json;
        EXPECT_EQ(read.error().message, c.why) << c.json;
    }
    json::Value many = json::Value::array();
    for (int i = 0; i < 201; ++i) many.push_back(json::Value{{"kind", "separator"}});
    EXPECT_EQ(commands::read_menu_entries(many).error().message, "the menu has too many entries");
    EXPECT_TRUE(commands::read_menu_entries(json::read("[]").value()).ok());
}

}  // namespace
}  // namespace menu
