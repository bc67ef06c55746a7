// Rescanning the library, removing and hiding pets, and showing hidden
// outside pets again.
#include "commands/manager/library_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "base/log.h"
#include "commands/manager_fixture.h"
#include "library/test_files.h"
#include "persist/instances_file.h"
#include "state/notices.h"

namespace commands::manager {
namespace {

namespace fs = std::filesystem;
using LibraryCommands = testing::ManagerFixture;

// Keeps the order of the list, so comparing the result also checks how the pets are sorted.
std::vector<std::string> keys_of(const json::Value& list) {
    std::vector<std::string> keys;
    for (const auto& pet : list) keys.push_back(pet["key"].get<std::string>());
    return keys;
}

// --- rescan

TEST_F(LibraryCommands, RescanAnnouncesOnlyARealChange) {
    add_codex_pet("mochi");
    // Drops the events of the import, so that the counts below start from zero.
    shell.clear_records();
    ASSERT_TRUE(call("rescan").ok);  // the scan reads what the import placed: the same list
    ASSERT_TRUE(call("rescan").ok);
    EXPECT_TRUE(manager_events("library-changed").empty());

    // A pet folder dropped in by hand is listed under its folder name.
    fs::copy(pet_dir("l_mochi"), dir / "data" / "pets" / "Biscuit", fs::copy_options::recursive);
    ASSERT_TRUE(call("rescan").ok);
    auto changed = manager_events("library-changed");
    ASSERT_EQ(changed.size(), 1u);
    // The key is "l_" plus the folder name, not the id inside the copied manifest. The capital B
    // sorts before the small m.
    EXPECT_EQ(keys_of(changed[0].payload), (std::vector<std::string>{"l_Biscuit", "l_mochi"}));
    ASSERT_TRUE(call("rescan").ok);
    // The records were not cleared since the last check, so a count that stays at one means this
    // rescan announced nothing.
    EXPECT_EQ(manager_events("library-changed").size(), 1u);
}

// The program's log file in a folder of the test's, written by some loggers
// while it lives.
class LogFile {
public:
    // One sink is shared by all the named loggers, so their lines land in the same file in the
    // order they were logged.
    LogFile(const fs::path& folder, std::vector<std::string> targets) : folder_(folder), sink_(base::log_file_sink(folder)) {
        for (const auto& target : targets) loggers_.push_back(base::logger(target));
        for (const auto& logger : loggers_) logger->sinks().push_back(sink_);
    }
    // The loggers are shared with the rest of the program and outlive this object. Left attached,
    // the sink would go on writing into this test's folder during later tests. Erasing by pointer
    // leaves their other sinks in place.
    ~LogFile() {
        for (const auto& logger : loggers_) std::erase(logger->sinks(), sink_);
    }
    // A copy's destructor would detach the sink while the first object was still counting on it.
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Every file the rotation keeps, oldest first.
    std::string text() const {
        std::string all;
        for (const char* name : {"purrlocke.3.log", "purrlocke.2.log", "purrlocke.1.log", "purrlocke.log"}) {
            // Rotated files exist only once enough has been logged, so a missing one is passed
            // over.
            if (fs::exists(folder_ / name)) all += testing_support::read_all(folder_ / name);
        }
        return all;
    }

private:
    fs::path folder_;
    std::shared_ptr<spdlog::sinks::sink> sink_;
    std::vector<std::shared_ptr<spdlog::logger>> loggers_;
};

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t count_of(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The manager rescans the library whenever it takes the focus, three times
// as it opens. A broken pet is warned about once per change of the library,
// and forty openings leave the record of the last crash in the log.
TEST_F(LibraryCommands, ABrokenPetIsWarnedOncePerLibraryChangeAndTheLogKeepsTheLastCrash) {
    add_codex_pet("mochi");
    constexpr int kBroken = 8;
    // Builds the text that follows "skipped " in the log. The closing colon ends the folder name,
    // so one pet's path cannot match as the start of a longer one.
    auto broken = [&](int i) { return (dir / "data" / "pets" / ("broken-" + std::to_string(i))).string() + ":"; };
    // A lone brace is JSON that breaks off, so these manifests cannot be read.
    for (int i = 1; i <= kBroken; ++i) dir.write("data/pets/broken-" + std::to_string(i) + "/pet.json", "{");
    LogFile log(dir / "logs", {"purrlocke_lib", kManagerLog});
    // Logged before any rescan, so it is the oldest line and would be the first one lost if the
    // warnings made the log rotate too far.
    LOG_ERROR("purrlocke_lib", "the last run died of signal 11 (SIGSEGV)");

    for (int opening = 0; opening < 40; ++opening) {
        // That makes 40 times 3, or 120 rescans over 8 broken pets. A warning on each scan would
        // give 960 lines, where 8 are expected.
        for (int focus = 0; focus < 3; ++focus) ASSERT_TRUE(call("rescan").ok);
    }
    std::string text = log.text();
    EXPECT_EQ(count_of(text, "the last run died of signal 11 (SIGSEGV)"), 1u);
    for (int i = 1; i <= kBroken; ++i) EXPECT_EQ(count_of(text, "skipped " + broken(i)), 1u) << broken(i);

    // The library changes (a broken pet is taken away): each pet still
    // skipped is warned once more, and only once.
    fs::remove_all(dir / "data" / "pets" / "broken-1");
    for (int focus = 0; focus < 3; ++focus) ASSERT_TRUE(call("rescan").ok);
    text = log.text();
    // The removed pet keeps its single warning from before. Each of the others now has two, one
    // for each state of the library, although three more rescans ran.
    EXPECT_EQ(count_of(text, "skipped " + broken(1)), 1u);
    for (int i = 2; i <= kBroken; ++i) EXPECT_EQ(count_of(text, "skipped " + broken(i)), 2u) << broken(i);
}

TEST_F(LibraryCommands, RescanSeesAReplacedSheet) {
    add_codex_pet("mochi");
    shell.clear_records();
    // Only the picture's bytes change. The key and the manifest stay as they were, so a comparison
    // of keys alone would miss this.
    library::write_bytes(pet_dir("l_mochi") / "spritesheet.png", testpets::other_codex_sheet());
    ASSERT_TRUE(call("rescan").ok);
    EXPECT_EQ(manager_events("library-changed").size(), 1u);
}

// Each folder set up here is left out for a different reason: a leading dot, being a link, a
// manifest that cannot be read, and having no manifest at all. Only the unreadable one is recorded
// as a problem. The outside pet ember is sound and is listed until its key is hidden.
TEST_F(LibraryCommands, RescanLeavesOutDotFoldersLinksBrokenPetsAndHiddenOutsidePets) {
    add_codex_pet("mochi");
    const fs::path pets = dir / "data" / "pets";
    fs::copy(pet_dir("l_mochi"), pets / ".staging-x", fs::copy_options::recursive);
    fs::create_directory_symlink(pet_dir("l_mochi"), pets / "linked");
    dir.write("data/pets/broken/pet.json", "{");
    write_outside_pet("ember", "ember");
    dir.write("codex-pets/empty/readme.txt", "no pet here");
    shell.clear_records();
    ASSERT_TRUE(call("rescan").ok);
    const auto listed = keys_of(manager_events("library-changed").at(0).payload);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], "l_mochi");
    // The test relies only on the "c_" prefix, so it takes the rest of the key from the scan.
    const std::string outside = listed[1];
    EXPECT_TRUE(outside.starts_with("c_")) << outside;
    EXPECT_EQ(app->library.lock()->problems.size(), 1u);  // only the broken folder

