/*
 * Drives the manager's import commands end to end against an in-memory shell and a temporary data
 * folder. Files written to that folder go in either through the import_paths command, which
 * answers with a report, or through import_launch_paths, which works on a thread and queues its
 * report. The tests then look at what the shell recorded (events to the manager window, messages
 * on a pet window's channel) and at the shared application state. Launch imports finish later, so
 * their results are polled for, whereas a command's results are checked as soon as its reply is
 * in.
 */
#include "commands/manager/import_flows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "events/services.h"
#include "import/pet_fixtures.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "shell/memory_shell.h"
#include "state/app_state.h"

namespace commands::manager {
namespace {

namespace fs = std::filesystem;

// Member order matters: the dispatcher refers to the shell, and the state's paths are built from
// `dir`, so both must be constructed first and destroyed last.
struct ImportFlows : ::testing::Test {
    testing_support::TempDir dir;
    shell::MemoryShell shell;
    Dispatcher dispatcher{shell, command_table(), std::make_shared<Runtime>()};
    std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::DataPaths::in(dir.path()));
    // Raised by the callback that the launch tests pass in, which stands for opening the manager
    // window.
    int managers_opened = 0;

    // The state and services have to be managed by the shell before a command runs, and the
    // manager window must exist, since commands are called from it and events are read back from
    // it.
    void SetUp() override {
        dispatcher.install();
        shell.manage(app);
        shell.manage(std::make_shared<events::DesktopServices>());
        // No import has started yet, so the library is reached without its lock. Its folder is
        // pointed into the temporary directory to keep the real one out of the tests.
        app->library.unguarded().folders.library_dir = dir / "pets";
        ASSERT_TRUE(shell.create_window({.label = "manager"}).ok());
    }

    // Keeps the order in which the events were sent, so callers can index the result.
    std::vector<shell::EmittedEvent> manager_events(const std::string& name) {
        std::vector<shell::EmittedEvent> out;
        for (auto& e : shell.events_for("manager"))
            if (e.event == name) out.push_back(e);
        return out;
    }

    // Passes the arguments through untouched, which lets a test leave out the policy or misspell
    // it.
    shell::Reply import(json::Value args) { return shell.call_and_wait("manager", "import_paths", std::move(args)); }

    // A pet window showing `key`, with its page's channel registered.
    std::uint32_t pet_window_showing(const std::string& key) {
        // The label is "pet-" followed by the instance id set below; the two have to agree.
        const std::string label = "pet-0a1b2c3d";
        EXPECT_TRUE(shell.create_window({.label = label}).ok());
        const std::uint32_t channel = shell.open_channel(label);
        state::PetWindow window;
        window.instance.id = "0a1b2c3d";
        window.instance.pet_key = key;
        // Resolves the channel from the argument a page would send, so that messages to this
        // window end up in the texts recorded for `channel`.
        window.channel = shell.channel_from_arg(label, shell::MemoryShell::channel_arg(channel));
        app->instances.lock()->emplace(label, std::move(window));
        return channel;
    }

    // Waits for at least `count` reports and gives up with false, so a report that never arrives
    // fails the test instead of hanging it.
    bool wait_for_pending(std::size_t count) {
        return testing_support::eventually([&] { return app->pending_imports.copy().size() >= count; });
    }
};

// A failing path doesn't fail the command: the reply is ok and the failure sits in the report's
// errors.
TEST_F(ImportFlows, ImportPathsAnswersTheReportAndTellsTheManagerOnce) {
    const fs::path gif = dir.write("hop.gif", testpets::animated_gif());
    const fs::path text = dir.write("notes.txt", "x");
    const shell::Reply reply = import({{"paths", {gif.string(), text.string()}}, {"policy", "ask"}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(json::write_compact(reply.value),
              R"({"imported":["l_hop"],"errors":[{"path":")" + text.string() +
                  R"(","message":"drop a .codex-pet.zip, a pet folder, a pet.json, a spritesheet or an animated GIF/WebP"}],"conflicts":[]})");
    const auto changed = manager_events("library-changed");
    // One event for the whole call, not one per path.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_NE(json::write_compact(changed[0].payload).find("l_hop"), std::string::npos);

    // Nothing imported: no event.
    shell.clear_records();
    ASSERT_TRUE(import({{"paths", {text.string()}}, {"policy", "ask"}}).ok);
    EXPECT_TRUE(manager_events("library-changed").empty());
}

