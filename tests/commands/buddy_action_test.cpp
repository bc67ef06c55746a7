/*
 * Runs buddy actions against an in-memory shell and checks everything they touch: the book, its
 * file, the buddy-changed event, the tray menu, the mailbox and the pets' channels. An action
 * usually goes in through act(), which calls the buddy_action command as a window would; the tray
 * test uses the menu dispatcher, and the file test applies actions directly at fixed times. Saving
 * happens in the background, so a test has to wait for the saver before it looks at the file.
 */
#include <gtest/gtest.h>

#include "buddy/actions.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "events/services.h"
#include "menu/actions.h"
#include "persist/store.h"
#include "shell/memory_shell.h"
#include "state/app_state.h"
#include "state/broadcast.h"
#include "support/temp_dir.h"

namespace commands {
namespace {

namespace fs = std::filesystem;

// Members are built in the order written here and destroyed in reverse: app takes its paths from
// dir and dispatcher refers to shell, so both must come after them.
struct BuddyAction : ::testing::Test {
    testing_support::TempDir dir;
    shell::MemoryShell shell;
    Dispatcher dispatcher{shell, command_table(), std::make_shared<Runtime>()};
    std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::DataPaths::in(dir / "data"));
    int tray_rebuilds = 0;

    void SetUp() override {
        shell.manage(app);
        auto services = std::make_shared<events::DesktopServices>();
        // Stands in for the real tray and only counts. It captures the fixture, so it must not be
        // called after the test has ended.
        services->refresh_tray_menu = [this] { ++tray_rebuilds; };
        shell.manage(services);
        dispatcher.install();
        fs::create_directories(dir / "data");
        ASSERT_TRUE(shell.create_window({.label = "manager"}).ok());
    }
    // Lets pending saves finish while the app and its directory still exist.
    void TearDown() override { persist::wait_for_saver(); }

