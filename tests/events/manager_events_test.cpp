/*
 * Checks where each manager event goes and what is still locked while it goes out. The fixture
 * drives the emit functions through a shell that calls probe_locks before it hands an event on.
 * The tray callback probes as well, so a mutex held at either moment is noted in held_at_emit for
 * a test to assert on. Delivered events are then read back from the in-memory shell inside the
 * probing one. The service callbacks are shared by pointer, so a test can replace one after SetUp
 * has registered them.
 */
#include "events/manager_events.h"

#include <future>

#include <gtest/gtest.h>

#include "events/services.h"
#include "probe_shell.h"

namespace events {
namespace {

// Members initialise in declaration order: app takes its data path from folders, so folders must
// stay above it.
struct ManagerEvents : ::testing::Test {
    testing::ProbeShell shell;
    std::unique_ptr<shell::TempFolders> folders = std::make_unique<shell::TempFolders>();
    state::AppState app{state::DataPaths::in(folders->folders().data)};
    std::shared_ptr<DesktopServices> services = std::make_shared<DesktopServices>();
    int tray_refreshes = 0;
    std::vector<std::pair<std::string, std::string>> notifications;
    std::vector<std::string> held_at_emit;  // parts found locked while an event went out

    // Every lock an event's payload is read under.
    void probe_locks(const std::string& when) {
        // Tried from another thread: a mutex held by this one is then busy.
        auto probe = [&](std::mutex& m, const char* name) {
            // The attempt runs on a new thread and get() waits for its answer. Calling try_lock on
            // a std::mutex from the thread that already owns it is undefined, so it can't be tried
            // here directly. A mutex found free is unlocked at once, so the probe leaves nothing
            // locked.
            bool free = std::async(std::launch::async, [&m] {
                            if (!m.try_lock()) return false;
                            m.unlock();
                            return true;
                        }).get();
            if (!free) held_at_emit.push_back(when + ": " + name);
        };
        // Each part needs its own line here: a lock on a part that isn't listed would be held
        // during an emit without any test noticing.
        probe(app.pending_tab.mutex(), "pending tab");
        probe(app.library.mutex(), "library");
        probe(app.settings.mutex(), "settings");
        probe(app.hotkey_error.mutex(), "hotkey error");
        probe(app.capture_hotkey_error.mutex(), "capture hotkey error");
        probe(app.shortcuts_unavailable.mutex(), "shortcuts unavailable");
        probe(app.instances.mutex(), "instances");
    }

    void SetUp() override {
        services->refresh_tray_menu = [this] {
            ++tray_refreshes;
            probe_locks("tray");
        };
        services->notify = [this](const std::string& title, const std::string& body, bool) -> base::Status {
            notifications.emplace_back(title, body);
            return {};
        };
        shell.manage(services);
        shell.on_emit = [this](const std::string&, const std::string& event) { probe_locks(event); };
        // These windows give a misdirected event somewhere to land. The manager stays closed until
        // a test opens it.
        for (const char* label : {"capture", "card", "pet-0a1b2c3d"}) ASSERT_TRUE(shell.create_window({.label = label}).ok());
    }

