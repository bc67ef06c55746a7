#include "events/manager_events.h"

#include <future>

#include <gtest/gtest.h>

#include "events/services.h"
#include "probe_shell.h"

namespace events {
namespace {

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
            bool free = std::async(std::launch::async, [&m] {
                            if (!m.try_lock()) return false;
                            m.unlock();
                            return true;
                        }).get();
            if (!free) held_at_emit.push_back(when + ": " + name);
        };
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
        for (const char* label : {"capture", "card", "pet-0a1b2c3d"}) ASSERT_TRUE(shell.create_window({.label = label}).ok());
    }

    void open_manager() { ASSERT_TRUE(shell.create_window({.label = "manager"}).ok()); }
};

TEST_F(ManagerEvents, EachEventReachesOnlyTheManagerWithNoLockHeld) {
    open_manager();
    app.hotkey_error.set("Another app is already using Shift+Ctrl+Alt+P.");
    emit_open_tab(shell, app, "quest");
    emit_library_changed(shell, app);
    emit_warning(shell, "Lots of pets are out.");
    emit_run_state_changed(shell, app);
    app.settings.lock()->quest = false;
    emit_settings_changed(shell, app);

    auto events = shell.memory.events();
    ASSERT_EQ(events.size(), 5u);
    for (const auto& e : events) EXPECT_EQ(e.window, "manager") << e.event;
    EXPECT_EQ(events[0].event, "open-tab");
    EXPECT_EQ(events[0].payload, "quest");
    EXPECT_EQ(events[1].event, "library-changed");
    EXPECT_TRUE(events[1].payload.is_array());
    EXPECT_EQ(events[2].event, "warning");
    EXPECT_EQ(events[2].payload, "Lots of pets are out.");
    EXPECT_EQ(events[3].event, "run-state-changed");
    EXPECT_EQ(json::write_compact(events[3].payload),
              R"({"paused":false,"hidden":false,"hotkeyError":"Another app is already using Shift+Ctrl+Alt+P.","captureHotkeyError":null,"shortcutsUnavailable":null,"saver":false,"away":false,"inCall":false,"dndUntil":0,"idleSight":"all"})");

    EXPECT_EQ(events[4].event, "settings-changed");
    EXPECT_EQ(events[4].payload["quest"], false);

    EXPECT_TRUE(held_at_emit.empty()) << held_at_emit.front();
    EXPECT_EQ(tray_refreshes, 3);  // library, run state and settings
    EXPECT_TRUE(notifications.empty());
}

TEST_F(ManagerEvents, TheLastOpenTabWaitsForTheManager) {
    emit_open_tab(shell, app, "stats");
    emit_open_tab(shell, app, "notes:new");
    EXPECT_EQ(app.pending_tab.copy(), "notes:new");
    EXPECT_TRUE(shell.memory.events_for("capture").empty());
}

TEST_F(ManagerEvents, AWarningWithoutAManagerBecomesANotification) {
    emit_warning(shell, "The update could not be installed.");
    EXPECT_TRUE(shell.memory.events().empty());
    EXPECT_EQ(notifications, (std::vector<std::pair<std::string, std::string>>{{"Purrlocke", "The update could not be installed."}}));

    // A notification service that fails loses the warning, quietly for the caller.
    services->notify = [](const std::string&, const std::string&, bool) -> base::Status { return base::fail("no server"); };
    emit_warning(shell, "Lost.");
    EXPECT_TRUE(shell.memory.events().empty());
}

TEST_F(ManagerEvents, EventsWithoutAManagerAreDroppedButTheTrayIsStillRefreshed) {
    emit_library_changed(shell, app);
    emit_run_state_changed(shell, app);
    EXPECT_EQ(tray_refreshes, 2);
    EXPECT_TRUE(shell.memory.events_for("capture").empty());
    EXPECT_TRUE(shell.memory.events_for("pet-0a1b2c3d").empty());
}

}  // namespace
}  // namespace events