    // Hidden: gone at the next scan, and the change is announced.
    shell.clear_records();
    // Hidden by writing the setting directly, so the rescan below is what has to notice it.
    app->settings.lock()->hidden_codex = {outside};
    ASSERT_TRUE(call("rescan").ok);
    EXPECT_EQ(keys_of(manager_events("library-changed").at(0).payload), (std::vector<std::string>{"l_mochi"}));
}

// The two are matched by the id in the manifest, not by folder name: mochi-copy also carries the
// id "mochi" and gives way to the library's pet. Once that one is removed, a rescan finds the
// outside pet again.
TEST_F(LibraryCommands, AnOutsidePetWithALibraryPetsIdIsListedOnlyOnceTheLibraryPetIsGone) {
    add_codex_pet("mochi");  // its id is "mochi"
    write_outside_pet("mochi-copy", "mochi");
    ASSERT_TRUE(call("rescan").ok);
    EXPECT_EQ(app->library.lock()->pets.size(), 1u);
    ASSERT_TRUE(call("remove_pet", {{"key", "l_mochi"}}).ok);
    ASSERT_TRUE(call("rescan").ok);
    auto lib = app->library.lock();
    ASSERT_EQ(lib->pets.size(), 1u);
    EXPECT_TRUE(lib->pets.begin()->first.starts_with("c_"));
}

// --- saved pets held back because their folder did not load

// A held-back pet keeps its place while its folder is still bad, comes out
// where it stood once a rescan reads it, and is forgotten once its folder is
// gone; instances.json follows each step. A rescan adds no notice.
TEST_F(LibraryCommands, AHeldBackPetComesBackWhereItStoodOnceARescanReadsIt) {
    // Notices are kept outside the fixture's state, so leftovers from another test would upset the
    // last check.
    state::clear_notices();
    // Both folders must fail to load. This manifest has a name of 70 times 1024, or 71680, letters
    // and no sheet beside it; the next one breaks off after its brace.
    dir.write("data/pets/big/pet.json", "{\"displayName\": \"" + std::string(70 * 1024, 'n') + "\"}");
    dir.write("data/pets/lost/pet.json", "{");
    // Lets the scan record both problems now, so that the next rescan finds nothing new and sends
    // no event.
    ASSERT_TRUE(call("rescan").ok);
    const state::Instance big{"0000000b", "l_big", 1.0, 300.0, 400.0, true, state::Lane::Bottom};
    const state::Instance lost{"0000000a", "l_lost", 0.5, std::nullopt, std::nullopt, false, state::Lane::Bottom};
    app->held_back.set({big, lost});
    shell.clear_records();

    ASSERT_TRUE(call("rescan").ok);
    // Whole instances are compared, in order, so a scan that fails to read the folders must leave
    // the held-back list exactly as it was.
    EXPECT_EQ(app->held_back.copy(), (std::vector<state::Instance>{big, lost}));
    EXPECT_FALSE(shell.has_window("pet-0000000b"));
    EXPECT_TRUE(manager_event_names().empty());

    dir.write("data/pets/big/pet.json", testpets::manifest("big", "Big"));
    dir.write("data/pets/big/spritesheet.png", testpets::codex_sheet());
    // The two held-back pets part ways in a single rescan: big can now be read, and the folder of
    // lost is gone.
    fs::remove_all(dir / "data" / "pets" / "lost");
    ASSERT_TRUE(call("rescan").ok);
    EXPECT_TRUE(app->held_back.copy().empty());
    EXPECT_TRUE(shell.has_window("pet-0000000b"));
    // Equal as a whole, so the pet returns under its old id, at 300, 400 and with its old scale.
    EXPECT_EQ(state::snapshot_instances(*app), std::vector<state::Instance>{big});
    EXPECT_EQ(manager_event_names(), (std::vector<std::string>{"game-changed", "library-changed", "instances-changed"}));
    auto saved = persist::read_instance_list(file(app->paths.instances));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(*saved, std::vector<state::Instance>{big});
    EXPECT_TRUE(state::copy_notices().empty());
}

// A place kept for a pet goes when the user removes the pet.
TEST_F(LibraryCommands, RemovingAPetForgetsThePlaceKeptForIt) {
    const std::string key = add_codex_pet("mochi");
    // The second entry belongs to another pet and has to survive, which shows that only the
    // removed key's places are dropped.
    app->held_back.set({state::Instance{"0000000a", key, 0.5, 10.0, 20.0, false, state::Lane::Bottom},
                        state::Instance{"0000000b", "l_other", 0.5, 30.0, 40.0, false, state::Lane::Bottom}});
    ASSERT_TRUE(call("remove_pet", {{"key", key}}).ok);
    auto saved = persist::read_instance_list(file(app->paths.instances));
    ASSERT_TRUE(saved.ok());
    // No pet is out, yet the file has an entry: the saved list carries the held-back pets as well.
    ASSERT_EQ(saved->size(), 1u);
    EXPECT_EQ(saved->front().id, "0000000b");
}

// --- removal

// A pet whose folder did not load is removed as any other, from its notice:
// its folder goes, and with it the place kept for it, its notice and the
// scan's record of it; a later look at the library names neither.
TEST_F(LibraryCommands, RemovingAPetWhoseFolderDidNotLoadDeletesTheFolderAndForgetsIt) {
    state::clear_notices();
    dir.write("data/pets/broken/pet.json", "{");
    dir.write("data/pets/also-broken/pet.json", "{");
    ASSERT_TRUE(call("rescan").ok);
    ASSERT_EQ(app->library.lock()->problems.size(), 2u);
    // Pushed by hand because a rescan adds no notices. The second broken pet is there to show that
    // its notice and its problem record are left alone.
    state::push_pet_notice({"l_broken", "broken", false, "its pet.json is damaged"});
    state::push_pet_notice({"l_also-broken", "also-broken", false, "its pet.json is damaged"});
    app->held_back.set({state::Instance{"0000000a", "l_broken", 0.5, 10.0, 20.0, true, state::Lane::Bottom}});

    ASSERT_TRUE(call("remove_pet", {{"key", "l_broken"}}).ok);
    EXPECT_FALSE(fs::exists(dir / "data" / "pets" / "broken"));
    EXPECT_TRUE(app->held_back.copy().empty());
    ASSERT_EQ(state::copy_pet_notices().size(), 1u);
    EXPECT_EQ(state::copy_pet_notices()[0].key, "l_also-broken");
    auto saved = persist::read_instance_list(file(app->paths.instances));
    ASSERT_TRUE(saved.ok());
    // The only saved place was the one kept for the removed pet, so the file must now hold an
    // empty list.
    EXPECT_TRUE(saved->empty());
    {
        // The block gives the library lock back before the rescan that follows.
        auto lib = app->library.lock();
        ASSERT_EQ(lib->problems.size(), 1u);
        EXPECT_EQ(lib->problems[0].key, "l_also-broken");
    }
    ASSERT_TRUE(call("rescan").ok);
    // The folder is gone from disk as well, so a fresh scan does not bring the problem back.
    EXPECT_EQ(app->library.lock()->problems.size(), 1u);
    const shell::Reply again = call("remove_pet", {{"key", "l_broken"}});
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, "pet not found: l_broken");
    // Leaves no notice behind for the tests that run after this one.
    state::clear_notices();
}

