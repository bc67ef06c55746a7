/*
 * Drives the buddy loop one pass at a time on a simulated clock, without real waiting. A test sets
 * readings on the fake host and edits the shared book or settings, calls pass, then checks the
 * book, the app's flags and the effects the host recorded. Time moves only through pass, so exact
 * limits such as 299 against 300 seconds can be tested. The last two tests call the status text
 * and do-not-disturb functions directly and need no loop.
 */
#include "buddy/loop.h"

#include <gtest/gtest.h>

#include "fake_host.h"
#include "persist/test_support.h"

namespace buddy {
namespace {

using testing::FakeHost;

// Must match the log line exactly, with the "all " that FakeHost puts before a broadcast, because
// saw() compares whole lines.
const std::string kJump = R"(all {"type":"command","command":"jump"})";
const std::string kWake = R"(all {"type":"command","command":"wake"})";

// The loop is optional so that a test can prepare settings, book and readings before it exists. It
// works on app and host, so it is declared after them and destroyed first.
struct Thread {
    state::AppState app{state::DataPaths::in("/nonexistent/buddy-test")};
    FakeHost host;
    std::optional<BuddyLoop> loop;

    Thread() {
        // These three start switched off so that they add no effects of their own; a test that
        // wants one turns it on, as the morning test does.
        settings::Settings s;
        s.morning.enabled = false;
        s.evening.enabled = false;
        s.breaks.enabled = false;
        app.settings.set(s);
    }
    void start() { loop.emplace(app, host); }
    // The first call builds the loop at the host's current time and ignores after; later calls
    // move the clock first and then run. pass(0) runs again at the same second.
    void pass(std::uint64_t after = 1, state::BuddyMailbox::Requests mail = {}) {
        if (!loop) start();
        else host.advance(after);
        loop->pass(mail);
    }
    state::BuddyBook book() { return app.buddy.copy(); }
    // The guard from lock() lives until the statement ends, so the lock is held while f runs. Keep
    // calls to book() and pass() out of f.
    void edit(const std::function<void(state::BuddyBook&)>& f) { f(*app.buddy.lock()); }
    void settings(const std::function<void(settings::Settings&)>& f) { f(*app.settings.lock()); }
};

TEST(BuddyThread, FirstPassShowsEverythingLaterPassesOnlyChanges) {
    Thread t;
    t.pass();
    EXPECT_EQ(t.book().day, "2026-03-07");
    EXPECT_EQ(t.host.saved.size(), 1u);
    EXPECT_EQ(t.host.views.size(), 1u);
    EXPECT_EQ(t.host.tray_rebuilds, 1);
    EXPECT_TRUE(t.host.statuses.empty());  // no status, and none was set before
    EXPECT_EQ(t.host.power_checks, 1);
    EXPECT_EQ(t.host.mic_checks, 1);
    EXPECT_EQ(t.book().breaks.since, t.host.now.secs);  // a new stretch at the computer
    EXPECT_EQ(t.book().water_base, t.host.now.secs);

    // These passes end 4 seconds after the first one, one short of the next microphone check.
    for (int i = 0; i < 4; ++i) t.pass();
    EXPECT_EQ(t.host.saved.size(), 1u);
    EXPECT_EQ(t.host.views.size(), 1u);
    EXPECT_EQ(t.host.tray_rebuilds, 1);
    EXPECT_TRUE(t.host.statuses.empty());
    EXPECT_EQ(t.host.mic_checks, 1);
    t.pass();
    EXPECT_EQ(t.host.mic_checks, 2);  // every 5 seconds
    EXPECT_EQ(t.host.power_checks, 1);
    // 5 + 25 makes 30 seconds since the first pass.
    t.pass(25);
    EXPECT_EQ(t.host.power_checks, 2);  // every 30 seconds

    // A focus round started by an action shows in the hover text at once.
    t.edit([&](state::BuddyBook& b) {
        b.focus.state = state::FocusRunning{state::FocusPhase::Focus, t.host.now.secs + 25 * 60};
        b.focus.counted_to = t.host.now.secs;
    });
    // The clock stands still here, so the full 25 minutes are left and the text changes without
    // waiting for another second.
    t.pass(0);
    EXPECT_EQ(t.host.statuses, (std::vector<std::optional<std::string>>{"25m"}));
    EXPECT_TRUE(t.app.quiet.load());
}

TEST(BuddyThread, AwayAfterFiveIdleMinutes) {
    Thread t;
    t.host.idle = 299;
    t.pass();
    EXPECT_FALSE(t.app.away.load());
    EXPECT_EQ(t.host.run_state_events, 0);
    // The limit is inclusive: 299 seconds is present, 300 is away. The event count rises only when
    // the flag changes, so the next pass, still away, adds none.
    t.host.idle = 300;
    t.pass();
    EXPECT_TRUE(t.app.away.load());
    EXPECT_EQ(t.host.run_state_events, 1);
    t.pass();
    EXPECT_EQ(t.host.run_state_events, 1);
    t.host.idle.reset();  // unreadable: not away
    t.pass();
    EXPECT_FALSE(t.app.away.load());
    EXPECT_EQ(t.host.run_state_events, 2);
}

TEST(BuddyThread, CallHoldsThirtySecondsAndAwayCountsFromItsEnd) {
    Thread t;
    // Idle for 600 seconds would mean away, but a microphone in use overrules it.
    t.host.idle = 600;
    t.host.mic = true;
    t.pass();
    EXPECT_TRUE(t.app.in_call.load());
    EXPECT_FALSE(t.app.away.load());
    EXPECT_EQ(t.host.run_state_events, 1);
    t.host.mic = false;
    t.pass(5);  // the check that sees it unused
    t.host.idle = 605;
    EXPECT_TRUE(t.app.in_call.load());
    t.pass(24);  // 29 s after last seen
    EXPECT_TRUE(t.app.in_call.load());
    t.pass(1);
    EXPECT_FALSE(t.app.in_call.load());
    EXPECT_FALSE(t.app.away.load());  // idle for long, but the call ended 30 s ago
    // This makes 30 + 269 = 299 seconds since the microphone was last seen in use. The idle
    // reading is 605, but the shorter of the two spans decides.
    t.pass(269);
    EXPECT_FALSE(t.app.away.load());
    t.pass(1);  // 300 s after the microphone was last seen in use
    EXPECT_TRUE(t.app.away.load());
}

TEST(BuddyThread, HideInCallsHidesPetsAndCard) {
    Thread t;
    t.settings([](settings::Settings& s) { s.hide_in_calls = true; });
    t.host.mic = true;
    t.pass();
    EXPECT_TRUE(t.app.hidden_for_call.load());
    EXPECT_TRUE(t.host.saw(R"(all {"type":"hidden","hidden":true})"));
    EXPECT_TRUE(t.host.saw("hide pets"));
    EXPECT_TRUE(t.host.saw("hide card"));
    EXPECT_TRUE(t.app.quiet.load());
    t.host.mic = false;
    t.host.log.clear();
    // 35 seconds cover both the next microphone check and the 30-second hold, so this single pass
    // ends the call and brings the pets back.
    t.pass(35);
    EXPECT_FALSE(t.app.hidden_for_call.load());
    EXPECT_TRUE(t.host.saw("show pets"));
}

TEST(BuddyThread, DoNotDisturbRunsOutOnce) {
    Thread t;
    t.app.dnd_until.store(t.host.now.secs + 2);
    t.pass();
    EXPECT_EQ(t.host.run_saves, 0);
    // The clock now equals dnd_until, which already counts as over. The value goes back to 0, so
    // later passes find nothing to end and do not save again.
    t.pass(2);
    EXPECT_EQ(t.app.dnd_until.load(), 0u);
    EXPECT_EQ(t.host.run_saves, 1);
    EXPECT_EQ(t.host.run_state_events, 1);
    t.pass();
    EXPECT_EQ(t.host.run_saves, 1);
}

TEST(BuddyThread, FocusRoundEndsIntoABreakAndLongBreakEveryFourth) {
    // From 0 the finished round is the first and earns a short break; from 3 it is the fourth and
    // earns the long one.
    for (std::uint32_t rounds_before : {0u, 3u}) {
        Thread t;
        t.settings([](settings::Settings& s) { s.focus = {25, 0, 15, 4}; });
        t.pass();
        const std::uint64_t end = t.host.now.secs + 10;
        t.edit([&](state::BuddyBook& b) {
            b.focus.state = state::FocusRunning{state::FocusPhase::Focus, end};
            b.focus.counted_to = t.host.now.secs;
            b.focus.rounds = rounds_before;
        });
        t.pass(9);
        EXPECT_EQ(t.book().focus.rounds, rounds_before);
        t.pass(3);  // first pass after the end
        const state::BuddyBook b = t.book();
        EXPECT_EQ(b.focus.rounds, rounds_before + 1);
        const bool long_break = rounds_before == 3;
        const std::uint64_t minutes = long_break ? 15 : 1;  // breakMin 0 counts as 1
        // The break is timed from this pass, 2 seconds after the round ended, so a late pass does
        // not shorten it.
        EXPECT_EQ(b.focus.state, (state::FocusState{state::FocusRunning{
                                     long_break ? state::FocusPhase::LongBreak : state::FocusPhase::Break,
                                     t.host.now.secs + minutes * 60}}));
        EXPECT_EQ(b.focus.prompt, (state::PromptAt{state::BreakStarted{long_break}, t.host.now.secs}));
        EXPECT_EQ(b.focus.focused_secs, 10u);  // counted up to the end, not past it
        EXPECT_TRUE(t.host.saw(kJump));
        // The break's end raises the break-over prompt.
        t.pass(minutes * 60);
        // After the break the state is idle: the next focus round does not start by itself.
        EXPECT_TRUE(t.book().focus.idle());
        EXPECT_EQ(t.book().focus.prompt->prompt, state::Prompt{state::BreakOver{}});
        // The prompt goes after 30 minutes.
        t.pass(1799);
        EXPECT_TRUE(t.book().focus.prompt.has_value());
        t.pass(1);
        EXPECT_FALSE(t.book().focus.prompt.has_value());
    }
}

TEST(BuddyThread, SleepOverARoundEnd) {
    struct Case {
        // One more second runs before the sleep, so 119 or 599 seconds are left by then. The
        // nearly finished round still counts as done, the other does not. Neither starts a break,
        // prompts or jumps, as the end is already 360 seconds past.
        std::uint64_t left_at_last_pass;
        std::uint32_t want_rounds;
    } cases[] = {{120, 1}, {600, 0}};
    for (const Case& c : cases) {
        Thread t;
        t.pass();
        const std::uint64_t end = t.host.now.secs + c.left_at_last_pass;
        t.edit([&](state::BuddyBook& b) {
            b.focus.state = state::FocusRunning{state::FocusPhase::Focus, end};
            b.focus.counted_to = t.host.now.secs;
        });
        t.pass(1);
        // Wake from sleep six minutes after the end.
        t.pass(c.left_at_last_pass - 1 + 360);
        const state::BuddyBook b = t.book();
        EXPECT_EQ(b.focus.rounds, c.want_rounds) << c.left_at_last_pass;
        EXPECT_TRUE(b.focus.idle());
        EXPECT_FALSE(b.focus.prompt.has_value());
        EXPECT_EQ(b.focus.focused_secs, 1u);  // the gap is never focus time
        EXPECT_FALSE(t.host.saw(kJump));
    }
}

TEST(BuddyThread, TimersRingOnceAndSilentlyAfterAClosedProgram) {
    Thread t;
    t.pass();
    const std::uint64_t now = t.host.now.secs;
    t.edit([&](state::BuddyBook& b) {
        // The first two run out within the same pass and share one sound. The third has no end
        // time, only 5 seconds left, so it is paused and cannot run out.
        b.timers = {{1, "a", 60, now + 2, 0, false}, {2, "b", 60, now + 1, 0, false}, {3, "c", 60, std::nullopt, 5, false}};
    });
    t.pass(2);
    EXPECT_EQ(t.host.sounds, 1);
    EXPECT_TRUE(t.book().timers[0].done);
    EXPECT_TRUE(t.book().timers[1].done);
    EXPECT_FALSE(t.book().timers[2].done);
    EXPECT_EQ(t.host.views.back().waiting, 2u);

    Thread closed;
    // This timer ended an hour before the loop's first pass, so it is marked done without a sound.
    closed.edit([&](state::BuddyBook& b) { b.timers = {{1, "a", 60, closed.host.now.secs - 3600, 0, false}}; });
    closed.pass();
    EXPECT_TRUE(closed.book().timers[0].done);
    EXPECT_EQ(closed.host.sounds, 0);

    Thread muted;  // do-not-disturb keeps it silent
    muted.pass();
    muted.app.dnd_until.store(muted.host.now.secs + 600);
    muted.edit([&](state::BuddyBook& b) { b.timers = {{1, "a", 60, muted.host.now.secs + 1, 0, false}}; });
    muted.pass(1);
    EXPECT_EQ(muted.host.sounds, 0);
}

TEST(BuddyThread, MorningRoutineGreetsOnce) {
    Thread t;
    // Minute 700 is 11:40 and the host's clock starts at 12:00, so the routine is due on the first
    // pass. The greeted flag in the book stops a second wake.
    t.settings([](settings::Settings& s) { s.morning = {true, 700, {}}; });
    t.pass();
    EXPECT_TRUE(t.book().morning.greeted);
    EXPECT_TRUE(t.host.saw(kWake));
    t.host.log.clear();
    t.pass();
    EXPECT_FALSE(t.host.saw(kWake));
}

TEST(BuddyThread, NewDayRollsAndMissedGoesIntoTheView) {
    Thread t;
    t.edit([&](state::BuddyBook& b) {
        // The host's date is 2026-03-07, so the first pass sees a new day and moves the old one
        // into history.
        b.day = "2026-03-06";
        b.reminders = {{1, "Call", t.host.now.secs - 5}};
    });
    t.pass();
    EXPECT_EQ(t.book().history.size(), 1u);
    t.pass(8);  // past the start-up delay; no pet is out
    EXPECT_TRUE(t.host.saw("notify Reminder | Call"));
    ASSERT_EQ(t.host.views.back().missed.keys.size(), 1u);
    EXPECT_EQ(t.app.missed_deliveries.copy().keys, (std::vector<DeliveryKey>{{"reminder", 1}}));
}

TEST(BuddyThread, TheMissedLineComesOnlyWithSomethingMissed) {
    testing_support::LogCapture logs("purrlocke_lib::buddy::deliver");
    Thread t;
    t.pass();
    t.pass(8);  // past the start-up delay, nothing waiting
    EXPECT_FALSE(logs.has("missed with no pet out"));

    // Already due and past the start-up delay, so the next pass announces it at once.
    t.edit([&](state::BuddyBook& b) { b.reminders = {{1, "Call", t.host.now.secs - 5}}; });
    t.pass();
    EXPECT_TRUE(logs.has("missed with no pet out: 1 shown as notifications, 0 not shown"));

    // Dismissed: nothing is missed any more, which needs no line of its own.
    t.edit([&](state::BuddyBook& b) { b.reminders.clear(); });
    t.pass();
    t.pass();
    EXPECT_TRUE(t.app.missed_deliveries.copy().keys.empty());
    EXPECT_FALSE(logs.has("0 shown as notifications, 0 not shown"));
}

TEST(BuddyThread, ATimerThatRunsOutWithNoNotificationServiceIsShownOnToday) {
    testing_support::LogCapture logs("purrlocke_lib::buddy::deliver");
    Thread t;
    t.host.notify_fails = true;
    // Set before the loop exists, and the first pass does not move the clock, so the timer runs
    // out after 0 + 9 + 1 seconds, also past the 8-second start-up delay.
    t.edit([&](state::BuddyBook& b) { b.timers = {{1, "Tea", 60, t.host.now.secs + 10, 0, false}}; });
    t.pass();
    t.pass(9);
    EXPECT_FALSE(t.host.saw("today"));
    t.pass(1);  // it runs out
    // Exactly two effects in this order: the failed notification is tried first, and only then
    // does the manager open.
    ASSERT_EQ(t.host.log.size(), 2u);
    EXPECT_TRUE(t.host.log[0].starts_with("notify Time's up! | Tea is done.")) << t.host.log[0];
    EXPECT_EQ(t.host.log[1], "today");
    // Seen there: nothing missed in the view, nor in the log.
    t.pass();
    EXPECT_TRUE(t.host.views.back().missed.keys.empty());
    EXPECT_FALSE(logs.has("missed with no pet out"));
    EXPECT_EQ(t.book().timers.at(0).done, true) << "it still waits to be cleared";
}

// Minutes are rounded up, so 30 seconds read 1m and 130 seconds read 3m. A label is cut to 12
// characters, which leaves "A very long " with its space and so two spaces before 1m. An empty
// label becomes Timer, and a finished timer gives no text.
TEST(BuddyStatusText, Table) {
    const std::uint64_t now = 100000;
    struct Case {
        state::FocusState focus;
        std::vector<state::Timer> timers;
        std::optional<std::string> want;
    } cases[] = {
        {state::FocusRunning{state::FocusPhase::Focus, now + 25 * 60}, {}, "25m"},
        {state::FocusRunning{state::FocusPhase::Focus, now + 30}, {}, "1m"},
        {state::FocusRunning{state::FocusPhase::Break, now + 5 * 60}, {}, "Break 5m"},
        {state::FocusPaused{state::FocusPhase::Focus, 60}, {}, "Paused"},
        {state::FocusIdle{}, {{1, "Tea", 60, now + 130, 0, false}, {2, "x", 60, now + 900, 0, false}}, "Tea 3m"},
        {state::FocusIdle{}, {{1, "", 60, now + 60, 0, false}}, "Timer 1m"},
        {state::FocusIdle{}, {{1, "A very long label", 60, now + 60, 0, false}}, "A very long  1m"},
        {state::FocusIdle{}, {{1, "done", 60, now - 60, 0, true}}, std::nullopt},
    };
    for (const Case& c : cases) {
        state::BuddyBook book;
        book.focus.state = c.focus;
        book.timers = c.timers;
        EXPECT_EQ(buddy_status_text(book, now), c.want);
    }
}

TEST(BuddyTray, DndModes) {
    const std::uint64_t now = 1772884800;
    EXPECT_EQ(dnd_mode(0, now), DndMode::Off);
    // An end equal to now is already off, in step with the pass that clears dnd_until at that very
    // second.
    EXPECT_EQ(dnd_mode(now, now), DndMode::Off);
    EXPECT_EQ(dnd_mode(now + 3600, now), DndMode::UntilTime);
    // The mode is worked out from the two times alone; an end that falls on the next day start
    // reads as until tomorrow.
    EXPECT_EQ(dnd_mode(next_buddy_day_start(now), now), DndMode::UntilTomorrow);
}

}  // namespace
}  // namespace buddy
