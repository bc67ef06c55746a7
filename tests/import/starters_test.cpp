// The starter pets: which of them an install imports, how two runs keep out
// of each other's way, and what `add_starters` answers.
#include "commands/manager/starters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "events/services.h"
#include "import/pet_fixtures.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "library/pet_library.h"
#include "shell/memory_shell.h"
#include "state/app_state.h"

namespace commands::manager {
namespace {

namespace fs = std::filesystem;

// Runs the starter import against an in-memory shell and a temporary folder, partly through the
// add_starters command and partly by calling install_starters directly. The fixture lays out two
// starters under resources, and the tests compare the reply, the library keys, the recorded
// library-changed events and the starter_import_running flag, which has to be down again once a
// run ends. A reply equal to kEmpty means that nothing was imported, failed or conflicted.
constexpr const char* kEmpty = R"({"imported":[],"errors":[],"conflicts":[]})";

// dir has to stay the first member: members are initialised in declaration order, and shell and
// app build their paths from it.
struct Starters : ::testing::Test {
    testing_support::TempDir dir;
    shell::MemoryShell shell{shell::Folders{.data = dir / "data", .resources = dir / "resources"}};
    Dispatcher dispatcher{shell, command_table(), std::make_shared<Runtime>()};
    std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::DataPaths::in(dir / "data"));

    void SetUp() override {
        dispatcher.install();
        shell.manage(app);
        shell.manage(std::make_shared<events::DesktopServices>());
        app->library.unguarded().folders.library_dir = dir / "pets";
        ASSERT_TRUE(shell.create_window({.label = "manager"}).ok());
        // Two starters, named like their ids, each with its own sheet.
        put_starter("mochi", "Mochi", testpets::codex_sheet());
        put_starter("pebble", "Pebble", testpets::other_codex_sheet());
    }

    // The manifest id equals the folder name, so the key taken from the folder and the id agree:
    // mochi gives l_mochi. The sheet's file name has to match the default spritesheetPath of
    // testpets::manifest.
    void put_starter(const std::string& folder, const std::string& name, const std::string& sheet) {
        dir.write("resources/starters/" + folder + "/pet.json", testpets::manifest(folder, name));
        dir.write("resources/starters/" + folder + "/spritesheet.png", sheet);
    }

    shell::Reply add_starters() { return shell.call_and_wait("manager", "add_starters", json::Value::object()); }

    // Counts since the last clear_records; the comparison adds 1 for a match and 0 otherwise.
    std::size_t library_changes() {
        std::size_t n = 0;
        for (const auto& e : shell.events_for("manager")) n += e.event == "library-changed";
        return n;
    }

