/*
 * Checks the order of start-up steps and what the restore of saved pets leaves behind. A test
 * prepares the fixture's library and instances file, sets the launch flags, and runs the start
 * with services that append to one log. Unnamed threads run inline, so the whole restore is over
 * when the start returns and the log can be compared as a plain list. Other checks read the shared
 * app state, the saved file or the captured log messages. The files and the recorder's fields have
 * to be set before the start, which runs only once for each lifecycle.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "lib/run_events.h"
#include "lib/start.h"
#include "persist/instances_file.h"
#include "windows/pet.h"
#include "startup/app_fixture.h"

namespace {

using namespace startup_testing;
using app::StartFlags;

// Start services that write down what they are asked, in order. Named loops
// are only recorded; the other threads run at once, on the caller's thread,
// so the record shows the restore's pacing as it happens.
struct Recorder {
    std::vector<std::string> log;
    bool tray = true;
    std::vector<std::string> starters;        // what install_starters imports
    std::vector<std::string> failing_pets;    // instance ids whose window fails
    std::function<void()> after_sleep;        // runs after each recorded pause
    // Set by the StartTest constructor. The pet window service dereferences it, so it must point
    // at a live fixture before a restore runs.
    AppFixture* fixture = nullptr;

    // Every lambda here captures this recorder by pointer, so the recorder must outlive the
    // returned services. Fields such as the tray result or the failing ids are read when a service
    // is called, not when this function runs.
    app::StartServices services() {
        app::StartServices s;
        s.save_settings = [this](const fs::path& path, const settings::Settings&) {
            log.push_back("save " + path.filename().string());
        };
        s.register_hotkey = [this](hotkey::HotkeySlot slot, bool on) {
            log.push_back(std::string("hotkey ") + (slot == hotkey::HotkeySlot::Hide ? "hide" : "capture") +
                          (on ? " on" : " off"));
        };
        s.create_tray = [this] {
            log.push_back("tray");
            return tray;
        };
        s.spawn = [this](const std::string& name, const std::string&, std::function<void()> body) {
            // A named loop's body is dropped after its name is logged. Running it inline could
            // keep the start from ever returning.
            if (!name.empty()) {
                log.push_back("thread " + name);
                return;
            }
            body();
        };
        s.build_capture_window = [this] { log.push_back("capture window"); };
        s.open_manager_window = [this] { log.push_back("manager"); };
        s.create_pet_window = [this](state::Instance i) -> base::Status {
            log.push_back("pet " + i.id);
            // The attempt is logged before this check, so a window that fails still leaves its
            // "pet" entry. A "pet" entry alone therefore does not prove that the pet is out.
            if (std::count(failing_pets.begin(), failing_pets.end(), i.id)) return base::fail("no window for " + i.id);
            fixture->put_out(i);
            return {};
        };
        s.install_starters = [this] {
            log.push_back("starters");
            state::ImportReport report;
            report.imported = starters;
            return report;
        };
        s.bring_pet_out = [this](const std::string& key) -> base::Status {
            log.push_back("bring out " + key);
            return {};
        };
        // Returns without waiting, which keeps the tests fast. The hook runs on the restore's own
        // call stack, so a test can save or quit between two pets.
        s.sleep = [this](std::chrono::milliseconds pause) {
            log.push_back("pause " + std::to_string(pause.count()));
            if (after_sleep) after_sleep();
        };
        return s;
    }

    bool has(const std::string& entry) const { return std::count(log.begin(), log.end(), entry) > 0; }
};

struct StartTest : ::testing::Test {
    AppFixture f;
    Recorder r;
    app::Lifecycle life;

    StartTest() { r.fixture = &f; }

    // Writes the file that the start restores from, so call it before start().
    void save_instances_file(const std::vector<state::Instance>& list) {
        testing_support::put(f.app->paths.instances, state::instance_list_pretty(list));
    }
    // The flags go first because start_app does nothing until they are set.
    void start(StartFlags flags) {
        life.set_flags(flags);
        app::start_app(*f.shell, r.services(), life);
    }
};

TEST_F(StartTest, FirstLaunchRunsEveryStepInOrder) {
    r.starters = {"l_ember", "l_moss"};
    start({.first_launch = true});
    // The whole list is compared, so a missing, extra or moved step fails. Two starters are
    // imported but only the first, l_ember, is brought out, and the capture window still comes
    // last.
    const std::vector<std::string> expected = {
        "save settings.json", "hotkey hide on",    "hotkey capture on", "tray",
        "thread cursor-watcher", "thread care",    "thread buddy",      "thread sysmon",
        "manager",            "starters",          "bring out l_ember", "capture window"};
    EXPECT_EQ(r.log, expected);
    EXPECT_TRUE(life.started());
}

// The two hotkeys get opposite values, so a start that mixed up the slots or ignored the settings
// would fail.
TEST_F(StartTest, HotkeysFollowTheSettingsCopy) {
    f.app->settings.with([](settings::Settings& s) {
        s.hide_hotkey = false;
        s.capture_hotkey = true;
    });
    start({});
    EXPECT_TRUE(r.has("hotkey hide off"));
    EXPECT_TRUE(r.has("hotkey capture on"));
    EXPECT_FALSE(r.has("save settings.json"));  // only a first launch writes them
}

// When the manager opens and whether a starter comes out, by the launch.
struct Decision {
    const char* name;
    StartFlags flags;
    bool tray;
    // True when the instances file holds one pet before the start. The library has l_cat in either
    // case.
    bool pets_kept;
    bool manager;
    bool starter_out;
};

class StartDecision : public StartTest, public ::testing::WithParamInterface<Decision> {};

// The import offers l_ember in every case, so whether it comes out depends on the launch alone.
// The import itself is expected on each first launch, even when a saved pet came back.
TEST_P(StartDecision, OpensTheManagerOnlyWhenNeeded) {
    const Decision& d = GetParam();
    f.add_pet("l_cat");
    r.tray = d.tray;
    r.starters = {"l_ember"};
    if (d.pets_kept) save_instances_file({instance("0000000a", "l_cat")});
    start(d.flags);
    EXPECT_EQ(r.has("manager"), d.manager);
    EXPECT_EQ(r.has("starters"), d.flags.first_launch);
    EXPECT_EQ(r.has("bring out l_ember"), d.starter_out);
    EXPECT_EQ(r.has("pet 0000000a"), d.pets_kept);
}

// The manager opens on a first launch, when there are notices, when the tray is missing, or on an
// ordinary launch with no pets. Launching at login silences only the last reason:
// AtLoginWithoutPets stays quiet where OrdinaryWithoutPets opens it. NoTrayAtLoginWithPets differs
// from AtLoginWithPets by the tray alone, and that is enough to open the manager. A starter comes
// out only on a first launch with no saved pet.
INSTANTIATE_TEST_SUITE_P(
    Launches, StartDecision,
    ::testing::Values(
        Decision{"FirstLaunch", {.first_launch = true}, true, false, true, true},
        Decision{"FirstLaunchKeepingSavedPets", {.first_launch = true}, true, true, true, false},
        Decision{"FirstLaunchAtLogin", {.first_launch = true, .autostart = true}, true, true, true, false},
        Decision{"AtLoginWithPets", {.autostart = true}, true, true, false, false},
        Decision{"AtLoginWithoutPets", {.autostart = true}, true, false, false, false},
        Decision{"OrdinaryWithoutPets", {}, true, false, true, false},
        Decision{"OrdinaryWithPets", {}, true, true, false, false},
        Decision{"OrdinaryWithPetsAndNotices", {.has_notices = true}, true, true, true, false},
        Decision{"AtLoginWithNotices", {.autostart = true, .has_notices = true}, true, true, true, false},
        Decision{"NoTrayAtLoginWithPets", {.autostart = true}, false, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartTest, UnreadableInstancesAtLoginAddANoticeButOpenNothing) {
    f.add_pet("l_cat");
    // The text stops inside the first object, so the list as a whole cannot be parsed and no pet
    // is restored.
    testing_support::put(f.app->paths.instances, "[{\"id\": ");
    // The has_notices flag stays false here. The notice added while the file is read does not open
    // the manager at login.
    start({.autostart = true});
    EXPECT_FALSE(r.has("manager"));
    EXPECT_EQ(state::copy_notices().size(), 1u);
    EXPECT_EQ(std::count_if(r.log.begin(), r.log.end(), [](const auto& e) { return e.starts_with("pet "); }), 0);
}

TEST_F(StartTest, RestoresKeptPetsInFileOrderWithAPauseAfterEachThenPreparesTheCaptureWindow) {
    f.add_pet("l_cat");
    f.add_pet("l_fox");
    // The ids run c, b, a, so a restore sorted by id would fail. The library has no l_gone, so its
    // record gets neither a window nor a pause: three records give two pauses.
    save_instances_file({instance("0000000c", "l_cat"), instance("0000000b", "l_gone"), instance("0000000a", "l_fox")});
    start({});
    // Takes everything from the first restored pet to the end of the log. If that pet never
    // appears the list is empty and the comparison fails.
    std::vector<std::string> restore(std::find(r.log.begin(), r.log.end(), "pet 0000000c"), r.log.end());
    // The capture page comes after the pets, so it does not hold them back.
    EXPECT_EQ(restore, (std::vector<std::string>{"pet 0000000c", "pause 150", "pet 0000000a", "pause 150",
                                                 "capture window"}));
    // The dropped pet stays in the file until the pets are saved next.
    EXPECT_EQ(persist::read_instance_list(*persist::read_regular_file(f.app->paths.instances))->size(), 3u);
    persist::emit_instances_changed(*f.shell, *f.app);
    // The saved ids are expected in ascending order, not in the c, a order of the restore.
    EXPECT_EQ(f.saved_ids(), (std::vector<std::string>{"0000000a", "0000000c"}));
}

// A pet whose folder did not load this time keeps its record through every
// save, the exit's too, and is not out; a pet that is gone is dropped.
TEST_F(StartTest, APetThatCouldNotBeReadKeepsItsPlaceAndAGonePetIsDropped) {
    testing_support::LogCapture logs("purrlocke_lib");
    f.add_pet("l_cat");
    // This entry is what tells l_broken from l_gone: both are absent from the loaded pets, but
    // only l_broken is listed as a problem.
    f.app->library.lock()->problems.push_back({"l_broken", "/pets/broken", "pet.json is larger than 64 KB"});
    state::Instance held = instance("0000000b", "l_broken");
    // Scale, position and stay are filled in so that the comparison with the saved record covers
    // more than the id and key.
    held.scale = 1.25;
    held.x = 640.0;
    held.y = 300.0;
    held.stay = true;
    save_instances_file({instance("0000000c", "l_cat"), held, instance("0000000a", "l_gone")});
    // The recorder's manager service only logs, so the test opens a window with that label itself
    // to read the events sent to it.
    ASSERT_TRUE(f.shell->create_window({.label = "manager"}).ok());
    start({});

    EXPECT_TRUE(r.has("pet 0000000c"));
    EXPECT_FALSE(r.has("pet 0000000b"));
    EXPECT_TRUE(logs.has("keeping the place of pet 0000000b (l_broken) until its folder can be read"));
    persist::emit_instances_changed(*f.shell, *f.app);
    EXPECT_EQ(f.saved_ids(), (std::vector<std::string>{"0000000b", "0000000c"}));
    auto file = persist::read_instance_list(*persist::read_regular_file(f.app->paths.instances));
    ASSERT_TRUE(file.ok());
    // The held record comes first because 0000000b sorts before 0000000c, and it must equal the
    // original in every compared field.
    EXPECT_EQ(file->front(), held);
    // The manager hears only of the pet that is out.
    auto events = f.shell->events_for("manager");
    ASSERT_FALSE(events.empty());
    // The file lists two pets at this point, but the event carries one, since the held pet has no
    // window.
    EXPECT_EQ(events.back().payload.size(), 1u);

    // With the file gone, the next save can only take the held record from memory. Finding both
    // ids again shows that it does not depend on the old file.
    std::filesystem::remove(f.app->paths.instances);
    persist::save_instances(*f.app, true);
    EXPECT_EQ(f.saved_ids(), (std::vector<std::string>{"0000000b", "0000000c"}));
}

TEST_F(StartTest, AFailedWindowIsLoggedSkippedAndForgotten) {
    testing_support::LogCapture logs("purrlocke_lib");
    for (auto key : {"l_a", "l_b", "l_c"}) f.add_pet(key);
    save_instances_file({instance("0000000a", "l_a"), instance("0000000b", "l_b"), instance("0000000c", "l_c")});
    r.failing_pets = {"0000000b"};
    start({});
    // Three pets give three pauses, so the failed window is paced like the others and does not end
    // the restore.
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "pause 150"), 3);
    EXPECT_TRUE(r.has("pet 0000000c"));
    EXPECT_TRUE(logs.has("could not restore a pet: no window for 0000000b"));
    // The failed pet must leave the restoring list too, as pets still waiting there are written by
    // each save. The save below then drops 0000000b from the file.
    EXPECT_TRUE(f.app->restoring.copy().empty());
    persist::emit_instances_changed(*f.shell, *f.app);
    EXPECT_EQ(f.saved_ids(), (std::vector<std::string>{"0000000a", "0000000c"}));
}

TEST_F(StartTest, ADuplicateIdInTheFileIsSkippedAndTheFirstWindowKept) {
    testing_support::LogCapture logs("purrlocke_lib");
    f.add_pet("l_cat");
    f.add_pet("l_fox");
    save_instances_file({instance("0000000a", "l_cat"), instance("0000000a", "l_fox")});
    app::StartServices services = r.services();
    // Uses the real window creation, because the recorder's version does not refuse a repeated id.
    // The label is "pet-" followed by the id, so both records ask for pet-0000000a.
    services.create_pet_window = [this](state::Instance i) { return windows::create_pet_window(*f.shell, std::move(i)); };
    life.set_flags({});
    app::start_app(*f.shell, services, life);

    EXPECT_TRUE(logs.has("could not restore a pet: A pet window labelled pet-0000000a is already open."));
    EXPECT_EQ(f.shell->created_windows().size(), 1u);
    auto table = f.app->instances.lock();
    ASSERT_EQ(table->size(), 1u);
    // The refused second record must not overwrite the table entry of the window that is already
    // open.
    EXPECT_EQ(table->at("pet-0000000a").instance.pet_key, "l_cat");
}

TEST_F(StartTest, StartsOnceAndOnlyOnceTheFlagsAreSet) {
    // A start before the flags are set does nothing and does not count as the one start, so the
    // call below still runs in full.
    app::start_app(*f.shell, r.services(), life);
    EXPECT_TRUE(r.log.empty());
    EXPECT_FALSE(life.started());

    start({.first_launch = true});
    const std::size_t after_first = r.log.size();
    EXPECT_FALSE(life.set_flags({}));  // the flags are set once
    app::start_app(*f.shell, r.services(), life);
    // Entries are only ever appended, so an unchanged length proves that the second start recorded
    // nothing.
    EXPECT_EQ(r.log.size(), after_first);
}

TEST_F(StartTest, StarterFailuresAreLoggedAndNoneComesOutWhenNothingWasImported) {
    testing_support::LogCapture logs("purrlocke_lib");
    app::StartServices s = r.services();
    s.install_starters = [] {
        state::ImportReport report;
        report.errors.push_back({"/starters/ember", "broken sheet"});
        return report;
    };
    // Calls the import step directly, without a lifecycle. The second argument is true in both
    // calls, so here it is the empty import that keeps a starter from coming out.
    app::run_starter_import(s, true);
    EXPECT_TRUE(logs.has("starter import /starters/ember: broken sheet"));
    EXPECT_FALSE(std::any_of(r.log.begin(), r.log.end(), [](const auto& e) { return e.starts_with("bring out"); }));

    // The first list holds the imported keys. The first of them, l_ember, is the one tried, and
    // its failure is logged rather than passed on.
    s.install_starters = [] { return state::ImportReport{{"l_ember", "l_moss"}, {}, {}}; };
    s.bring_pet_out = [](const std::string& key) -> base::Status { return base::fail("pet not found: " + key); };
    app::run_starter_import(s, true);
    EXPECT_TRUE(logs.has("could not summon l_ember: pet not found: l_ember"));
}

// Quitting while saved pets are still coming back keeps the ones not yet
// back in instances.json.
TEST_F(StartTest, SavesDuringTheRestoreKeepThePetsNotYetBack) {
    for (auto key : {"l_a", "l_b", "l_c"}) f.add_pet(key);
    save_instances_file({instance("0000000a", "l_a"), instance("0000000b", "l_b"), instance("0000000c", "l_c")});
    ASSERT_TRUE(f.shell->create_window({.label = "manager"}).ok());
    std::vector<std::vector<std::string>> seen;
    // Runs after each of the three pets. At the first pause only 0000000a is out, yet the save
    // must already list all three ids.
    r.after_sleep = [&] {
        persist::emit_instances_changed(*f.shell, *f.app);  // e.g. a pet brought out meanwhile
        seen.push_back(f.saved_ids());
    };
    start({});
    const std::vector<std::string> all = {"0000000a", "0000000b", "0000000c"};
    // Stops here if the hook did not run three times, since the loop below would pass on an empty
    // list.
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& ids : seen) EXPECT_EQ(ids, all);
    // The manager hears only about the pets that are out.
    auto events = f.shell->events_for("manager");
    ASSERT_FALSE(events.empty());
    // The first event dates from the first pause, when one pet was out, so its payload has one
    // entry while the file had three.
    EXPECT_EQ(events.front().payload.size(), 1u);
}

TEST_F(StartTest, AnExitMidRestoreStopsItAndSavesTheRest) {
    for (auto key : {"l_a", "l_b", "l_c"}) f.add_pet(key);
    save_instances_file({instance("0000000a", "l_a"), instance("0000000b", "l_b"), instance("0000000c", "l_c")});
    // Quits during the pause after the first pet, sending the exit request and then the exit
    // itself, all while start_app is still running.
    r.after_sleep = [&] {
        shell::RunEvent quit{shell::RunEventKind::ExitRequested, 0};
        app::handle_run_event(*f.shell, quit, life);
        shell::RunEvent exit{shell::RunEventKind::Exit, 0};
        app::handle_run_event(*f.shell, exit, life);
    };
    start({});
    EXPECT_FALSE(r.has("pet 0000000b"));
    EXPECT_EQ(f.app->instances.lock()->size(), 1u);
    // One pet is out and two were still waiting. The exit's save joins both groups, so the next
    // launch can restore all three.
    EXPECT_EQ(f.saved_ids(), (std::vector<std::string>{"0000000a", "0000000b", "0000000c"}));
}

}  // namespace
