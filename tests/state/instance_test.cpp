/*
 * Checks the JSON forms of a pet instance, the mapping between window labels and ids, and the
 * lists of instances that are derived from the application state. The list tests place windows
 * directly in the instance table, keyed by label, and fill the restoring and held-back lists by
 * hand before asking for a snapshot or a save list. Splitting saved pets works from a library and
 * a list alone. The last tests cover the start values and the wake flag. Each test builds its own
 * state.
 */
#include "state/app_state.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using state::Instance;
using state::Lane;

TEST(InstanceForms, CompactRecord) {
    // An instance without a position still writes x and y, as null, so the set of keys is the same
    // for all records.
    Instance fresh{"1a2b3c4d", "l_cat", 0.5, std::nullopt, std::nullopt, false, Lane::Bottom};
    EXPECT_EQ(state::instance_list_compact({fresh}),
              R"([{"id":"1a2b3c4d","petKey":"l_cat","scale":0.5,"x":null,"y":null,"stay":false,"lane":"bottom"}])");
    // Quotes in the key are escaped, while the two UTF-8 bytes C3 A9 pass through unchanged. Whole
    // coordinates keep their fraction, as in 812.0.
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
    // An empty list stays on one line in the pretty form too.
    EXPECT_EQ(state::instance_list_pretty({}), "[]");
}

// The field is appended to an object still being written, so the comma depends on the text so far:
// none right after "{", one after an earlier member. Closing the object is left to the caller.
TEST(InstanceForms, LaneField) {
    std::string out = "{";
    state::write_lane_field(out, Lane::Top);
    out += "}";
    EXPECT_EQ(out, R"({"lane":"top"})");
    out = R"({"a":1)";
    state::write_lane_field(out, Lane::Bottom);
    EXPECT_EQ(out, R"({"a":1,"lane":"bottom")");
}

// A label names its pet by what follows the one "pet-" the program puts in
// front of the id, whatever the id itself begins with; a bare id names the
// same pet.
TEST(PetWindowLabel, OnePrefixComesOffAndGoesBackOn) {
    struct Case {
        const char* window;
        const char* id;
        const char* label;
    };
    // One prefix is removed at most, so "pet-pet-1" gives the id "pet-1". "petx" lacks the hyphen
    // and counts as a bare id, and "pet-" alone names the empty id.
    for (const Case& c : {Case{"pet-0000000a", "0000000a", "pet-0000000a"},
                          Case{"0000000a", "0000000a", "pet-0000000a"},
                          Case{"pet-pet-1", "pet-1", "pet-pet-1"},
                          Case{"pet-", "", "pet-"},
                          Case{"petx", "petx", "pet-petx"}}) {
        EXPECT_EQ(state::pet_instance_id(c.window), c.id) << c.window;
        EXPECT_EQ(state::pet_label_of(c.window), c.label) << c.window;
        // Building a label from the id and normalising it again must not add a second prefix.
        EXPECT_EQ(state::pet_label_of(state::pet_window_label(c.id)), c.label) << c.window;
    }
}