    shell::Reply act(json::Value action, const std::string& window = "manager") {
        return shell.call_and_wait(window, "buddy_action", json::Value{{"action", std::move(action)}});
    }
    // Collects the event for every window, so one sent to an extra window would show up in the
    // count.
    std::vector<shell::EmittedEvent> buddy_changed() const {
        std::vector<shell::EmittedEvent> out;
        for (auto& e : shell.events())
            if (e.event == "buddy-changed") out.push_back(e);
        return out;
    }
    // Tells whether a save has happened since the test began, not which action caused it.
    bool saved() {
        persist::wait_for_saver();
        return fs::exists(app->paths.buddy);
    }
    // Returns a copy made under the lock and leaves the requests in place, so a test can look more
    // than once.
    state::BuddyMailbox::Requests mail() {
        std::lock_guard lock(app->buddy_mailbox.mutex);
        return app->buddy_mailbox.requests;
    }
    // Registers a pet window and connects a channel on which a test can read what the pet was
    // told. The lock on instances is released at the end of its statement, before set_pet_channel
    // runs. A failed check cannot be an ASSERT here, because the function returns a value.
    std::uint32_t add_pet(const std::string& id) {
        const std::string label = state::pet_window_label(id);
        app->instances.lock()->emplace(label, state::PetWindow{.instance = {.id = id, .pet_key = "l_cat"}});
        const std::uint32_t channel = shell.open_channel(label);
        EXPECT_TRUE(state::set_pet_channel(*app, label, shell.channel_from_arg(label, shell::MemoryShell::channel_arg(channel))));
        return channel;
    }
};

TEST_F(BuddyAction, CloseSavesAnnouncesRebuildsAndAsksTheCardDown) {
    // Puts the book on the current day, so that a change of day does not alter it and spoil the
    // comparison below.
    app->buddy.lock()->day = ::buddy::read_buddy_clock().day;
    const state::BuddyBook before = app->buddy.copy();
    auto reply = act({{"type", "close"}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(app->buddy.copy(), before);
    EXPECT_TRUE(saved());
    auto changed = buddy_changed();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].window, "manager");
    EXPECT_EQ(json::write_compact(changed[0].payload), json::write_compact(reply.value));
    EXPECT_EQ(tray_rebuilds, 1);
    const auto m = mail();
    EXPECT_TRUE(m.signal);
    EXPECT_TRUE(m.after_action);
    EXPECT_TRUE(m.close);
}

TEST_F(BuddyAction, AnUnknownIdStillSavesAndAnnouncesTheView) {
    // No timer has id 42. That is not an error: the action changes no timer but goes through the
    // same steps as one that does.
    auto reply = act({{"type", "timerPause"}, {"id", 42}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_TRUE(saved());
    EXPECT_EQ(buddy_changed().size(), 1u);
    EXPECT_TRUE(reply.value["timers"].empty());
    const auto m = mail();
    EXPECT_TRUE(m.after_action);
    EXPECT_FALSE(m.close);
}

TEST_F(BuddyAction, ARefusedActionChangesAndTellsNothing) {
    struct Case {
        json::Value args;
        const char* error;
    };
    const Case cases[] = {
        {json::Value{{"action", {{"type", "drink"}, {"ml", 0}}}}, "Enter how much you drank."},
        {json::Value{{"action", {{"type", "drink"}}}}, "invalid args `action` for command `buddy_action`: missing field `ml`"},
        {json::Value{{"action", nullptr}},
         "invalid args `action` for command `buddy_action`: invalid type: null, expected internally tagged enum BuddyAction"},
        {json::Value::object(), "command buddy_action missing required key action"},
    };
    // Calls the command directly because act() wraps its value in an action key, which would make
    // the last case impossible.
    for (const Case& c : cases) {
        auto reply = shell.call_and_wait("manager", "buddy_action", c.args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, c.error);
    }
    EXPECT_FALSE(saved());
    EXPECT_TRUE(buddy_changed().empty());
    EXPECT_EQ(tray_rebuilds, 0);
    EXPECT_FALSE(mail().signal);
}

TEST_F(BuddyAction, TheAnswerCarriesTheMissedDeliveries) {
    app->missed_deliveries.set({{{"water", std::nullopt}, {"timer", 3}}, {}});
    auto reply = act({{"type", "waterLater"}});
    ASSERT_TRUE(reply.ok) << reply.error;
    // An entry without an id, such as water, leaves the key out instead of writing null.
    EXPECT_EQ(json::write_compact(reply.value["missed"]), R"([{"kind":"water"},{"kind":"timer","id":3}])");
}

TEST_F(BuddyAction, AFinishedTaskMakesEveryPetJumpOnce) {
    const auto a = add_pet("0a1b2c3d");
    const auto b = add_pet("0a1b2c3e");
    ASSERT_TRUE(act({{"type", "todoAdd"}, {"text", "Write"}}).ok);
    EXPECT_TRUE(shell.channel_texts(a).empty());
    const std::uint32_t id = app->buddy.copy().todos.at(0).id;
    auto reply = act({{"type", "todoCheck"}, {"id", id}, {"done", true}});
    ASSERT_TRUE(reply.ok) << reply.error;
    // One jump for each pet, and it comes from the check: the channel was still empty after the
    // task was added.
    for (auto channel : {a, b}) EXPECT_EQ(shell.channel_texts(channel), (std::vector<std::string>{R"({"type":"command","command":"jump"})"}));
    EXPECT_EQ(app->buddy.copy().tasks_done, 1u);
}

TEST_F(BuddyAction, TheCardAndTheCaptureBarMayActToo) {
    ASSERT_TRUE(shell.create_window({.label = "capture"}).ok());
    ASSERT_TRUE(shell.create_window({.label = "card"}).ok());
    EXPECT_TRUE(act({{"type", "todoAdd"}, {"text", "From capture"}}, "capture").ok);
    EXPECT_TRUE(act({{"type", "close"}}, "card").ok);
    EXPECT_EQ(app->buddy.copy().todos.size(), 1u);
}

TEST_F(BuddyAction, TrayItemsRunTheirActions) {
    // Sizes other than the defaults of 250 and 500, so the amounts below can only come from the
    // settings.
    app->settings.with([](settings::Settings& s) {
        s.water.glass_ml = 300;
        s.water.bottle_ml = 750;
    });
    menu::dispatch_app_action(shell, "buddy:glass");
    menu::dispatch_app_action(shell, "buddy:bottle");
    menu::dispatch_app_action(shell, "buddy:timer-90");
    menu::dispatch_app_action(shell, "buddy:timer-0");  // refused: logged, nothing changes
    menu::dispatch_app_action(shell, "buddy:focus-start");
    menu::dispatch_app_action(shell, "buddy:focus-pause");
    const state::BuddyBook book = app->buddy.copy();
    ASSERT_EQ(book.drinks.size(), 2u);
    EXPECT_EQ(book.drinks[0].ml, 300u);
    EXPECT_EQ(book.drinks[1].ml, 750u);
    ASSERT_EQ(book.timers.size(), 1u);
    EXPECT_EQ(book.timers[0].secs, 90u);
    EXPECT_EQ(book.timers[0].label, "");
    EXPECT_TRUE(std::holds_alternative<state::FocusPaused>(book.focus.state));
    // Six items were dispatched and the refused timer-0 did not rebuild the menu, which leaves
    // five.
    EXPECT_EQ(tray_rebuilds, 5);
}

// The file after a day's worth of actions, at fixed moments.
TEST_F(BuddyAction, BuddyFileAfterASequenceOfActions) {
    app->settings.with([](settings::Settings& s) {
        s.morning.steps = {"Stretch", "Water"};
        s.focus.work_min = 25;
    });
    std::int64_t t = std::int64_t(1772366400) * 1000;  // 2026-03-01 12:00 UTC
    // Moves t forward and keeps it there, so each number in the table counts seconds from the step
    // before. t itself is in milliseconds.
    const auto at = [&](std::int64_t add_secs) { return ::buddy::buddy_clock_at(t += add_secs * 1000); };
    namespace act = ::buddy::act;
    // Inside this test act is the namespace and hides the fixture's helper of that name. The order
    // matters, since ids and times build on the earlier steps.
    const std::pair<std::int64_t, ::buddy::BuddyAction> steps[] = {
        {0, act::Drink{250}},
        {10, act::TodoAdd{"Write report"}},
        {0, act::TodoAdd{"Call Sam"}},
        {5, act::FocusOn{1}},
        {600, act::AddReminder{"Stand up", 1772367500}},
        {0, act::TimerStart{300, "Tea"}},
        {60, act::StopwatchStart{}},
        {2, act::StopwatchLap{}},
        {1, act::StopwatchPause{}},
        {0, act::CheckStep{::buddy::RoutineKind::Morning, 1, true}},
        {300, act::TodoCheck{1, true}},
        {0, act::WaterLater{}},
        {0, act::BreakLater{}},
    };
    for (const auto& [secs, action] : steps) {
        auto done = ::buddy::apply_buddy_action(shell, action, at(secs));
        ASSERT_TRUE(done.ok()) << done.error().message;
    }
    persist::wait_for_saver();
    std::ifstream in(app->paths.buddy);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Worked out by the same clock function, so the expected text holds whatever day it gives for
    // that moment.
    const std::string day = ::buddy::buddy_clock_at(std::int64_t(1772366400) * 1000).day;
    // Focus starts 15 seconds in, at 1772366415, and ends 25 minutes later at 1772367915. The task
    // is checked at 1772367378, so it gets 963 seconds of focus; both snoozes run 900 seconds from
    // then. The stopwatch has its lap after 2 seconds and its pause after 3. The counters hold the
    // last id given out: two tasks leave nextTodo at 2. The timer's end has passed by the last
    // step, yet it is not done, as these actions do not finish it.
    EXPECT_EQ(text, R"({
  "day": ")" + day + R"(",
  "drinks": [
    {
      "id": 1,
      "at": 1772366400,
      "ml": 250
    }
  ],
  "nextDrink": 1,
  "waterBase": 1772366400,
  "waterSnooze": 1772368278,
  "reminders": [
    {
      "id": 1,
      "text": "Stand up",
      "dueAt": 1772367500
    }
  ],
  "nextId": 1,
  "todos": [
    {
      "id": 2,
      "text": "Call Sam",
      "done": false,
      "focusSecs": 0,
      "focusRounds": 0,
      "doneAt": 0
    },
    {
      "id": 1,
      "text": "Write report",
      "done": true,
      "focusSecs": 963,
      "focusRounds": 0,
      "doneAt": 1772367378
    }
  ],
  "nextTodo": 2,
  "morning": {
    "done": [
      "Water"
    ],
    "finished": false,
    "greeted": false,
    "snoozeUntil": 0
  },
  "evening": {
    "done": [],
    "finished": false,
    "greeted": false,
    "snoozeUntil": 0
  },
  "focus": {
    "state": {
      "state": "running",
      "phase": "focus",
      "endsAt": 1772367915
    },
    "rounds": 0,
    "prompt": null,
    "focusedSecs": 963,
    "countedTo": 1772367378,
    "todo": null,
    "todoSecs": 0,
    "todoRounds": 0
  },
  "timers": [
    {
      "id": 1,
      "label": "Tea",
      "secs": 300,
      "endsAt": 1772367315,
      "left": 300,
      "done": false
    }
  ],
  "nextTimer": 1,
  "stopwatch": {
    "elapsedMs": 3000,
    "since": null,
    "laps": [
      2000
    ]
  },
  "remindersDone": 0,
  "tasksDone": 1,
  "finished": [
    {
      "id": 1,
      "text": "Write report",
      "done": true,
      "focusSecs": 963,
      "focusRounds": 0,
      "doneAt": 1772367378
    }
  ],
  "breaks": {
    "since": 0,
    "snoozeUntil": 1772368278
  },
  "history": []
})");
    // The file must give back the very book in memory, so no field may be lost or rounded on the
    // way.
    auto back = state::read_buddy_book(text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, app->buddy.copy());
}

TEST_F(BuddyAction, CaptureInitAnswersThemeWaterAndLocale) {
    auto reply = shell.call_and_wait("manager", "capture_init");
    ASSERT_TRUE(reply.ok) << reply.error;
    const std::string text = json::write_compact(reply.value);
    // Compares the text only as far as the locale tag, whose value is left open; the checks below
    // cover the shape of the rest.
    EXPECT_TRUE(text.starts_with(R"({"theme":"system","water":{"enabled":false,"everyMin":0,"goalMl":2000,)"
                                 R"("glassMl":250,"bottleMl":500,"unit":"system","from":540,"to":1260},"locale":{"tag":)"))
        << text;
    EXPECT_EQ(reply.value["locale"].size(), 4u);
    EXPECT_TRUE(reply.value["locale"]["collation"].is_string());
    EXPECT_TRUE(reply.value["locale"]["metric"].is_boolean());
}

TEST_F(BuddyAction, CaptureHideWithoutAWindowAnswersNull) {
    // This test opens no capture window, and hiding it still succeeds.
    auto reply = shell.call_and_wait("manager", "capture_hide");
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_TRUE(reply.value.is_null());
}

}  // namespace
}  // namespace commands
