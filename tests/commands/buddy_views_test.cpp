// Every view of the buddy book the manager gets, however it is made, says
// which missed deliveries reached the desktop as a notification and which
// could not be posted.
#include <gtest/gtest.h>

#include <functional>

#include "buddy/fake_host.h"
#include "buddy/loop.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "persist/store.h"
#include "shell/memory_shell.h"
#include "state/app_state.h"
#include "support/temp_dir.h"

namespace commands {
namespace {

// The buddy thread's host as the tests fake it, whose views go to the
// manager window as the program's do.
struct ManagerHost : ::buddy::testing::FakeHost {
    explicit ManagerHost(shell::Shell& s) : shell(s) {}
    void emit_buddy_changed(const ::buddy::BuddyView& view) override {
        FakeHost::emit_buddy_changed(view);
        ::buddy::emit_buddy_changed(shell, view);
    }
    shell::Shell& shell;
};

struct MissedViews : ::testing::Test {
    testing_support::TempDir dir;
    shell::MemoryShell shell;
    Dispatcher dispatcher{shell, command_table(), std::make_shared<Runtime>()};
    std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::DataPaths::in(dir / "data"));
    ManagerHost host{shell};

    void SetUp() override {
        shell.manage(app);
        dispatcher.install();
        std::filesystem::create_directories(dir / "data");
        ASSERT_TRUE(shell.create_window({.label = "manager"}).ok());
        settings::Settings s;
        s.water.enabled = s.morning.enabled = s.evening.enabled = s.breaks.enabled = false;
        app->settings.set(s);
    }
    void TearDown() override { persist::wait_for_saver(); }

    json::Value last_buddy_changed() const {
        json::Value last;
        for (const shell::EmittedEvent& e : shell.events())
            if (e.window == "manager" && e.event == "buddy-changed") last = e.payload;
        return last;
    }
};

TEST_F(MissedViews, EveryViewCarriesTheMissedAndTheUnposted) {
    // With no pet out, reminder 1 falls due and its notification is posted;
    // reminder 2 falls due once the notification server has gone, with no
    // manager to bring up in its place.
    {
        auto book = app->buddy.lock();
        book->day = host.now.day;
        book->reminders = {{1, "Call Robin", host.now.secs - 5}, {2, "Water the plants", host.now.secs + 20}};
    }
    ::buddy::BuddyLoop loop(*app, host);
    loop.pass({});
    host.advance(8);  // past the start-up delay
    loop.pass({});
    ASSERT_TRUE(host.saw("notify Reminder | Call Robin"));
    host.advance(30);
    host.notify_fails = true;
    host.manager = false;  // and nothing else can show it
    loop.pass({});
    ASSERT_TRUE(host.saw("notify Reminder | Water the plants"));

    const json::Value from_thread = last_buddy_changed();
    struct Way {
        const char* name;
        std::function<json::Value()> view;
    };
    const Way ways[] = {
        {"the buddy thread's buddy-changed", [&] { return from_thread; }},
        {"buddy_view", [&] { return shell.call_and_wait("manager", "buddy_view").value; }},
        {"buddy_action's answer",
         [&] {
             shell.clear_records();  // the thread's views so far
             auto reply = shell.call_and_wait("manager", "buddy_action",
                                              json::Value{{"action", {{"type", "drink"}, {"ml", 250}}}});
             EXPECT_TRUE(reply.ok) << reply.error;
             return reply.value;
         }},
        {"buddy_action's buddy-changed", [&] { return last_buddy_changed(); }},
    };
    for (const Way& way : ways) {
        const json::Value view = way.view();
        ASSERT_TRUE(view.is_object()) << way.name;
        EXPECT_EQ(json::write_compact(view["missed"]), R"([{"kind":"reminder","id":1},{"kind":"reminder","id":2}])")
            << way.name;
        EXPECT_EQ(json::write_compact(view["unposted"]), R"([{"kind":"reminder","id":2}])") << way.name;
    }
}

}  // namespace
}  // namespace commands
