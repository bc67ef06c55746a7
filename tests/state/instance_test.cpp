#include "state/app_state.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using state::Instance;
using state::Lane;

TEST(InstanceForms, CompactRecord) {
    Instance fresh{"1a2b3c4d", "l_cat", 0.5, std::nullopt, std::nullopt, false, Lane::Bottom};
    EXPECT_EQ(state::instance_list_compact({fresh}),
              R"([{"id":"1a2b3c4d","petKey":"l_cat","scale":0.5,"x":null,"y":null,"stay":false,"lane":"bottom"}])");
    Instance placed{"ff", "l_\"q\"\xC3\xA9", 1.0, 812.0, -3.0, true, Lane::Top};
    std::string out;
    state::write_instance_compact(out, placed);
    EXPECT_EQ(out, "{\"id\":\"ff\",\"petKey\":\"l_\\\"q\\\"\xC3\xA9\",\"scale\":1.0,\"x\":812.0,\"y\":-3.0,"
                   "\"stay\":true,\"lane\":\"top\"}");
    EXPECT_EQ(state::instance_list_compact({}), "[]");
}

TEST(InstanceForms, PrettyFileLayout) {
    Instance a{"0fffffff", "l_cat", 0.5, 812.0, 641.0, false, Lane::Bottom};
    Instance b{"9abcdef0", "l_dog", 1.5, std::nullopt, std::nullopt, true, Lane::Bottom};
    const char* expected =
        "[\n"
        "  {\n"
        "    \"id\": \"0fffffff\",\n"
        "    \"petKey\": \"l_cat\",\n"
        "    \"scale\": 0.5,\n"
        "    \"x\": 812.0,\n"
        "    \"y\": 641.0,\n"
        "    \"stay\": false,\n"
        "    \"lane\": \"bottom\"\n"
        "  },\n"
        "  {\n"
        "    \"id\": \"9abcdef0\",\n"
        "    \"petKey\": \"l_dog\",\n"
        "    \"scale\": 1.5,\n"
        "    \"x\": null,\n"
        "    \"y\": null,\n"
        "    \"stay\": true,\n"
        "    \"lane\": \"bottom\"\n"
        "  }\n"
        "]";
    EXPECT_EQ(state::instance_list_pretty({a, b}), expected);
    EXPECT_EQ(state::instance_list_pretty({}), "[]");
}

TEST(InstanceForms, LaneField) {
    std::string out = "{";
    state::write_lane_field(out, Lane::Top);
    out += "}";
    EXPECT_EQ(out, R"({"lane":"top"})");
    out = R"({"a":1)";
    state::write_lane_field(out, Lane::Bottom);
    EXPECT_EQ(out, R"({"a":1,"lane":"bottom")");
}

TEST(InstanceTable, SnapshotIsSortedByIdBytes) {
    state::AppState app(state::DataPaths::in("/tmp/unused"));
    for (const char* id : {"a0000000", "0fffffff", "9abcdef0", "0fff", "\xC3\xA9"}) {
        state::PetWindow w;
        w.instance.id = id;
        w.instance.pet_key = "l_cat";
        app.instances.lock()->emplace(state::pet_window_label(id), std::move(w));
    }
    std::vector<std::string> ids;
    for (const auto& i : state::snapshot_instances(app)) ids.push_back(i.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"0fff", "0fffffff", "9abcdef0", "a0000000", "\xC3\xA9"}));
}

TEST(AppStateParts, StartValues) {
    state::AppState app(state::DataPaths::in("/data"));
    EXPECT_EQ(app.paths.all().front(), std::filesystem::path("/data/settings.json"));
    EXPECT_EQ(app.paths.all()[1], std::filesystem::path("/data/instances.json"));
    EXPECT_EQ(app.paths.run, std::filesystem::path("/data/run.json"));
    EXPECT_EQ(app.settings.copy(), settings::default_settings());
    EXPECT_TRUE(app.instances.copy().empty());
    EXPECT_FALSE(app.pets_hidden());
    app.full_screen = true;
    EXPECT_TRUE(app.pets_hidden());
    EXPECT_EQ(app.dnd_until.load(), 0u);
    EXPECT_EQ(app.game.copy().state.gold, 1000.0);
    EXPECT_FALSE(app.card_state.copy().owner.has_value());
}

TEST(AppStateParts, WakeEndsTheWaitAndClearsTheFlag) {
    state::Wake wake;
    EXPECT_FALSE(wake.wait_for(std::chrono::milliseconds(1)));
    std::thread t([&] { wake.wake(); });
    EXPECT_TRUE(wake.wait_for(std::chrono::seconds(10)));
    t.join();
    EXPECT_FALSE(wake.pending());
}

}  // namespace