// The manager lists a new pet with its hero: the view that holds the hero
// comes first, from the game as it stands (nothing saved, the revision kept).
TEST_F(ImportFlows, AnImportSendsTheHeroesOfItsPetsBeforeTheList) {
    app->game.with([](state::Game& game) {
        // A revision other than the default shows below whether sending the view bumped it.
        game.rev = 7;
        game.state.heroes["l_mochi"].level = 12;  // a pet removed earlier keeps its hero
    });
    const fs::path gif = dir.write("hop.gif", testpets::animated_gif());
    const fs::path sheet = dir.write("mochi.png", testpets::codex_sheet());
    ASSERT_TRUE(import({{"paths", {gif.string(), sheet.string()}}, {"policy", "ask"}}).ok);

    // Collects every event sent to the manager, so an extra one fails the test as surely as a
    // wrong order.
    std::vector<std::string> names;
    for (const auto& e : shell.events_for("manager")) names.push_back(e.event);
    EXPECT_EQ(names, (std::vector<std::string>{"game-changed", "library-changed"}));
    const json::Value view = manager_events("game-changed").at(0).payload;
    EXPECT_EQ(view["rev"], 7);
    // The hero of l_hop isn't stored, so the view fills in the defaults: level 1, tier 0.
    EXPECT_EQ(view["heroes"]["l_hop"]["level"], 1);
    EXPECT_EQ(view["heroes"]["l_hop"]["tier"], 0);
    EXPECT_EQ(view["heroes"]["l_mochi"]["level"], 12);
    // A pet without a stored hero plays as the default one, which the game
    // file does not hold.
    EXPECT_EQ(app->game.with([](const state::Game& game) { return game.state.heroes.count("l_hop"); }), 0u);
    // The game file is still absent, so building the view saved nothing.
    EXPECT_FALSE(fs::exists(app->paths.game));
}

// The hero view belongs to the quest; the list event has to go out regardless.
TEST_F(ImportFlows, WithTheQuestOffAnImportSendsNoGameView) {
    app->settings.with([](settings::Settings& s) { s.quest = false; });
    const fs::path gif = dir.write("hop.gif", testpets::animated_gif());
    ASSERT_TRUE(import({{"paths", {gif.string()}}, {"policy", "ask"}}).ok);
    EXPECT_TRUE(manager_events("game-changed").empty());
    EXPECT_EQ(manager_events("library-changed").size(), 1u);
}

// The first import takes the id mochi, so the later calls meet a conflict if their policy is
// accepted, and an error if it isn't.
TEST_F(ImportFlows, PolicyMustBeGivenAndSpelledExactly) {
    const fs::path sheet = dir.write("mochi.png", testpets::codex_sheet());
    ASSERT_TRUE(import({{"paths", {sheet.string()}}, {"policy", "ask"}}).ok);

    EXPECT_FALSE(import({{"paths", {sheet.string()}}}).ok);
    const shell::Reply capital = import({{"paths", {sheet.string()}}, {"policy", "Ask"}});
    EXPECT_FALSE(capital.ok);
    EXPECT_NE(capital.error.find("unknown variant \"Ask\""), std::string::npos) << capital.error;

    // Under "ask" a taken id counts as a conflict rather than an error, so the reply is still ok.
    const shell::Reply conflict = import({{"paths", {sheet.string()}}, {"policy", "ask"}});
    ASSERT_TRUE(conflict.ok);
    EXPECT_EQ(json::write_compact(conflict.value["conflicts"]),
              R"([{"path":")" + sheet.string() + R"(","id":"mochi","displayName":"Mochi"}])");

    // A policy may also come as an object with the name as its key and null as its value. mochi is
    // taken, so the copy gets mochi-2.
    const shell::Reply object_form = import({{"paths", {sheet.string()}}, {"policy", {{"keepboth", nullptr}}}});
    ASSERT_TRUE(object_form.ok) << object_form.error;
    EXPECT_EQ(json::write_compact(object_form.value["imported"]), R"(["l_mochi-2"])");
}