// An outside pet whose folder did not load is hidden, its files left alone.
TEST_F(LibraryCommands, RemovingAnOutsidePetWhoseFolderDidNotLoadHidesIt) {
    const fs::path folder = write_outside_pet("ember", "ember");
    // Overwrites the sound manifest that was just written, so the folder no longer loads.
    dir.write("codex-pets/ember/pet.json", "{");
    ASSERT_TRUE(call("rescan").ok);
    std::string key;
    {
        auto lib = app->library.lock();
        ASSERT_EQ(lib->problems.size(), 1u);
        EXPECT_EQ(lib->problems[0].source, library::PetSource::Codex);
        // Copied out while the lock is held, because the key is needed after the block ends.
        key = lib->problems[0].key;
    }
    ASSERT_TRUE(call("remove_pet", {{"key", key}}).ok);
    EXPECT_EQ(testing_support::read_all(folder / "pet.json"), "{");
    EXPECT_EQ(app->settings.copy().hidden_codex, std::vector<std::string>{key});
    ASSERT_TRUE(call("rescan").ok);
    // A hidden key is left out of the problems too, so the broken folder is not reported again.
    EXPECT_TRUE(app->library.lock()->problems.empty());
}

// The pet is out twice and appears in the game, the settings and two collections, next to entries
// of other pets. One removal has to clean all of this up and leave the others' entries in place.
TEST_F(LibraryCommands, RemovingAPetThatIsOutAnnouncesInOrder) {
    const std::string key = add_codex_pet("mochi");
    const fs::path folder = pet_dir(key);
    put_out(key, "0000000a");
    put_out(key, "0000000b");
    put_out("l_other", "0000000c");
    // The first number of an item is its id: 2 and 3 are worn by the hero, and 1 is already in the
    // bag.
    app->game.lock()->state = state::read_game_state(R"({
        "heroes": {"l_mochi": {"level": 7, "gear": {"weapon": [2, "weapon", "rare", 1, 0, 0], "ring": [3, "ring", "epic", 1, 0, 0], "boots": null}}},
        "bag": [[1, "pants", "common", 1, 0, 0]], "reserve": null, "party": ["l_mochi"]})").value();
    {
        auto s = app->settings.lock();
        s->pet_scales = {{key, 0.8}, {"l_other", 1.0}};
        s->pet_lanes = {{key, settings::Lane::Bottom}};
        s->run_flipped = {key};
        s->collections = {{"a", "A", false, {"l_x", key, "l_y"}}, {"b", "B", false, {key}}};
    }
    shell.clear_records();

    const shell::Reply reply = call("remove_pet", {{"key", key}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_TRUE(reply.value.is_null());
    // Each event comes once, although two windows of the pet were closed.
    EXPECT_EQ(manager_event_names(),
              (std::vector<std::string>{"instances-changed", "game-changed", "settings-changed", "library-changed"}));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(in_library(key));
    EXPECT_EQ(instance_ids(), (std::vector<std::string>{"0000000c"}));
    EXPECT_EQ(file(app->paths.instances).find(key), std::string::npos);

    const settings::Settings s = app->settings.copy();
    EXPECT_EQ(s.pet_scales.count(key), 0u);
    EXPECT_EQ(s.pet_scales.count("l_other"), 1u);
    EXPECT_TRUE(s.pet_lanes.empty());
    // Unlike the scale, the lane and the collections, this list keeps the key after the removal.
    EXPECT_EQ(s.run_flipped, std::vector<std::string>{key});
    EXPECT_EQ(s.collections[0].pets, (std::vector<std::string>{"l_x", "l_y"}));
    EXPECT_TRUE(s.collections[1].pets.empty());

    const state::GameState game = app->game.lock()->state;
    // One item was in the bag and two were worn, so three are there now. The old item stays first
    // and the worn ones follow it.
    ASSERT_EQ(game.bag.size(), 3u);
    EXPECT_EQ(game.bag[0].id, 1u);
    EXPECT_EQ(game.bag[1].id, 2u);  // weapon first, ring last
    EXPECT_EQ(game.bag[2].id, 3u);
    // The hero itself stays, with its level and its place in the party; only its gear is taken
    // off.
    EXPECT_EQ(game.heroes.at("l_mochi").level, 7u);
    EXPECT_EQ(game.heroes.at("l_mochi").gear, state::Gear{});
    EXPECT_EQ(game.party, std::vector<std::string>{"l_mochi"});
}

TEST_F(LibraryCommands, TheGameIsSavedAndAnnouncedOnlyWhenTheRemovalChangedIt) {
    struct Case {
        const char* game;
        bool announced;
    };
    const std::vector<Case> cases = {
        {R"({"heroes": {}, "bag": [], "reserve": "l_a"})", true},                       // the reserve alone
        {R"({"heroes": {"l_a": {"gear": {}}}, "bag": [], "reserve": "l_b"})", false},   // nothing to move
        {R"({"heroes": {"l_b": {"gear": {"ring": [1, "ring", "rare", 1, 0, 0]}}}, "bag": []})", false},   // another pet's hero
    };
    for (const Case& c : cases) {
        // The removal at the end of each round takes the pet away, so it has to be added again for
        // the next case.
        add_codex_pet("a");
        app->game.lock()->state = state::read_game_state(c.game).value();
        shell.clear_records();
        ASSERT_TRUE(call("remove_pet", {{"key", "l_a"}}).ok);
        EXPECT_EQ(manager_events("game-changed").size(), c.announced ? 1u : 0u) << c.game;
    }
    // The first case had l_a as the reserve, so removing that pet leaves a null in the saved game.
    EXPECT_NE(file(app->paths.game).find("\"reserve\": null"), std::string::npos);
}

TEST_F(LibraryCommands, RemovingAnOutsidePetHidesItAndTouchesNoFile) {
    const fs::path folder = write_outside_pet("ember", "ember");
    ASSERT_TRUE(call("rescan").ok);
    // Nothing else was added, so the first pet in the map is the outside one.
    const std::string key = app->library.lock()->pets.begin()->first;
    const std::string before = testing_support::read_all(folder / "pet.json");

    ASSERT_TRUE(call("remove_pet", {{"key", key}}).ok);
    EXPECT_EQ(testing_support::read_all(folder / "pet.json"), before);
    EXPECT_TRUE(fs::exists(folder / "spritesheet.png"));
    EXPECT_EQ(app->settings.copy().hidden_codex, std::vector<std::string>{key});
    ASSERT_TRUE(call("rescan").ok);
    EXPECT_FALSE(in_library(key));

    // A hidden pet is no longer in the library, so removing it a second time fails like an unknown
    // key.
    const shell::Reply again = call("remove_pet", {{"key", key}});
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, "pet not found: " + key);

    shell.clear_records();
    // The command looks at the folders again by itself: the pet is back in the library with no
    // rescan call in between.
    ASSERT_TRUE(call("show_hidden_codex").ok);
    EXPECT_TRUE(app->settings.copy().hidden_codex.empty());
    EXPECT_TRUE(in_library(key));
    // The pet comes back with its hero, which the page has before the list.
    EXPECT_EQ(manager_event_names(), (std::vector<std::string>{"settings-changed", "game-changed", "library-changed"}));
    EXPECT_EQ(manager_events("game-changed").at(0).payload["heroes"][key]["level"], 1u);
}