    std::vector<std::string> keys() {
        std::vector<std::string> out;
        for (const auto& [key, pet] : app->library.lock()->pets) out.push_back(key);
        return out;
    }
};

TEST_F(Starters, AFreshLibraryGetsBothInFolderOrder) {
    const shell::Reply reply = add_starters();
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(json::write_compact(reply.value), R"({"imported":["l_mochi","l_pebble"],"errors":[],"conflicts":[]})");
    EXPECT_EQ(keys(), (std::vector<std::string>{"l_mochi", "l_pebble"}));
    EXPECT_EQ(library_changes(), 2u);  // one per starter imported
    EXPECT_FALSE(app->starter_import_running.load());
}

TEST_F(Starters, WithBothPresentNothingHappens) {
    ASSERT_TRUE(add_starters().ok);
    // Without this the two events of the first import would still be counted below.
    shell.clear_records();
    const shell::Reply again = add_starters();
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(json::write_compact(again.value), kEmpty);
    EXPECT_EQ(library_changes(), 0u);
    EXPECT_EQ(keys(), (std::vector<std::string>{"l_mochi", "l_pebble"}));
}

TEST_F(Starters, OnlyTheRemovedOneComesBack) {
    ASSERT_TRUE(add_starters().ok);
    {
        // The inner scope releases the library before add_starters runs, since an import needs the
        // same lock and would wait for it.
        auto library = app->library.lock();
        ASSERT_TRUE(library::forget_pet(*library, "l_pebble"));
    }
    // The folder goes as well as the library entry, so nothing named pebble is left and the
    // starter can return under its old key.
    fs::remove_all(dir / "pets" / "pebble");
    shell.clear_records();

    const shell::Reply reply = add_starters();
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(json::write_compact(reply.value["imported"]), R"(["l_pebble"])");
    EXPECT_EQ(library_changes(), 1u);
    EXPECT_EQ(keys(), (std::vector<std::string>{"l_mochi", "l_pebble"}));
}

// A starter counts as present by its folder's name, whichever pet holds it;
// one whose id another folder uses comes in beside it.
TEST_F(Starters, PresenceGoesByFolderNameAndTakenIdsAreKeptBoth) {
    // The imported GIF takes the key l_mochi, so the mochi starter is skipped although a different
    // pet holds that key.
    dir.write("elsewhere/mochi.gif", testpets::animated_gif());
    ASSERT_TRUE(shell.call_and_wait("manager", "import_paths",
                                    {{"paths", {(dir / "elsewhere/mochi.gif").string()}}, {"policy", "ask"}})
                    .ok);
    // A third starter whose id is already taken by another library folder.
    dir.write("resources/starters/twin/pet.json", testpets::manifest("pebble", "Twin"));
    dir.write("resources/starters/twin/spritesheet.png", testpets::codex_sheet());
    {
        auto library = app->library.lock();
        library::LibraryPet other;
        other.view.key = "l_pebble";
        library::insert_pet(*library, std::move(other));
    }
    // The id pebble is now taken both in the library and on disk. The pebble starter counts as
    // present through l_pebble, while twin has no l_twin and is imported; its manifest id is
    // pebble too, so it becomes l_pebble-2.
    fs::create_directories(dir / "pets" / "pebble");

    const shell::Reply reply = add_starters();
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(json::write_compact(reply.value), R"({"imported":["l_pebble-2"],"errors":[],"conflicts":[]})");
}

TEST_F(Starters, ACallDuringARunGetsAnEmptyReportAndLeavesTheFlag) {
    // The first run stops at its first library lookup while the test holds
    // the library lock.
    state::ImportReport first;
    // Declared outside the locked block so that join comes after the lock is released. Joining
    // inside would never return, because the run needs that lock to finish.
    std::thread run;
    {
        std::unique_lock held(app->library.mutex());
        run = std::thread([&] { first = install_starters(shell); });
        // Waiting for the flag makes sure the next call falls within the first run. This is an
        // EXPECT because an ASSERT would return early and destroy a joinable thread, which
        // terminates the program.
        EXPECT_TRUE(testing_support::eventually([&] { return app->starter_import_running.load(); }));

        // This thread still holds the library lock, so the second call has to answer without
        // taking it.
        const shell::Reply during = add_starters();
        EXPECT_TRUE(during.ok) << during.error;
        EXPECT_EQ(json::write_compact(during.value), kEmpty);
        EXPECT_TRUE(app->starter_import_running.load());
    }
    run.join();
    // first is written by the other thread and may be read only after the join.
    EXPECT_EQ(first.imported, (std::vector<std::string>{"l_mochi", "l_pebble"}));
    EXPECT_FALSE(app->starter_import_running.load());
}

TEST_F(Starters, AMissingStartersFolderIsOneError) {
    fs::remove_all(dir / "resources" / "starters");
    const state::ImportReport report = install_starters(shell);
    EXPECT_TRUE(report.imported.empty());
    // An ASSERT, because the next lines index errors[0].
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(report.errors[0].path, (dir / "resources" / "starters").string());
    EXPECT_FALSE(report.errors[0].message.empty());
    EXPECT_FALSE(app->starter_import_running.load());
    // A later run, once the folder is back, imports in full.
    put_starter("mochi", "Mochi", testpets::codex_sheet());
    EXPECT_EQ(install_starters(shell).imported, (std::vector<std::string>{"l_mochi"}));
}

TEST(StarterResources, NoResourceFolderGivesAnEmptyReport) {
    testing_support::TempDir dir;
    shell::MemoryShell shell;  // no folders known
    auto app = std::make_shared<state::AppState>(state::DataPaths::in(dir.path()));
    shell.manage(app);
    // An unknown resource folder gives an empty report, unlike a known one whose starters folder
    // is missing, which gives one error.
    EXPECT_FALSE(resolve_resource_dir(shell, "starters").ok());
    EXPECT_EQ(install_starters(shell), state::ImportReport{});
    EXPECT_FALSE(app->starter_import_running.load());
}

TEST(StarterKeys, FolderNameGivesTheKey) {
    EXPECT_EQ(starter_key("/r/starters/mochi"), "l_mochi");
    // The two escaped bytes are valid UTF-8 for one letter and stay in the key. 0xFF can't occur
    // in UTF-8, so the next case loses the whole name, "bad" included, and keeps only the prefix.
    EXPECT_EQ(starter_key("/r/starters/m\xC3\xBCsli"), "l_m\xC3\xBCsli");
    EXPECT_EQ(starter_key("/r/starters/bad\xFF"), "l_");
    EXPECT_EQ(starter_key(""), "l_");
}

}  // namespace
}  // namespace commands::manager