// Both files share the stem mochi and so yield the same id; separate folders let them coexist on
// disk.
TEST_F(ImportFlows, ReplacingAPetOnTheDesktopReloadsItsWindow) {
    const fs::path sheet = dir.write("a/mochi.png", testpets::codex_sheet());
    ASSERT_TRUE(import({{"paths", {sheet.string()}}, {"policy", "ask"}}).ok);
    const std::uint32_t channel = pet_window_showing("l_mochi");
    const fs::path gif = dir.write("b/mochi.gif", testpets::animated_gif());
    ASSERT_TRUE(import({{"paths", {gif.string()}}, {"policy", "replace"}}).ok);

    const auto texts = shell.channel_texts(channel);
    // Just the replacement may reach the window: its channel was opened after the first import.
    ASSERT_EQ(texts.size(), 1u);
    const json::Value message = json::Value::parse(texts[0]);
    EXPECT_EQ(message["type"], "reload");
    EXPECT_EQ(message["pet"]["key"], "l_mochi");
    // The old pet was a Codex sheet and the new one a GIF, so this layout proves that the message
    // carries the new pet.
    EXPECT_EQ(message["pet"]["layout"]["kind"], "animation");
}

// "pets" and "missing.png" don't exist in the launch folder and both dash arguments are dropped.
// An absolute path survives the joining unchanged, and naming a file twice keeps it twice.
TEST(LaunchPaths, OnlyExistingNonOptionArgumentsJoinedToTheLaunchFolder) {
    testing_support::TempDir dir;
    dir.write("pet.zip", "x");
    dir.write("sub/cat.gif", "x");
    const std::vector<std::string> args = {"--autostart", "pet.zip", "--", "pets", "sub/cat.gif", "missing.png",
                                           (dir / "pet.zip").string()};
    EXPECT_EQ(launch_paths_from_args(args, dir.path()),
              (std::vector<fs::path>{dir / "pet.zip", dir / "sub/cat.gif", dir / "pet.zip"}));
}

// With no existing path left, neither the manager nor an import may start.
TEST_F(ImportFlows, LaunchPathsThatDoNotExistOpenNothing) {
    import_launch_paths(shell, *app, {dir / "gone.gif"}, [this] { ++managers_opened; });
    EXPECT_EQ(managers_opened, 0);
    EXPECT_TRUE(shell.events().empty());
    // Nothing can be polled for when nothing should happen, so this gives a wrongly started thread
    // time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(app->pending_imports.copy().empty());
}

TEST_F(ImportFlows, LaunchPathsOpenThePetsTabAndQueueTheirReport) {
    const fs::path first = dir.write("one.gif", testpets::animated_gif());
    const fs::path second = dir.write("two.txt", "x");
    // One existing path is enough to go ahead, even with a missing one beside it.
    import_launch_paths(shell, *app, {first, dir / "gone.gif"}, [this] { ++managers_opened; });
    EXPECT_EQ(managers_opened, 1);
    // Waiting here fixes the order of the reports; two launches in flight together could queue
    // theirs either way round.
    ASSERT_TRUE(wait_for_pending(1));
    import_launch_paths(shell, *app, {second}, [this] { ++managers_opened; });
    ASSERT_TRUE(wait_for_pending(2));

    const std::vector<state::ImportReport> pending = app->pending_imports.copy();
    EXPECT_EQ(pending[0].imported, (std::vector<std::string>{"l_one"}));
    // The text file exists, so it passes the launch filter and fails later, inside the import.
    ASSERT_EQ(pending[1].errors.size(), 1u);
    EXPECT_EQ(pending[1].errors[0].path, second.string());

    const auto tabs = manager_events("open-tab");
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].payload, "pets");
    // The tab is also kept in the state, where it can be read without having seen the event.
    EXPECT_EQ(app->pending_tab.copy(), std::optional<std::string>("pets"));
    // Each import thread queues its report before it tells the manager.
    ASSERT_TRUE(testing_support::eventually([&] { return manager_events("import-pending").size() == 2; }));
    const auto pending_events = manager_events("import-pending");
    ASSERT_EQ(pending_events.size(), 2u);
    // The event carries no report; the reports themselves are in pending_imports.
    EXPECT_TRUE(pending_events[0].payload.is_null());
}

}  // namespace
}  // namespace commands::manager