TEST_F(LibraryCommands, ShowHiddenCodexWithNothingHiddenStillSavesTheSettings) {
    ASSERT_TRUE(call("show_hidden_codex").ok);
    // No hidden pet came back, so the library did not change and only the settings are announced.
    EXPECT_EQ(manager_event_names(), std::vector<std::string>{"settings-changed"});
    persist::wait_for_saver();
    EXPECT_TRUE(fs::exists(app->paths.settings));
}

TEST_F(LibraryCommands, AFolderGoneFromDiskFailsTheRemovalAndKeepsThePetListed) {
    const std::string key = add_codex_pet("mochi");
    app->settings.lock()->pet_scales = {{key, 0.8}};
    // Deleted behind the program's back, so the library still lists a pet whose files are gone.
    fs::remove_all(pet_dir(key));
    shell.clear_records();
    const shell::Reply reply = call("remove_pet", {{"key", key}});
    EXPECT_FALSE(reply.ok);
    // Number 2 is the system's "No such file or directory", passed on in the reply.
    EXPECT_NE(reply.error.find("(os error 2)"), std::string::npos) << reply.error;
    EXPECT_TRUE(in_library(key));
    // The failure must come before anything else is touched: the scale is still stored, the pet is
    // still listed and no event went out.
    EXPECT_EQ(app->settings.copy().pet_scales.count(key), 1u);
    EXPECT_TRUE(shell.events_for("manager").empty());
}

