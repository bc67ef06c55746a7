/*
 * Runs the program's set-up in a throwaway home and checks what it loads, writes, reports and
 * passes on. SetupHome resolves the folders from a made-up environment, builds an in-memory shell
 * over them and replaces the outside services with recorders. A test puts files in place and
 * adjusts the services first, then calls run(), and only then reads the state, the start flags and
 * the notices. Notices are shared by the whole process, so each home clears them at both ends. The
 * last two tests call the care-ageing and update-folder functions directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "lib/run_events.h"
#include "lib/setup.h"
#include "lib/start.h"
#include "persist/files.h"
#include "persist/paths.h"
#include "persist/store.h"
#include "persist/test_support.h"
#include "platform/folders.h"
#include "settings/settings.h"
#include "shell/memory_shell.h"
#include "state/notices.h"
#include "update/update.h"

namespace {

namespace fs = std::filesystem;
using testing_support::get;
using testing_support::put;

constexpr std::string_view kId = "com.brackenwolde.purrlocke";
// A fixed clock in seconds, large enough that the saved times below can be counted back from it
// without going under zero.
constexpr std::uint64_t kNow = 1'750'000'000;

// Set-up over XDG folders in a temporary home, on an in-memory shell. The
// one-time start is left out unless a test asks for it.
struct SetupHome {
    // Declared first and so destroyed last: the folder outlives the shell and the services that
    // use it.
    testing_support::TempDir home;
    std::unique_ptr<shell::MemoryShell> shell;
    app::Lifecycle life;
    app::SetupServices services;
    std::vector<std::vector<fs::path>> imports;
    int launch_at_login_calls = 0;
    int starts = 0;
    std::optional<settings::Settings> applied;

    SetupHome() {
        state::clear_notices();
        ::mkdir((home.path() / "run").c_str(), 0700);
        platform::FolderInputs in{kId};
        // Every other variable reads as unset, so the folders of the person running the tests
        // can't leak in.
        in.env = [this](const char* name) -> std::optional<std::string> {
            std::string n = name;
            if (n == "HOME") return home.path().string();
            if (n == "XDG_DATA_HOME") return (home.path() / "data").string();
            if (n == "XDG_STATE_HOME") return (home.path() / "state").string();
            if (n == "XDG_RUNTIME_DIR") return (home.path() / "run").string();
            return std::nullopt;
        };
        in.executable = home.path() / "bin" / "purrlocke";
        shell = std::make_unique<shell::MemoryShell>(*platform::resolve_folders(in));

        services.metric = true;
        services.now_secs = [] { return kNow; };
        // Even on purpose: a new quest salt gets its lowest bit set, which shows as 0x1235.
        services.random_u64 = [] { return std::uint64_t{0x1234}; };
        services.enable_launch_at_login = [this]() -> base::Status {
            ++launch_at_login_calls;
            return {};
        };
        services.start_update_checker = [] {};
        services.apply_settings = [this](const settings::Settings& s) { applied = s; };
        // Keeps one entry per call, so a test can tell no call from a call with an empty list.
        services.import_launch_paths = [this](std::vector<fs::path> paths) { imports.push_back(std::move(paths)); };
        services.start = [this] { ++starts; };
        // The flags and the started mark land in this object. A test that sets up twice points
        // this at a second Lifecycle.
        services.life = &life;
    }
    ~SetupHome() {
        // Saves may still be under way on the saver's side; they have to finish before the members
        // are destroyed and the temporary folder goes.
        persist::wait_for_saver();
        state::clear_notices();
    }

    fs::path data() const { return shell->folders().data; }
    // The services are handed over at this call, so a test changes them beforehand.
    base::Status run(std::vector<std::string> args = {}, std::string cwd = "/") {
        return app::setup_app_with(*shell, kId, {std::move(args), std::move(cwd)}, services);
    }
    // SetupHome registers no AppState itself; set-up does, so this is for use after run() has
    // succeeded.
    state::AppState& app() { return shell->state<state::AppState>(); }
};

// SetupHome is a separate base so that tests reach its members directly and can still create
// further homes of their own.
struct SetupTest : ::testing::Test, SetupHome {};

TEST_F(SetupTest, FirstLaunchWritesTheDefaultSettingsAndAFreshQuestSave) {
    // The real one-time start, with quiet stand-ins for windows and threads.
    app::StartServices start = app::desktop_start_services(*shell);
    start.register_hotkey = [](hotkey::HotkeySlot, bool) {};
    start.create_tray = [] { return true; };
    // Drops the work it is given, so no background thread outlives the test.
    start.spawn = [](const std::string&, const std::string&, std::function<void()>) {};
    start.open_manager_window = [] {};
    services.start = [&] { app::start_app(*shell, start, life); };

    ASSERT_TRUE(run().ok());
    ASSERT_TRUE(life.flags());
    EXPECT_TRUE(life.flags()->first_launch);
    EXPECT_TRUE(life.started());
    // The files are written in the background, so reading them before this could find them missing
    // or old.
    persist::wait_for_saver();
    EXPECT_EQ(get(data() / "settings.json"), settings::settings_pretty(settings::default_settings()));
    auto game = state::read_game_state(get(data() / "game.json"));
    ASSERT_TRUE(game.ok());
    EXPECT_EQ(game->salt, 0x1235u);  // random, lowest bit set
    EXPECT_TRUE(state::copy_notices().empty());
    EXPECT_TRUE(fs::is_directory(data() / "pets"));

    // The next start is no first launch.
    app::Lifecycle next;
    services.life = &next;
    services.start = [] {};
    // A new shell over the same folders stands for the next run of the program: it shares the
    // files, but none of the state held in memory. The settings.json written above is what makes
    // this no first launch.
    auto again = std::make_unique<shell::MemoryShell>(shell->folders());
    ASSERT_TRUE(app::setup_app_with(*again, kId, {}, services).ok());
    EXPECT_FALSE(next.flags()->first_launch);
}

// The locale fills in the goal and the glass only when the file has no water section at all. In
// the last case the file gives just a goal of 3000, so the glass is the ordinary 250 although the
// locale is not metric, where 237 would otherwise apply. The bottle is 500 either way.
TEST_F(SetupTest, WaterAmountsFollowTheLocaleWhenTheFileSaysNothing) {
    struct Case {
        bool metric;
        std::optional<std::string> file;
        std::uint32_t goal, glass, bottle;
    } cases[] = {
        {false, std::nullopt, 1893, 237, 500},
        {true, std::nullopt, 2000, 250, 500},
        {false, R"({"theme": "dark"})", 1893, 237, 500},
        {false, R"({"water": {"goalMl": 3000}})", 3000, 250, 500},
    };
    for (const auto& c : cases) {
        SetupHome t;  // a fresh home per case
        t.services.metric = c.metric;
        fs::create_directories(t.data());
        if (c.file) put(t.data() / "settings.json", *c.file);
        ASSERT_TRUE(t.run().ok());
        const settings::Settings s = t.app().settings.copy();
        EXPECT_EQ(s.water.goal_ml, c.goal) << c.file.value_or("no file");
        EXPECT_EQ(s.water.glass_ml, c.glass);
        EXPECT_EQ(s.water.bottle_ml, c.bottle);
        if (c.file && c.file->find("dark") != std::string::npos) {
            EXPECT_EQ(s.theme, settings::Theme::Dark);
        }
        ASSERT_TRUE(t.applied);
        EXPECT_EQ(*t.applied, s);  // applied once, as loaded
    }
}

TEST_F(SetupTest, BlankNotesAreDroppedAndTheNextIdKept) {
    fs::create_directories(data());
    // This is a raw string, so the escapes reach the JSON reader as written. The third note holds
    // a tab and a no-break space, which also count as blank.
    put(data() / "notes.json", R"({"notes": [
        {"id": 1, "text": "   \n", "created": 5, "updated": 5},
        {"id": 2, "text": "milk", "created": 6, "updated": 6},
        {"id": 3, "text": "\t\u00a0", "created": 7, "updated": 7}], "nextId": 9})");
    ASSERT_TRUE(run().ok());
    const state::NoteBook notes = app().notes.copy();
    ASSERT_EQ(notes.notes.size(), 1u);
    EXPECT_EQ(notes.notes[0].id, 2u);
    // Kept at 9 rather than worked out from the remaining note 2, so the ids of dropped notes
    // aren't given out again.
    EXPECT_EQ(notes.next_id, 9u);
}

TEST_F(SetupTest, LaunchArgumentsReachTheImportAndTheStartFlags) {
    testing_support::TempDir there;
    put(there / "cat.zip", "zip");
    put(there / "--autostart", "");
    ASSERT_TRUE(run({"--autostart", "cat.zip", "missing.zip", "--pets"}, there.path().string()).ok());
    // One call with one path: the missing file is left out, and "--autostart" is read as a flag
    // although a file of that name exists in the launch folder.
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0], std::vector<fs::path>{there / "cat.zip"});
    EXPECT_TRUE(life.flags()->autostart);
    EXPECT_EQ(starts, 1);

    SetupHome plain;
    // The flag has to match exactly; a longer argument that begins with it doesn't count. With no
    // path to import, the import service isn't called.
    ASSERT_TRUE(plain.run({"--autostartx"}).ok());
    EXPECT_FALSE(plain.life.flags()->autostart);
    EXPECT_TRUE(plain.imports.empty());
}

TEST_F(SetupTest, EveryLoadProblemBecomesItsNotice) {
    fs::create_directories(data());
    // Listed in the order in which set-up reports them, because the loop below matches notices by
    // position. A change in the loading order has to be made here too.
    const char* files[] = {"run.json", "buddy.json", "notes.json", "settings.json", "care.json", "game.json"};
    for (const char* name : files) put(data() / name, "{ not json");
    // Broken files don't stop the start: each is reported and set-up still succeeds.
    ASSERT_TRUE(run().ok());
    const auto notices = state::copy_notices();
    ASSERT_EQ(notices.size(), std::size(files));
    for (std::size_t i = 0; i < std::size(files); ++i)
        EXPECT_NE(notices[i].find(persist::describe_data_file(data() / files[i])), std::string::npos) << notices[i];
    EXPECT_TRUE(life.flags()->has_notices);
    EXPECT_FALSE(life.flags()->first_launch);  // the file exists, even broken
}

// A pet folder the library cannot load is said in the manager with the
// folder's name and the reason in plain words, with the key that removes
// its pet, and the manager opens for it.
TEST_F(SetupTest, APetThatCouldNotBeLoadedBecomesItsNotice) {
    fs::create_directories(data());
    put(data() / "settings.json", "{}");
    const fs::path folder = data() / "pets" / "Long Name";
    fs::create_directories(folder);
    // The text is well-formed JSON of 10,485,779 bytes, the name plus 19 characters around it, so
    // the complaint is about size and not about syntax.
    put(folder / "pet.json", "{\"displayName\": \"" + std::string(10 * 1024 * 1024, 'n') + "\"}");
    ASSERT_TRUE(run().ok());
    // Pet problems go to a list of their own, apart from the notices about data files, yet they
    // set has_notices just the same.
    EXPECT_TRUE(state::copy_notices().empty());
    const auto notices = state::copy_pet_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], (state::PetNotice{"l_Long Name", "Long Name", false,
                                            "Purrlocke couldn't load the pet in the folder \u201CLong Name\u201D because "
                                            "its pet.json is too large. Mend the folder and the pet comes back by "
                                            "itself, or remove the pet."}));
    EXPECT_TRUE(life.flags()->has_notices);
    // Copied while the library is locked; the lock ends with this statement, so the checks below
    // don't hold it.
    const auto problems = app().library.lock()->problems;
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].key, "l_Long Name");
}

TEST_F(SetupTest, LoadedFilesReachTheState) {
    fs::create_directories(data());
    put(data() / "run.json", R"({"paused": true, "hidden": false, "dnd_until": 77, "asked_access": true})");
    put(data() / "settings.json", R"({"launchAtLogin": true})");
    ASSERT_TRUE(run().ok());
    EXPECT_TRUE(app().paused);
    EXPECT_EQ(app().dnd_until, 77u);
    EXPECT_TRUE(app().asked_access);
    EXPECT_EQ(app().paths.settings, data() / "settings.json");
    EXPECT_EQ(app().paths.instances, data() / "instances.json");
    // Set-up also registers the update state with the shell, where other code can look it up.
    EXPECT_NE(shell->try_state<update::Updates>(), nullptr);
    EXPECT_EQ(launch_at_login_calls, 0);  // only after a former folder came over
    EXPECT_FALSE(life.flags()->has_notices);
}

TEST_F(SetupTest, TheFormerFolderComesOverBeforeTheFirstLaunchIsDecided) {
    // The former folder sits beside the current one, which this test leaves uncreated, so the
    // settings can only come from there.
    const fs::path former = data().parent_path() / "com.brackenwolde.glimmox";
    fs::create_directories(former / "pets");
    put(former / "settings.json", R"({"launchAtLogin": true, "theme": "light"})");
    put(former / "instances.json", "[]");
    ASSERT_TRUE(run().ok());
    // Had the first launch been decided before the move, settings.json would not have been in
    // place yet and this would be true.
    EXPECT_FALSE(life.flags()->first_launch);
    EXPECT_EQ(app().settings.copy().theme, settings::Theme::Light);
    // The carried settings have start at login on, so it is registered once for the program's
    // present name.
    EXPECT_EQ(launch_at_login_calls, 1);

    // Carried over with start at login off: nothing is registered.
    SetupHome off;
    const fs::path former2 = off.data().parent_path() / "com.brackenwolde.glimmox";
    fs::create_directories(former2);
    put(former2 / "settings.json", R"({"launchAtLogin": false})");
    ASSERT_TRUE(off.run().ok());
    EXPECT_EQ(off.launch_at_login_calls, 0);
}

TEST_F(SetupTest, AFailedStartAtLoginIsOnlyLogged) {
    testing_support::LogCapture logs("purrlocke_lib");
    const fs::path former = data().parent_path() / "com.brackenwolde.glimmox";
    fs::create_directories(former);
    put(former / "settings.json", R"({"launchAtLogin": true})");
    // Replaced before run(). The failure should reach the log with its reason, while set-up
    // succeeds and the start still happens once.
    services.enable_launch_at_login = []() -> base::Status { return base::fail("no autostart folder"); };
    ASSERT_TRUE(run().ok());
    EXPECT_TRUE(logs.has("couldn't turn launch at login on for the renamed app: no autostart folder"));
    EXPECT_EQ(starts, 1);
}

TEST_F(SetupTest, TheDownloadedUpdateFolderIsCleared) {
    // Lies under the local data folder, not under data() where settings and pets are kept. It goes
    // as a whole, version folders included.
    const fs::path update = shell->folders().local_data / "update";
    fs::create_directories(update / "1.2.0");
    put(update / "1.2.0" / "purrlocke.deb", "package");
    ASSERT_TRUE(run().ok());
    EXPECT_FALSE(fs::exists(update));
}

TEST_F(SetupTest, UnknownFoldersStopTheStartBeforeAnythingIsWritten) {
    // A shell with no folders resolved. Set-up has to fail before it sets the flags or calls
    // start, which the two checks at the end confirm.
    shell::MemoryShell bare{shell::Folders{}};
    auto done = app::setup_app_with(bare, kId, {}, services);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(life.flags());
}

// Hours are the seconds since the save divided by 3600: 5400 gives 1.5, and 100 hours are cut to
// 48. The times are unsigned, so a save later than now has to be caught before subtracting, or the
// difference would wrap to a huge number. No time passed gives no value rather than 0.
TEST(CareAging, HoursSinceTheLastSaveAtMostTwoDays) {
    struct Case {
        std::uint64_t saved_at, now;
        std::optional<double> hours;
    } cases[] = {
        {0, kNow, std::nullopt},                        // never saved
        {kNow + 60, kNow, std::nullopt},                // clock turned back
        {kNow, kNow, std::nullopt},
        {kNow - 3600, kNow, 1.0},
        {kNow - 5400, kNow, 1.5},
        {kNow - 100 * 3600, kNow, 48.0},
    };
    for (const auto& c : cases) EXPECT_EQ(app::care_hours_to_age(c.saved_at, c.now), c.hours) << c.saved_at;
}

TEST(UpdateFolder, RemovedOnlyInsideTheLocalFolder) {
    testing_support::TempDir t;
    const fs::path local = t / "local";
    const fs::path elsewhere = t / "elsewhere";
    fs::create_directories(local);
    fs::create_directories(elsewhere / "keep");
    put(elsewhere / "keep" / "file", "precious");

    // A link named "update" that leads out of the local folder.
    fs::create_directory_symlink(elsewhere, local / "update");
    // By its name the path lies inside the local folder, so only following the link shows that
    // removal would reach elsewhere.
    EXPECT_FALSE(update::remove_update_dir(local, local / "update").ok());
    EXPECT_EQ(get(elsewhere / "keep" / "file"), "precious");

    // Also refused are the local folder itself, a path that climbs out through "..", and relative
    // paths, whose meaning depends on the working directory.
    EXPECT_FALSE(update::remove_update_dir(local, local).ok());
    EXPECT_FALSE(update::remove_update_dir(local, local / ".." / "elsewhere").ok());
    EXPECT_FALSE(update::remove_update_dir("relative/local", "relative/local/update").ok());
    EXPECT_FALSE(update::remove_update_dir(local, "update").ok());
    EXPECT_TRUE(fs::exists(elsewhere / "keep" / "file"));

    // Removes the link and leaves its target alone, making room for a real folder of the same
    // name.
    fs::remove(local / "update");
    fs::create_directories(local / "update" / "x");
    put(local / "update" / "x" / "pkg", "p");
    EXPECT_TRUE(update::remove_update_dir(local, local / "update").ok());
    EXPECT_FALSE(fs::exists(local / "update"));
    EXPECT_TRUE(update::remove_update_dir(local, local / "update").ok());  // nothing there is fine
}

}  // namespace