    void open_manager() { open_manager_on(shell); }
    // Takes the shell as an argument so that a test with its own shell can use it too. A failed
    // ASSERT_TRUE returns only from this helper; the calling test carries on.
    static void open_manager_on(testing::ProbeShell& shell) { ASSERT_TRUE(shell.create_window({.label = "manager"}).ok()); }
};

TEST_F(ManagerEvents, EachEventReachesOnlyTheManagerWithNoLockHeld) {
    open_manager();
    // Set before the emits so that the run state payload shows one error text beside two nulls.
    app.hotkey_error.set("Another app is already using Shift+Ctrl+Alt+P.");
    emit_open_tab(shell, app, "quest");
    emit_library_changed(shell, app);
    emit_warning(shell, "Lots of pets are out.");
    emit_run_state_changed(shell, app);
    // The guard returned by lock() is a temporary that ends with this statement, so the settings
    // mutex is free again before the next emit. A named guard would still be held there and the
    // probe would record it.
    app.settings.lock()->quest = false;
    emit_settings_changed(shell, app);

    auto events = shell.memory.events();
    // An assertion rather than an expectation, because the lines below index up to events[4].
    ASSERT_EQ(events.size(), 5u);
    for (const auto& e : events) EXPECT_EQ(e.window, "manager") << e.event;
    EXPECT_EQ(events[0].event, "open-tab");
    EXPECT_EQ(events[0].payload, "quest");
    EXPECT_EQ(events[1].event, "library-changed");
    EXPECT_TRUE(events[1].payload.is_array());
    EXPECT_EQ(events[2].event, "warning");
    EXPECT_EQ(events[2].payload, "Lots of pets are out.");
    EXPECT_EQ(events[3].event, "run-state-changed");
    // Compared as whole text, which also fixes the key order and the null written for an error
    // that isn't set.
    EXPECT_EQ(json::write_compact(events[3].payload),
              R"({"paused":false,"hidden":false,"hotkeyError":"Another app is already using Shift+Ctrl+Alt+P.","captureHotkeyError":null,"shortcutsUnavailable":null,"saver":false,"away":false,"inCall":false,"dndUntil":0,"idleSight":"all"})");

    EXPECT_EQ(events[4].event, "settings-changed");
    EXPECT_EQ(events[4].payload["quest"], false);

    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(held_at_emit.empty()) << held_at_emit.front();
    EXPECT_EQ(tray_refreshes, 3);  // library, run state and settings
    EXPECT_TRUE(notifications.empty());
}

TEST_F(ManagerEvents, TheLastOpenTabWaitsForTheManager) {
    emit_open_tab(shell, app, "stats");
    emit_open_tab(shell, app, "notes:new");
    // There is one slot, not a queue: "stats" was replaced by the later "notes:new".
    EXPECT_EQ(app.pending_tab.copy(), "notes:new");
    EXPECT_TRUE(shell.memory.events_for("capture").empty());
}

TEST_F(ManagerEvents, AWarningGoesToTheManagerOrANotificationOrWaitsForTheManager) {
    struct Row {
        bool manager_open;
        bool notification_server;
        bool event;         // the page got it
        bool notification;  // posted
        bool held;          // kept for the manager, which is opened
    };
    // An open manager wins even when notifications work. With it closed, notify is tried, and only
    // if that fails is the text held and the manager opened.
    const Row rows[] = {
        {true, true, true, false, false},
        {true, false, true, false, false},
        {false, true, false, true, false},
        {false, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.manager_open ? "open" : "closed") + ", " + (row.notification_server ? "server" : "none"));
        // Shell, services and state are made anew for each row and hide the fixture's own, so
        // windows, events and held warnings from one row can't reach the next.
        testing::ProbeShell shell;
        auto services = std::make_shared<DesktopServices>();
        std::vector<std::string> posted;
        int manager_opened = 0;
        services->notify = [&](const std::string& title, const std::string& body, bool) -> base::Status {
            if (!row.notification_server) return base::fail("The name org.freedesktop.Notifications was not provided");
            posted.push_back(title + ": " + body);
            return {};
        };
        services->open_manager = [&] { ++manager_opened; };
        shell.manage(services);
        auto app = std::make_shared<state::AppState>(state::DataPaths::in(folders->folders().data));
        // emit_warning is given only the shell, so the state that keeps held warnings has to be
        // registered there.
        shell.manage(app);
        if (row.manager_open) open_manager_on(shell);

        emit_warning(shell, "The update could not be installed.");
        const auto events = shell.memory.events_for("manager");
        EXPECT_EQ(events.size(), row.event ? 1u : 0u);
        if (row.event) EXPECT_EQ(events[0].payload, "The update could not be installed.");
        EXPECT_EQ(posted, row.notification ? std::vector<std::string>{"Purrlocke: The update could not be installed."}
                                           : std::vector<std::string>{});
        EXPECT_EQ(manager_opened, row.held ? 1 : 0);
        EXPECT_EQ(app->held_warnings.copy(), row.held ? std::vector<std::string>{"The update could not be installed."}
                                                      : std::vector<std::string>{});
    }
}

TEST_F(ManagerEvents, AWarningHeldTwiceIsShownOnce) {
    services->notify = [](const std::string&, const std::string&, bool) -> base::Status { return base::fail("no server"); };
    // The empty deleter lends the fixture's app to the shell without ownership. app is a plain
    // member, so a normal shared_ptr would delete something that was never allocated with new.
    shell.manage(std::shared_ptr<state::AppState>(&app, [](state::AppState*) {}));
    emit_warning(shell, "That's 21 pets out.");
    emit_warning(shell, "That's 21 pets out.");
    emit_warning(shell, "The update could not be installed.");
    // Three warnings leave two entries: the repeat is dropped and the order of first arrival is
    // kept.
    EXPECT_EQ(app.held_warnings.copy(), (std::vector<std::string>{"That's 21 pets out.", "The update could not be installed."}));
}

TEST_F(ManagerEvents, EventsWithoutAManagerAreDroppedButTheTrayIsStillRefreshed) {
    emit_library_changed(shell, app);
    emit_run_state_changed(shell, app);
    // One refresh for each call, although neither event had a window to go to.
    EXPECT_EQ(tray_refreshes, 2);
    EXPECT_TRUE(shell.memory.events_for("capture").empty());
    EXPECT_TRUE(shell.memory.events_for("pet-0a1b2c3d").empty());
}

}  // namespace
}  // namespace events