TEST_F(LibraryCommands, RemovalNeverDeletesOutsideTheLibraryFolder) {
    // A record whose folder lies elsewhere, and one whose folder is a link to
    // a folder elsewhere: both leave the library, their files stay.
    const fs::path elsewhere = dir / "elsewhere";
    dir.write("elsewhere/keep.txt", "precious");
    const fs::path link = dir / "data" / "pets" / "linked";
    fs::create_directory_symlink(elsewhere, link);
    // These records are inserted by hand, because a rescan passes over links and does not look in
    // the elsewhere folder.
    for (const auto& [key, folder] : std::vector<std::pair<std::string, fs::path>>{{"l_far", elsewhere}, {"l_linked", link}}) {
        library::LibraryPet pet;
        pet.view.key = key;
        pet.view.id = key;
        pet.view.dir = folder.string();
        library::insert_pet(*app->library.lock(), std::move(pet));
        const shell::Reply reply = call("remove_pet", {{"key", key}});
        EXPECT_TRUE(reply.ok) << reply.error;
        EXPECT_FALSE(in_library(key));
    }
    EXPECT_EQ(testing_support::read_all(elsewhere / "keep.txt"), "precious");
    // symlink_status looks at the link itself. A plain exists would follow it to the folder, which
    // is still there, and could not tell whether the link was removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST_F(LibraryCommands, RemoveManyTriesEveryKeyAndReportsTheFirstFailure) {
    const std::string a = add_codex_pet("a");
    const std::string b = add_codex_pet("b");
    put_out(a, "0000000a");
    put_out(b, "0000000b");
    shell.clear_records();
    // The missing keys stand before and after b, so b is removed only if the command goes on after
    // a failure. Of the two failures, the reply names the earlier one.
    const shell::Reply reply = call("remove_many", {{"keys", {a, "l_missing1", b, "l_missing2"}}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "pet not found: l_missing1");
    EXPECT_FALSE(in_library(a));
    EXPECT_FALSE(in_library(b));
    EXPECT_TRUE(instance_ids().empty());
    // The events go out once for the whole batch, not once for each pet, and also when some keys
    // failed.
    EXPECT_EQ(manager_event_names(),
              (std::vector<std::string>{"instances-changed", "settings-changed", "library-changed"}));

    shell.clear_records();
    ASSERT_TRUE(call("remove_many", {{"keys", json::Value::array()}}).ok);
    // An empty list succeeds and still announces the settings and the library, but not the
    // instances.
    EXPECT_EQ(manager_event_names(), (std::vector<std::string>{"settings-changed", "library-changed"}));
}

TEST_F(LibraryCommands, RemovePetWithoutAKeyRemovesNothing) {
    const std::string key = add_codex_pet("mochi");
    const shell::Reply reply = call("remove_pet");
    EXPECT_FALSE(reply.ok);
    // The call fails while its arguments are decoded, before the handler runs. The second "key" is
    // the name of the missing argument.
    EXPECT_EQ(reply.error, "command remove_pet missing required key key");
    EXPECT_TRUE(in_library(key));
}

}  // namespace
}  // namespace commands::manager
