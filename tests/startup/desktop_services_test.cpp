// The notification service as the program installs it, talking to a real
// notification server on a private session bus, or to none: warnings while
// the manager is closed, and the buddy's deliveries when no pet is out.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "buddy/app_host.h"
#include "buddy/route.h"
#include "commands/manager/snapshot.h"
#include "config/app_config.h"
#include "events/manager_events.h"
#include "events/services.h"
#include "json/json.h"
#include "lib/services.h"
#include "support/desktop.h"
#include "support/session_services.h"
#include "windows/manager.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::wait_until;

struct DesktopServicesTest : ::testing::Test {
    testing_support::PrivateBus bus;  // first: the process's one session bus
    startup_testing::AppFixture fixture;
    shell::MemoryShell& shell = *fixture.shell;

    DesktopServicesTest() {
        AppContext context;
        context.config = &config::app_config();
        context.package = &config::package_info();
        context.window_icon = &config::default_window_icon();
        install_notifications(shell, context);
    }

    static json::Value call(const std::string& text) { return json::read(text).value(); }
};

TEST_F(DesktopServicesTest, AWarningWhileTheManagerIsClosedBecomesOneNotification) {
    ASSERT_TRUE(bus.ok());
    testing_support::NotificationServer server;
    ASSERT_TRUE(server.ready());

    events::emit_warning(shell, "That's 21 pets out.");
    ASSERT_EQ(server.calls().size(), 1u);
    const json::Value posted = call(server.calls()[0]);
    EXPECT_EQ(posted["app"], "Purrlocke");
    EXPECT_EQ(posted["summary"], "Purrlocke");
    EXPECT_EQ(posted["body"], "That's 21 pets out.");
    // The desktop finds the program's icon and launcher entry by name.
    EXPECT_EQ(posted["icon"], config::app_config().identifier);
    EXPECT_EQ(posted["hints"]["desktop-entry"], config::app_config().identifier);
    EXPECT_FALSE(posted["hints"].contains("image-data"));

    // With the manager open the page shows it instead: never both.
    ASSERT_TRUE(shell.create_window(shell::WindowOptions{.label = "manager", .page = "index.html"}).ok());
    events::emit_warning(shell, "That's 22 pets out.");
    EXPECT_EQ(server.calls().size(), 1u);
    ASSERT_FALSE(shell.events().empty());
    EXPECT_EQ(shell.events().back().event, "warning");
}

TEST_F(DesktopServicesTest, WithoutAServerTheManagerOpensWithTheWarning) {
    ASSERT_TRUE(bus.ok());
    testing_support::LogCapture logs("purrlocke_lib::events");
    events::emit_warning(shell, "That's 21 pets out.");
    ASSERT_TRUE(logs.has("could not show a notification: ")) << (logs.lines().empty() ? "" : logs.lines()[0]);
    EXPECT_TRUE(logs.has("org.freedesktop.Notifications"));
    // The manager is built, and its page's first snapshot carries the warning.
    ASSERT_TRUE(wait_until([&] { return shell.has_window("manager") && !windows::manager_build_running(); }, 20s));
    EXPECT_EQ(commands::manager::snapshot_value(shell, *fixture.app)["warnings"], (json::Value{"That's 21 pets out."}));
}

// The buddy's routing through the program's own host, with no pet out.
struct Deliveries {
    std::unique_ptr<buddy::BuddyHost> host;
    buddy::DeliveryRouter router;
    std::vector<buddy::Delivery> waiting;

    Deliveries(shell::Shell& shell, state::AppState& app)
        : host(buddy::make_app_buddy_host(shell, app, {})) {
        buddy::Delivery d;
        d.key = {"reminder", 7};
        d.icon = buddy::NudgeIcon::Bell;
        d.title = "Reminder";
        d.text = "Water the plants";
        waiting.push_back(d);
    }
    void pass(state::BuddyMailbox::Requests mail = {}) {
        buddy::RouteInput in;
        in.deliveries = &waiting;
        in.mail = std::move(mail);
        in.started = host->mono() - 60s;  // past the quiet start
        router.route(*host, in);
    }
};

TEST_F(DesktopServicesTest, ADueReminderWithNoPetOutIsPostedOnce) {
    ASSERT_TRUE(bus.ok());
    testing_support::NotificationServer server;
    ASSERT_TRUE(server.ready());
    Deliveries d(shell, *fixture.app);
    for (int i = 0; i < 3; ++i) d.pass();
    ASSERT_EQ(server.calls().size(), 1u);
    const json::Value posted = call(server.calls()[0]);
    EXPECT_EQ(posted["summary"], "Reminder");
    EXPECT_EQ(posted["body"], "Water the plants");
    EXPECT_EQ(posted["app"], "Purrlocke");
    EXPECT_EQ(d.router.missed(d.waiting).size(), 1u);
}

TEST_F(DesktopServicesTest, WithoutAServerTheManagerOpensOnTodayWithTheReminder) {
    ASSERT_TRUE(bus.ok());
    testing_support::LogCapture logs("purrlocke_lib::buddy::deliver");
    Deliveries d(shell, *fixture.app);
    d.pass();
    d.pass();
    int failures = 0;
    for (const std::string& line : logs.lines()) failures += line.find("could not post a notification") != std::string::npos;
    EXPECT_EQ(failures, 1);
    // The manager is built, and its page's first snapshot opens Today.
    ASSERT_TRUE(wait_until([&] { return shell.has_window("manager") && !windows::manager_build_running(); }, 20s));
    EXPECT_EQ(commands::manager::snapshot_value(shell, *fixture.app)["tab"], "today");
    // Shown there, so not missed.
    EXPECT_TRUE(d.router.missed(d.waiting).empty());

    // A server that turns up later is not sent it again...
    testing_support::NotificationServer server;
    ASSERT_TRUE(server.ready());
    d.pass();
    EXPECT_TRUE(server.calls().empty());
    // ...but "Show what's waiting" still finds the reminder.
    d.pass({.show = true});
    ASSERT_EQ(server.calls().size(), 1u);
    EXPECT_EQ(call(server.calls()[0])["body"], "Water the plants");
}

TEST_F(DesktopServicesTest, ShowWhatsWaitingWithoutAServerBringsTheOpenManagerToToday) {
    ASSERT_TRUE(bus.ok());
    ASSERT_TRUE(shell.create_window(shell::WindowOptions{.label = "manager", .page = "index.html"}).ok());
    Deliveries d(shell, *fixture.app);
    d.pass();
    shell.clear_records();
    d.pass({.show = true});
    bool today = false;
    for (const shell::EmittedEvent& e : shell.events())
        today = today || (e.window == "manager" && e.event == "open-tab" && e.payload == "today");
    EXPECT_TRUE(today) << "no open-tab today";
    // Unminimised, shown and raised, wherever it was.
    std::vector<std::string> ops;
    for (const shell::WindowOp& op : shell.window_ops_for("manager")) ops.push_back(op.op);
    for (const char* op : {"unminimize_window", "show_window", "focus_window"})
        EXPECT_NE(std::find(ops.begin(), ops.end(), op), ops.end()) << op;
    EXPECT_TRUE(d.router.missed(d.waiting).empty());
}

}  // namespace
}  // namespace app