TEST(InstanceTable, SnapshotIsSortedByIdBytes) {
    state::AppState app(state::DataPaths::in("/tmp/unused"));
    // Covers a prefix ("0fff" before "0fffffff") and a non-ASCII id. The byte C3 sorts after the
    // ASCII letters only when bytes compare as unsigned; as signed chars it would come first.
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

// What every save of instances.json writes: the pets out, those still to be
// restored and those held back because their folder did not load, each id
// once with the table's entry first, sorted by id.
TEST(InstancesToSave, PetsOutWaitingAndHeldBackEachOnceSortedById) {
    state::AppState app(state::DataPaths::in("/tmp/unused"));
    // Puts a pet in the table as if its window were open; x is what tells this copy from one in
    // another list.
    auto out = [&](const char* id, const char* key, double x) {
        state::PetWindow w;
        w.instance = Instance{id, key, 0.5, x, 10.0, false, Lane::Bottom};
        app.instances.lock()->emplace(state::pet_window_label(id), std::move(w));
    };
    out("0000000c", "l_cat", 100);
    out("0000000a", "l_fox", 200);
    // Restored meanwhile: still on the restore list, the table's copy (moved since) counts.
    app.restoring.set({Instance{"0000000a", "l_fox", 0.5, 5.0, 5.0, false, Lane::Bottom},
                       Instance{"0000000d", "l_owl", 0.5, std::nullopt, std::nullopt, false, Lane::Bottom}});
    const Instance held{"0000000b", "l_broken", 1.5, 640.0, 300.0, true, Lane::Top};
    // The second entry repeats the id of a pet that is out, under another key, so the result shows
    // which copy wins.
    app.held_back.set({held, Instance{"0000000c", "l_other", 0.5, 1.0, 1.0, false, Lane::Bottom}});

    const std::vector<Instance> saved = state::instances_to_save(app);
    std::vector<std::string> ids;
    for (const auto& i : saved) ids.push_back(i.id);
    // The three sources hold six entries, with 0000000a and 0000000c each there twice, which
    // leaves four.
    EXPECT_EQ(ids, (std::vector<std::string>{"0000000a", "0000000b", "0000000c", "0000000d"}));
    // 200 is the table's position; the restore list still had 5.
    EXPECT_EQ(saved[0].x, 200.0);
    EXPECT_EQ(saved[1], held);  // exactly as the file held it
    EXPECT_EQ(saved[2].pet_key, "l_cat");
    // Held-back pets are not out: the manager's list leaves them out.
    EXPECT_EQ(state::snapshot_instances(app).size(), 2u);
}

TEST(SplitSavedPets, InTheLibraryUnreadableOrGone) {
    library::PetLibrary lib;
    library::LibraryPet cat;
    cat.view.key = "l_cat";
    library::insert_pet(lib, cat);
    // Each problem names a pet key, a folder and a message; the split finds unreadable pets by the
    // key.
    lib.problems = {{"l_broken", "/pets/broken", "pet.json is larger than 64 KB"},
                    {"c_0123456789ab", "/outside/big", "the image is too large"}};
    auto saved = [](const char* id, const char* key) {
        return Instance{id, key, 0.5, std::nullopt, std::nullopt, false, Lane::Bottom};
    };
    // The ids run against the file order, so sorting by id would show in the result. "l_gone" and
    // "l_Cat" are neither in the library nor among its problems, keys being compared with case, so
    // ids 3 and 0 end up in neither list.
    const std::vector<Instance> file = {saved("5", "l_broken"), saved("4", "l_cat"),  saved("3", "l_gone"),
                                        saved("2", "c_0123456789ab"), saved("1", "l_cat"), saved("0", "l_Cat")};
    const state::SavedPets sorted = state::split_saved_pets(lib, file);
    auto ids = [](const std::vector<Instance>& list) {
        std::string out;
        for (const auto& i : list) out += i.id;
        return out;
    };
    EXPECT_EQ(ids(sorted.readable), "41");  // file order kept
    EXPECT_EQ(ids(sorted.held), "52");
}

TEST(AppStateParts, StartValues) {
    state::AppState app(state::DataPaths::in("/data"));
    EXPECT_EQ(app.paths.all().front(), std::filesystem::path("/data/settings.json"));
    EXPECT_EQ(app.paths.all()[1], std::filesystem::path("/data/instances.json"));
    EXPECT_EQ(app.paths.run, std::filesystem::path("/data/run.json"));
    EXPECT_EQ(app.settings.copy(), settings::default_settings());
    EXPECT_TRUE(app.instances.copy().empty());
    EXPECT_FALSE(app.pets_hidden());
    // A full-screen window is enough to hide the pets, without the user's own hidden setting.
    app.full_screen = true;
    EXPECT_TRUE(app.pets_hidden());
    EXPECT_EQ(app.dnd_until.load(), 0u);
    EXPECT_EQ(app.game.copy().state.gold, 1000.0);
    EXPECT_FALSE(app.card_state.copy().owner.has_value());
}

// The first wait times out and returns false. The thread may call wake() before or after the
// second wait begins; both work because the flag stays set until a wait takes it. Ten seconds is
// just the upper limit.
TEST(AppStateParts, WakeEndsTheWaitAndClearsTheFlag) {
    state::Wake wake;
    EXPECT_FALSE(wake.wait_for(std::chrono::milliseconds(1)));
    std::thread t([&] { wake.wake(); });
    EXPECT_TRUE(wake.wait_for(std::chrono::seconds(10)));
    // A std::thread must be joined before it is destroyed, or the program terminates.
    t.join();
    EXPECT_FALSE(wake.pending());
}

}  // namespace
