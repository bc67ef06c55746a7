/*
 * Checks the small manager and pet-page commands by calling them through a real dispatcher on an
 * in-memory shell, then looking at what they left behind: the reply, window operations, events,
 * channel messages and shared state. Link opening goes to a fake opener that records its targets,
 * so no browser starts. The lane tests use a second fixture with temporary folders, because they
 * also read the settings file that the background saver writes. In both fixtures the state is
 * handed to the shell before the first call.
 */
#include "commands/manager/core_commands.h"

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "events/services.h"
#include "shell/memory_shell.h"
#include "persist/store.h"
#include "state/app_state.h"
#include "state/broadcast.h"

#include <fstream>
#include <sstream>

namespace commands {
namespace {

struct CoreCommands : ::testing::Test {
    shell::MemoryShell shell;
    Dispatcher dispatcher{shell, command_table(), std::make_shared<Runtime>()};
    std::vector<std::string> opened;
    std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::DataPaths::in("/nonexistent"));
    void SetUp() override {
        shell.manage(app);
        dispatcher.install();
        auto services = std::make_shared<events::DesktopServices>();
        services->open = [this](const std::string& target) -> base::Status {
            opened.push_back(target);
            // A default Status counts as success, so in the link test a refusal can come only from
            // the command's own check.
            return {};
        };
        shell.manage(services);
    }
};

TEST_F(CoreCommands, OpenLinkHandsOnlyWebAndEmailLinksOverUnchanged) {
    struct Case {
        std::string url;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"https://example.org/a?b=c", true},
        {"HTTPS://Example.org/Path", true},  // the scheme in capitals
        {"http://localhost:8080", true},
        {"mailto:", true},                   // the bare prefix
        {"MailTo:someone@example.org", true},
        {"https://example.org/a b", false},  // a space
        {"https://example.org/\tb", false},
        {"https://example.org/\xC2\xA0", false},        // no-break space
        {"https://example.org/\xE2\x80\xA8", false},    // line separator
        {"https://example.org/\xE3\x80\x80", false},    // ideographic space
        {"https://example.org/\xC2\x85", false},        // next line (a control too)
        {"https://example.org/\x7F", false},
        {"https://example.org/\xC2\x9B", false},        // C1 control
        {"https://example.org/caf\xC3\xA9", true},      // other non-ASCII is fine
        {"file:///etc/passwd", false},
        {"ftp://example.org", false},
        {"javascript:alert(1)", false},
        {"https:/example.org", false},
        {" https://example.org", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The opener appends, so without this the second accepted case would find two targets
        // where one is expected.
        opened.clear();
        auto reply = shell.call_and_wait("manager", "open_link", json::Value{{"url", c.url}});
        EXPECT_EQ(reply.ok, c.accepted) << c.url;
        if (c.accepted) {
            // Comparing with a list of one also proves that the link was opened exactly once.
            EXPECT_EQ(opened, std::vector<std::string>{c.url});
            EXPECT_TRUE(reply.value.is_null());
        } else {
            EXPECT_TRUE(opened.empty()) << c.url;
            EXPECT_EQ(reply.error, "Purrlocke only opens web and email links.");
        }
    }
}

TEST_F(CoreCommands, OpenLinkPassesTheOpenersFailureOn) {
    auto services = shell.try_state<events::DesktopServices>();
    // The services object is shared with the shell, so replacing its function here changes what
    // the command calls, with no need to manage it again.
    services->open = [](const std::string&) -> base::Status { return base::fail("No browser is set up."); };
    auto reply = shell.call_and_wait("manager", "open_link", json::Value{{"url", "https://example.org"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "No browser is set up.");
}

TEST_F(CoreCommands, ManagerReadyShowsAndFocusesTheManagerOnlyWhenItExists) {
    // There is no manager window yet: the command still succeeds, and it records no window
    // operation.
    EXPECT_TRUE(shell.call_and_wait("manager", "manager_ready").ok);
    EXPECT_TRUE(shell.window_ops_for("manager").empty());

    // Created invisible, so the visible state checked below can come only from the command.
    ASSERT_TRUE(shell.create_window({.label = "manager", .page = "index.html", .visible = false}).ok());
    auto reply = shell.call_and_wait("manager", "manager_ready");
    EXPECT_TRUE(reply.ok);
    EXPECT_TRUE(reply.value.is_null());
    EXPECT_EQ(shell.window("manager")->visible, true);
    EXPECT_EQ(shell.focused_window(), "manager");
}

TEST_F(CoreCommands, PetReadyMarksTheWindowReadyWakesTheWatcherAndShowsIt) {
    ASSERT_TRUE(shell.create_window({.label = "pet-0a1b2c3d", .visible = false}).ok());
    // Entries are keyed by window label, which is "pet-" followed by the instance id.
    app->instances.lock()->emplace("pet-0a1b2c3d", state::PetWindow{.instance = {.id = "0a1b2c3d", .pet_key = "l_cat"}});

    auto reply = shell.call_and_wait("pet-0a1b2c3d", "pet_ready");
    EXPECT_TRUE(reply.ok);
    EXPECT_TRUE(reply.value.is_null());
    EXPECT_TRUE(app->instances.lock()->at("pet-0a1b2c3d").ready);
    // Nothing in this test consumes the wake, so it is still pending when looked at.
    EXPECT_TRUE(app->cursor_wake.pending());
    EXPECT_TRUE(shell.window("pet-0a1b2c3d")->visible);
}

TEST_F(CoreCommands, PetReadyLeavesTheWindowHiddenWhileThePetsAreHidden) {
    // Each flag is raised alone and lowered at the end of its round, which shows that any one of
    // the three is enough to keep the window hidden. The page is marked ready all the same.
    for (auto* flag : {&app->hidden, &app->full_screen, &app->hidden_for_call}) {
        shell.close_window("pet-0a1b2c3d");
        ASSERT_TRUE(shell.create_window({.label = "pet-0a1b2c3d", .visible = false}).ok());
        // A fresh entry has to replace the one from the round before, which is already marked
        // ready. Using emplace would keep the old entry, and the ready check would then prove
        // nothing.
        app->instances.lock()->insert_or_assign("pet-0a1b2c3d", state::PetWindow{});
        *flag = true;
        EXPECT_TRUE(shell.call_and_wait("pet-0a1b2c3d", "pet_ready").ok);
        EXPECT_TRUE(app->instances.lock()->at("pet-0a1b2c3d").ready);
        EXPECT_FALSE(shell.window("pet-0a1b2c3d")->visible);
        *flag = false;
    }
}

TEST_F(CoreCommands, PetReadyShowsAWindowThatHasNoEntry) {
    ASSERT_TRUE(shell.create_window({.label = "pet-ffffffff", .visible = false}).ok());
    EXPECT_TRUE(shell.call_and_wait("pet-ffffffff", "pet_ready").ok);
    EXPECT_TRUE(shell.window("pet-ffffffff")->visible);
    // The command must not make up an entry for a window the program does not know.
    EXPECT_TRUE(app->instances.lock()->empty());
}

// The reports are pushed straight into the queue and taken in one call, in the order they were
// pushed. An empty queue answers with an empty list, and so does the call after the reports were
// taken.
TEST_F(CoreCommands, TakeImportsHandsEachReportOutOnceOldestFirst) {
    EXPECT_EQ(json::write_compact(shell.call_and_wait("manager", "take_imports").value), "[]");
    app->pending_imports.lock()->push_back({.imported = {"l_cat"}});
    app->pending_imports.lock()->push_back({.errors = {{"/tmp/x.zip", "That file is not a pet."}}});
    EXPECT_EQ(json::write_compact(shell.call_and_wait("manager", "take_imports").value),
              R"([{"imported":["l_cat"],"errors":[],"conflicts":[]},)"
              R"({"imported":[],"errors":[{"path":"/tmp/x.zip","message":"That file is not a pet."}],"conflicts":[]}])");
    EXPECT_EQ(json::write_compact(shell.call_and_wait("manager", "take_imports").value), "[]");
}

// A string that names no lane and a value that is no string fail with different sentences, but
// both name the argument and the command.
TEST_F(CoreCommands, LaneArgumentsAcceptOnlyBottomAndTop) {
    auto reply = shell.call_and_wait("manager", "set_pet_lane", json::Value{{"key", "l_cat"}, {"lane", "middle"}});
    EXPECT_EQ(reply.error, "invalid args `lane` for command `set_pet_lane`: unknown lane \"middle\", expected bottom or top");
    reply = shell.call_and_wait("manager", "set_pet_lane", json::Value{{"key", "l_cat"}, {"lane", 1}});
    EXPECT_EQ(reply.error, "invalid args `lane` for command `set_pet_lane`: expected a lane, found number");
}

struct PetLanes : ::testing::Test {
    // Declared first because the dispatcher and the app state below are built from it. The
    // temporary folders give the settings a real place to be saved.
    std::unique_ptr<shell::MemoryShell> shell = shell::MemoryShell::with_temp_folders();
    Dispatcher dispatcher{*shell, command_table(), std::make_shared<Runtime>()};
    std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::DataPaths::in(shell->folders().data));

    void SetUp() override {
        shell->manage(app);
        dispatcher.install();
        ASSERT_TRUE(shell->create_window({.label = "manager"}).ok());
    }
    // Registers a pet window and gives it a message channel the way a page would: the channel is
    // turned into its argument form and read back for this label. Returns the channel's number,
    // with which a test reads what was sent to that window.
    std::uint32_t add_window(const std::string& id, const std::string& key) {
        std::string label = "pet-" + id;
        app->instances.lock()->emplace(label, state::PetWindow{.instance = {.id = id, .pet_key = key}});
        auto channel = shell->open_channel(label);
        state::set_pet_channel(*app, label, shell->channel_from_arg(label, shell::MemoryShell::channel_arg(channel)));
        return channel;
    }
    std::string settings_file() {
        // Saving happens in the background. Without this wait the file could be missing, which
        // reads as an empty string, or be older than the command just called.
        persist::wait_for_saver();
        std::ifstream in(app->paths.settings);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Asking for "top" succeeds, but bottom is what gets stored, sent to the windows and announced.
// Both windows of l_cat get one message each, while the l_dog window gets none.
TEST_F(PetLanes, TopIsStoredAsBottomAndEveryWindowOfThePetIsMoved) {
    auto cat1 = add_window("00000001", "l_cat");
    auto cat2 = add_window("00000002", "l_cat");
    auto dog = add_window("00000003", "l_dog");
    auto reply = shell->call_and_wait("manager", "set_pet_lane", json::Value{{"key", "l_cat"}, {"lane", "top"}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_TRUE(reply.value.is_null());

    EXPECT_EQ(app->settings.copy().pet_lanes.at("l_cat"), settings::Lane::Bottom);
    const std::vector<std::string> moved = {R"({"type":"setLane","lane":"bottom"})"};
    EXPECT_EQ(shell->channel_texts(cat1), moved);
    EXPECT_EQ(shell->channel_texts(cat2), moved);
    EXPECT_TRUE(shell->channel_texts(dog).empty());

    auto events = shell->events_for("manager");
    // The order is part of the check: the settings go out before the instances. The second payload
    // lists all three windows, the dog's among them, not just the two that moved.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, "settings-changed");
    EXPECT_EQ(events[0].payload["petLanes"], (json::Value{{"l_cat", "bottom"}}));
    EXPECT_EQ(events[1].event, "instances-changed");
    EXPECT_EQ(events[1].payload.size(), 3u);
    EXPECT_NE(settings_file().find("\"l_cat\": \"bottom\""), std::string::npos);
}

TEST_F(PetLanes, AnUnknownLaneChangesNothing) {
    auto cat = add_window("00000001", "l_cat");
    auto reply = shell->call_and_wait("manager", "set_pet_lane", json::Value{{"key", "l_cat"}, {"lane", "middle"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(app->settings.copy().pet_lanes.empty());
    EXPECT_TRUE(shell->channel_texts(cat).empty());
    // The shell's whole event list is checked here, not only the manager's.
    EXPECT_TRUE(shell->events().empty());
}

TEST_F(PetLanes, SettingsChangesAreSavedEvenWithTheManagerClosed) {
    shell->close_window("manager");
    // No window or setting mentions l_ghost beforehand, and the command accepts the key all the
    // same.
    auto reply = shell->call_and_wait("manager", "set_pet_lane", json::Value{{"key", "l_ghost"}, {"lane", "bottom"}});
    EXPECT_TRUE(reply.ok);
    EXPECT_NE(settings_file().find("l_ghost"), std::string::npos);
}

}  // namespace
}  // namespace commands
