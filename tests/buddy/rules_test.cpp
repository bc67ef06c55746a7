/*
 * Checks how single actions change the buddy book: reminders, drinks, breaks, routines, focus
 * rounds, timers, the stopwatch and tasks. A test writes a starting state straight into book or
 * settings, sends an action through change_buddy_book, and compares the book with exact expected
 * values. The book, clock and reactions live in the fixture and carry over from one action to the
 * next within a test, so the order of the calls matters. Actions that must be accepted go through
 * ok, while the refusal table calls run to read the error. Pet commands are not part of the book;
 * they pile up in reactions and are counted there.
 */
#include "buddy/rules.h"

#include <functional>

#include <gtest/gtest.h>

namespace buddy {
namespace {

constexpr std::uint64_t kNow = 1772366400;  // 2026-03-01 12:00 UTC

// Returns the variant type, not FocusRunning, so that EXPECT_EQ can compare it with
// book.focus.state directly. A running phase holds the absolute second at which it ends.
state::FocusState running(state::FocusPhase phase, std::uint64_t ends_at) {
    return state::FocusRunning{phase, ends_at};
}
// A paused phase holds the seconds left instead of an end time, so its value stays the same while
// the clock moves on.
state::FocusState paused(state::FocusPhase phase, std::uint64_t left) { return state::FocusPaused{phase, left}; }

// GoogleTest builds a new fixture for each test, so nothing leaks between tests. Within one test
// reactions is not cleared, and counts of commands cover all actions run so far.
struct Rules : ::testing::Test {
    state::BuddyBook book;
    settings::Settings settings;
    // buddy_clock_at takes milliseconds, while the book's times, apart from the stopwatch's, are
    // compared in whole seconds.
    BuddyClock clock = buddy_clock_at(std::int64_t(kNow) * 1000);
    Reactions reactions;

    // Puts the book on the clock's day, so an action does not begin by closing an older day. The
    // test for a new day overwrites this on purpose.
    void SetUp() override { book.day = clock.day; }

    base::Status run(const BuddyAction& action) { return change_buddy_book(book, settings, clock, action, reactions); }
    // A failed ASSERT in a helper only leaves the helper, not the test that called it. After a
    // refused action the test goes on, so later failures may just follow from the first one.
    void ok(const BuddyAction& action) {
        auto done = run(action);
        ASSERT_TRUE(done.ok()) << done.error().message;
    }
    // Moves the clock on within the same buddy day.
    void later(std::uint64_t secs) { clock = buddy_clock_at(std::int64_t(clock.secs + secs) * 1000 + 250); }
    // Keeps the list order, so one comparison checks both which tasks exist and how they are
    // sorted.
    std::vector<std::uint32_t> todo_ids() const {
        std::vector<std::uint32_t> ids;
        for (const auto& t : book.todos) ids.push_back(t.id);
        return ids;
    }
    // Looks only at Command messages; other kinds of message make get_if return null and are
    // skipped. Tests that must rule those out too compare reactions.size().
    std::size_t commands(protocol::PetCommand c) const {
        std::size_t n = 0;
        for (const auto& m : reactions)
            if (auto* cmd = std::get_if<protocol::msg::Command>(&m); cmd && cmd->command == c) ++n;
        return n;
    }
};

// --- refusals --------------------------------------------------------------------

struct Refusal {
    const char* name;
    // Runs after the common starting state is set, so it can add to that state or replace parts of
    // it.
    std::function<void(state::BuddyBook&)> setup;
    BuddyAction action;
    // Compared in full, so changing the wording of a refusal in the rules means changing it here
    // as well.
    const char* sentence;
};

TEST_F(Rules, RefusalsAnswerTheSentenceAndChangeNothing) {
    const auto fill_reminders = [](state::BuddyBook& b) {
        // Fills the list exactly to its limit of 50. Due times rise with the ids, which keeps the
        // order by due time, and next_id is the last id in use.
        for (std::uint32_t i = 1; i <= 50; ++i) b.reminders.push_back({i, "r", i});
        b.next_id = 50;
    };
    const auto fill_timers = [](state::BuddyBook& b) {
        // Ten timers reach the limit. They have no end time, which makes them paused, with 60
        // seconds left.
        for (std::uint32_t i = 1; i <= 10; ++i) b.timers.push_back({i, "", 60, std::nullopt, 60, false});
    };
    const auto fill_todos = [](state::BuddyBook& b) {
        // Tasks 1 to 45 are open and 46 to 50 are done, with 5 as their finishing time. The cases
        // below rely on this: 1 can be edited, while 48 and 50 are done and cannot be linked. Done
        // tasks count towards the limit of 50 too.
        for (std::uint32_t i = 1; i <= 50; ++i) b.todos.push_back({i, "t", i > 45, 0, 0, i > 45 ? 5u : 0u});
    };
    const auto fill_drinks = [](state::BuddyBook& b) {
        for (std::uint32_t i = 1; i <= 200; ++i) b.drinks.push_back({i, 5, 10});
    };
    const auto nothing = [](state::BuddyBook&) {};
    // The "beats" cases break two rules at once and fix which sentence wins: bad input is reported
    // before a full list. Texts made only of blanks, control characters or the invisible mark
    // U+200E count as empty.
    const Refusal cases[] = {
        {"empty reminder", nothing, act::AddReminder{" \t\n\x01", 5}, "Write what to remind you of."},
        {"empty beats full", fill_reminders, act::AddReminder{"", 5}, "Write what to remind you of."},
        {"51st reminder", fill_reminders, act::AddReminder{"more", 5}, "That's a lot of reminders. Clear a few first."},
        {"no water", nothing, act::Drink{0}, "Enter how much you drank."},
        {"zero beats full", fill_drinks, act::Drink{0}, "Enter how much you drank."},
        {"too much water", nothing, act::Drink{5001}, "That's more than 5 liters at once. Log it in parts."},
        {"201st drink", fill_drinks, act::Drink{250}, "That's a lot of drinks for one day."},
        {"timer of 0 s", nothing, act::TimerStart{0, ""}, "A timer can run from a second to 24 hours."},
        {"range beats count", fill_timers, act::TimerStart{86401, ""}, "A timer can run from a second to 24 hours."},
        {"11th timer", fill_timers, act::TimerStart{60, ""}, "That's a lot of timers. Clear a few first."},
        {"break with 10 timers", fill_timers, act::BreakTake{}, "That's a lot of timers. Clear a few first."},
        {"empty task", nothing, act::TodoAdd{"\u200e  "}, "Write what to do."},
        {"51st task", fill_todos, act::TodoAdd{"more"}, "That's a lot of tasks. Finish a few first."},
        {"empty edit", fill_todos, act::TodoEdit{1, " "}, "Write what to do."},
        {"link a missing task", nothing, act::FocusLink{9}, "That task isn't on today's list."},
        {"link a done task", fill_todos, act::FocusLink{48}, "That task isn't on today's list."},
        {"focus on a done task", fill_todos, act::FocusOn{50}, "That task isn't on today's list."},
    };
    for (const Refusal& c : cases) {
        book = state::BuddyBook{};
        book.day = clock.day;
        // A focus phase with 60 uncounted seconds is running in every case. If a refused action
        // still counted that time, counted_to and focused_secs would move and the comparison with
        // before would fail.
        book.focus.state = state::FocusRunning{state::FocusPhase::Focus, kNow + 600};
        book.focus.counted_to = kNow - 60;
        c.setup(book);
        const state::BuddyBook before = book;
        auto done = run(c.action);
        // ASSERT stops the test here if the action was accepted, since the next line reads an
        // error that exists only after a refusal.
        ASSERT_FALSE(done.ok()) << c.name;
        EXPECT_EQ(done.error().message, c.sentence) << c.name;
        EXPECT_EQ(book, before) << c.name << ": a refused action changed the book";
    }
    // Nothing clears reactions between the cases, so a single check after the loop covers them
    // all.
    EXPECT_TRUE(reactions.empty());
}

// --- identifiers and the day -------------------------------------------------------

TEST_F(Rules, IdentifiersSkipZeroWhenTheCounterWraps) {
    EXPECT_EQ(next_identifier(0), 1u);
    EXPECT_EQ(next_identifier(41), 42u);
    EXPECT_EQ(next_identifier(4294967295u), 1u);
    // next_id holds the last id given out, not the next free one. One step past 4294967295 wraps
    // to 0, which is skipped, so the reminder and the counter both end at 1.
    book.next_id = 4294967295u;
    ok(act::AddReminder{"Wrap", kNow});
    EXPECT_EQ(book.reminders.at(0).id, 1u);
    EXPECT_EQ(book.next_id, 1u);
}

TEST_F(Rules, TheFirstActionOfANewDayWorksOnTheNewDay) {
    // The book still stands on an earlier day. The action must first move that day's 500 ml into
    // history and empty the drinks, and only then log the 250 ml, or both amounts would land in
    // the same day.
    book.day = "2026-02-28";
    book.drinks = {{1, kNow - 86400, 500}};
    book.next_drink = 1;
    ok(act::Drink{250});
    EXPECT_EQ(book.day, clock.day);
    ASSERT_EQ(book.history.size(), 1u);
    EXPECT_EQ(book.history[0].water_ml, 500u);
    ASSERT_EQ(book.drinks.size(), 1u);
    EXPECT_EQ(book.drinks[0], (state::Drink{1, kNow, 250}));  // drink ids start afresh each day
}

TEST_F(Rules, EveryActionCountsRunningFocusTimeToTheLinkedTask) {
    book.todos = {{4, "Write", false, 100, 0, 0}};
    book.focus.state = state::FocusRunning{state::FocusPhase::Focus, kNow + 600};
    book.focus.counted_to = kNow - 120;
    book.focus.todo = 4;
    // WaterLater has nothing to do with focus, which shows that the time is counted before any
    // action is applied. The 120 seconds since counted_to go to the day's total and to task 4: 100
    // + 120 = 220. Moving counted_to up to now keeps the next action from counting them again.
    ok(act::WaterLater{});
    EXPECT_EQ(book.focus.focused_secs, 120u);
    EXPECT_EQ(book.focus.counted_to, kNow);
    EXPECT_EQ(book.todos[0].focus_secs, 220u);
    EXPECT_EQ(book.focus.todo_secs, 0u);
}

// --- reminders ---------------------------------------------------------------------------

TEST_F(Rules, RemindersStayInDueOrderThenById) {
    // Ids follow the order of the calls, 1, 2, 3, but the due times are +600, +60 and +600.
    // Sorting by due time and then by id gives 2, 1, 3.
    ok(act::AddReminder{"later", kNow + 600});
    ok(act::AddReminder{"first", kNow + 60});
    ok(act::AddReminder{"tie", kNow + 600});
    std::vector<std::pair<std::uint32_t, std::string>> got;
    for (const auto& r : book.reminders) got.emplace_back(r.id, r.text);
    EXPECT_EQ(got, (decltype(got){{2, "first"}, {1, "later"}, {3, "tie"}}));
    ok(act::SnoozeReminder{2, 10});  // to now + 600: after 1, before 3
    got.clear();
    for (const auto& r : book.reminders) got.emplace_back(r.id, r.text);
    EXPECT_EQ(got, (decltype(got){{1, "later"}, {2, "first"}, {3, "tie"}}));
}

TEST_F(Rules, ReminderTextsAreCleanedAndCut) {
    // The text is trimmed before it is cut to 120. Cutting first would spend two places on the
    // leading blanks and leave 118 letters.
    ok(act::AddReminder{"  " + std::string(130, 'a') + " ", kNow});
    EXPECT_EQ(book.reminders.back().text, std::string(120, 'a'));
    // The line break is dropped, not turned into a blank. Both reminders are due at the same
    // second, so the newer id sorts last and back() finds it.
    ok(act::AddReminder{"Buy\nmilk", kNow});
    EXPECT_EQ(book.reminders.back().text, "Buymilk");
}

TEST_F(Rules, SnoozeDelayIsAMinuteToADay) {
    // Minutes are held between 1 and 1440 and then turned into seconds: 0 becomes 60 and 5000
    // becomes 86400. Out-of-range values are adjusted, not refused.
    const std::pair<std::uint32_t, std::uint64_t> cases[] = {{0, 60}, {1, 60}, {10, 600}, {1440, 86400}, {5000, 86400}};
    for (auto [minutes, delay] : cases) {
        // The reminder is 5 seconds overdue, which shows that the delay runs from now and not from
        // the old due time.
        book.reminders = {{1, "r", kNow - 5}};
        ok(act::SnoozeReminder{1, minutes});
        EXPECT_EQ(book.reminders[0].due_at, kNow + delay) << minutes;
    }
}

TEST_F(Rules, DoneCountsOnlyADueReminder) {
    book.reminders = {{1, "due", kNow}, {2, "soon", kNow + 1}};
    // Reminder 2 is due one second from now: it is removed but not counted. A reminder due exactly
    // now does count.
    ok(act::DoneReminder{2});
    EXPECT_EQ(book.reminders_done, 0u);
    ok(act::DoneReminder{1});
    EXPECT_EQ(book.reminders_done, 1u);
    EXPECT_TRUE(book.reminders.empty());
    // An unknown id is accepted and changes nothing, unlike linking a missing task, which is
    // refused.
    ok(act::DoneReminder{77});
    EXPECT_EQ(book.reminders_done, 1u);
}

// --- water and breaks --------------------------------------------------------------

TEST_F(Rules, ADrinkRestartsTheWaterIntervalAndCancelsLater) {
    book.water_base = 5;
    ok(act::WaterLater{});
    EXPECT_EQ(book.water_snooze, kNow + 900);
    later(30);
    // A second "later" replaces the first and runs from the new now: 30 + 900 = 930 seconds after
    // kNow, not 1800.
    ok(act::WaterLater{});
    EXPECT_EQ(book.water_snooze, kNow + 30 + 900);
    // 5000 ml is the largest amount accepted at once; the refusal table covers 5001.
    ok(act::Drink{5000});
    EXPECT_EQ(book.drinks.back(), (state::Drink{1, kNow + 30, 5000}));
    EXPECT_EQ(book.water_base, kNow + 30);
    EXPECT_EQ(book.water_snooze, 0u);
    later(60);
    ok(act::RemoveDrink{1});
    EXPECT_TRUE(book.drinks.empty());
    EXPECT_EQ(book.water_base, kNow + 30);  // removing keeps the interval
}

TEST_F(Rules, TakingABreakStartsABreakTimerAndANewStretch) {
    // The first value is the start of the current stretch and the second the "later" time. Taking
    // a break sets the first to now and the second to 0.
    book.breaks = {kNow - 4000, kNow + 50};
    ok(act::BreakTake{});
    later(5);
    // A second break taken while the first timer still runs adds another timer of 300 seconds
    // instead of reusing the first.
    ok(act::BreakTake{});
    ASSERT_EQ(book.timers.size(), 2u);
    EXPECT_EQ(book.timers[0], (state::Timer{1, "Break", 300, kNow + 300, 300, false}));
    EXPECT_EQ(book.timers[1].id, 2u);
    EXPECT_EQ(book.breaks, (state::BreakBook{kNow + 5, 0}));
    // Only the "later" time moves, to 900 seconds from now; the stretch still began at kNow + 5.
    ok(act::BreakLater{});
    EXPECT_EQ(book.breaks, (state::BreakBook{kNow + 5, kNow + 5 + 900}));
}

// --- routines ----------------------------------------------------------------------

TEST_F(Rules, TickingTheLastStepFinishesTheRoutineOnce) {
    settings.morning.steps = {"Stretch", "Water"};
    ok(act::CheckStep{RoutineKind::Morning, 0, true});
    // Ticking a step that is already ticked must not store its text twice.
    ok(act::CheckStep{RoutineKind::Morning, 0, true});
    EXPECT_EQ(book.morning.done, (std::vector<std::string>{"Stretch"}));
    EXPECT_FALSE(book.morning.finished);
    ok(act::CheckStep{RoutineKind::Morning, 1, true});
    EXPECT_TRUE(book.morning.finished);
    EXPECT_EQ(commands(protocol::PetCommand::Jump), 1u);
    ok(act::CheckStep{RoutineKind::Morning, 1, false});
    EXPECT_TRUE(book.morning.finished);  // unticking keeps it finished
    ok(act::CheckStep{RoutineKind::Morning, 1, true});
    ok(act::CheckStep{RoutineKind::Morning, 5, true});  // beyond the list
    // Unticking leaves finished set, so ticking the last step again brings no second Jump. The
    // index beyond the list is accepted without effect.
    EXPECT_EQ(reactions.size(), 1u);
    EXPECT_EQ(book.morning.done, (std::vector<std::string>{"Stretch", "Water"}));
}

TEST_F(Rules, StaleTickedTextsDoNotCount) {
    settings.evening.steps = {"Teeth", "Book"};
    // Ticks are stored as step texts, and "Floss" is no longer in the settings. Two ticks for two
    // steps would look complete by number alone, so finishing must check that each current step is
    // among them.
    book.evening.done = {"Floss", "Teeth"};
    ok(act::CheckStep{RoutineKind::Evening, 0, true});
    EXPECT_FALSE(book.evening.finished);
    ok(act::CheckStep{RoutineKind::Evening, 1, true});
    EXPECT_TRUE(book.evening.finished);
    EXPECT_EQ(book.evening.done, (std::vector<std::string>{"Floss", "Teeth", "Book"}));
    EXPECT_EQ(commands(protocol::PetCommand::Bedtime), 1u);
    // Evening ticks must leave the morning routine alone; each kind has its own record.
    EXPECT_TRUE(book.morning == state::RoutineDay{});
}

TEST_F(Rules, RoutineDoneTicksEveryStepAndCelebratesOnce) {
    settings.evening.steps.clear();
    // A routine without steps can still be finished this way, and it brings Bedtime like any other
    // evening.
    ok(act::RoutineDone{RoutineKind::Evening});  // no steps at all
    EXPECT_TRUE(book.evening.finished);
    EXPECT_TRUE(book.evening.done.empty());
    settings.morning.steps = {"A", "B"};
    // "B" is ticked beforehand, yet the result is "A", "B": the ticks end up in the order of the
    // settings, without a double.
    book.morning.done = {"B"};
    ok(act::RoutineDone{RoutineKind::Morning});
    ok(act::RoutineDone{RoutineKind::Morning});
    EXPECT_EQ(book.morning.done, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(commands(protocol::PetCommand::Bedtime), 1u);
    EXPECT_EQ(commands(protocol::PetCommand::Jump), 1u);
    ok(act::RoutineLater{RoutineKind::Evening});
    EXPECT_EQ(book.evening.snooze_until, kNow + 1800);
    EXPECT_EQ(book.morning.snooze_until, 0u);
}

// --- focus rounds ----------------------------------------------------------------

TEST_F(Rules, FocusStartRunsWorkMinutesAndRestartsARunningPhase) {
    // Zero work minutes run as one minute, so a phase never starts already over.
    settings.focus.work_min = 0;
    ok(act::FocusStart{});
    EXPECT_EQ(book.focus.state, running(state::FocusPhase::Focus, kNow + 60));
    settings.focus.work_min = 25;
    book.focus.rounds = 2;
    book.focus.prompt = state::PromptAt{state::BreakOver{}, kNow};
    later(40);
    // Restarting first counts the 40 seconds already run and then sets a full new phase: 40 + 25 *
    // 60 = 1540 seconds after kNow. The finished rounds stay, and the open prompt goes.
    ok(act::FocusStart{});
    EXPECT_EQ(book.focus.state, running(state::FocusPhase::Focus, kNow + 40 + 1500));
    EXPECT_EQ(book.focus.focused_secs, 40u);
    EXPECT_EQ(book.focus.counted_to, kNow + 40);
    EXPECT_EQ(book.focus.rounds, 2u);
    EXPECT_FALSE(book.focus.prompt);
}

TEST_F(Rules, PauseResumeAndStop) {
    book.focus.state = state::FocusRunning{state::FocusPhase::Focus, kNow - 3};  // ran out, not moved on yet
    // 63 seconds have passed since the last count, but the phase ended 3 seconds ago, so only 60
    // are counted. The time left is held at 0; the times are unsigned, and subtracting past the
    // end would wrap to a huge number.
    book.focus.counted_to = kNow - 63;
    ok(act::FocusPause{});
    EXPECT_EQ(book.focus.state, paused(state::FocusPhase::Focus, 0));
    EXPECT_EQ(book.focus.focused_secs, 60u);
    ok(act::FocusPause{});  // paused: nothing
    EXPECT_EQ(book.focus.state, paused(state::FocusPhase::Focus, 0));
    later(100);
    // With 0 seconds left the phase ends at the very moment it resumes. counted_to must jump to
    // now as well, or the 100 paused seconds would be counted as focus.
    ok(act::FocusResume{});
    EXPECT_EQ(book.focus.state, running(state::FocusPhase::Focus, kNow + 100));
    EXPECT_EQ(book.focus.counted_to, kNow + 100);
    EXPECT_EQ(book.focus.focused_secs, 60u);  // the pause is not counted
    ok(act::FocusResume{});                    // running: nothing
    EXPECT_EQ(book.focus.state, running(state::FocusPhase::Focus, kNow + 100));
    book.focus.todo = 1;
    book.focus.prompt = state::PromptAt{state::BreakOver{}, kNow};
    ok(act::FocusStop{});
    EXPECT_TRUE(book.focus.idle());
    EXPECT_FALSE(book.focus.prompt);
}

TEST_F(Rules, ExtendAddsFocusOrTakesAJustStartedBreakBack) {
    struct Case {
        const char* name;
        state::FocusState state;
        std::optional<state::Prompt> prompt;
        std::uint32_t minutes;
        state::FocusState after;
        std::uint32_t rounds_after;
    };
    using state::FocusPhase;
    // Minutes are held between 1 and 60: +0 adds 60 seconds (10 + 60 = 70) and +90 adds 3600 (10 +
    // 3600 = 3610). A break can be taken back only while its BreakStarted prompt is still open. It
    // then becomes a focus phase of 5 * 60 seconds from now, and the round it had earned is taken
    // off, 3 to 2. The other states stay as they are.
    const Case cases[] = {
        {"focus +0", state::FocusRunning{FocusPhase::Focus, kNow + 10}, std::nullopt, 0,
         state::FocusRunning{FocusPhase::Focus, kNow + 70}, 3},
        {"focus +90 is an hour", state::FocusRunning{FocusPhase::Focus, kNow + 10}, std::nullopt, 90,
         state::FocusRunning{FocusPhase::Focus, kNow + 3610}, 3},
        {"paused", state::FocusPaused{FocusPhase::Focus, 30}, std::nullopt, 5, state::FocusPaused{FocusPhase::Focus, 30}, 3},
        {"fresh break", state::FocusRunning{FocusPhase::Break, kNow + 200}, state::Prompt{state::BreakStarted{false}}, 5,
         state::FocusRunning{FocusPhase::Focus, kNow + 300}, 2},
        {"fresh long break", state::FocusRunning{FocusPhase::LongBreak, kNow + 200},
         state::Prompt{state::BreakStarted{true}}, 5, state::FocusRunning{FocusPhase::Focus, kNow + 300}, 2},
        {"break after OK", state::FocusRunning{FocusPhase::Break, kNow + 200}, std::nullopt, 5,
         state::FocusRunning{FocusPhase::Break, kNow + 200}, 3},
        {"break over", state::FocusRunning{FocusPhase::Break, kNow + 200}, state::Prompt{state::BreakOver{}}, 5,
         state::FocusRunning{FocusPhase::Break, kNow + 200}, 3},
    };
    for (const Case& c : cases) {
        // Starts from an empty focus book, so a prompt or count from the case before cannot decide
        // the result.
        book.focus = state::FocusBook{};
        book.focus.state = c.state;
        book.focus.rounds = 3;
        if (c.prompt) book.focus.prompt = state::PromptAt{*c.prompt, kNow - 5};
        ok(act::FocusExtend{c.minutes});
        EXPECT_EQ(book.focus.state, c.after) << c.name;
        EXPECT_EQ(book.focus.rounds, c.rounds_after) << c.name;
    }
}

TEST_F(Rules, TakingABreakBackTakesTheRoundOffTheLinkedTask) {
    book.todos = {{4, "Write", false, 1500, 2, 0}};
    book.focus.state = state::FocusRunning{state::FocusPhase::Break, kNow + 200};
    book.focus.prompt = state::PromptAt{state::BreakStarted{false}, kNow - 100};
    book.focus.rounds = 1;
    book.focus.todo = 4;
    // The round was credited in two places, so it is taken off both: the day's rounds go from 1 to
    // 0 and the task's from 2 to 1.
    ok(act::FocusExtend{5});
    EXPECT_EQ(book.focus.rounds, 0u);
    EXPECT_EQ(book.todos[0].focus_rounds, 1u);
    EXPECT_FALSE(book.focus.prompt);
    // Counting starts afresh from now, so the part of the break that already passed does not
    // become focus time.
    EXPECT_EQ(book.focus.counted_to, kNow);
    // With no round left nothing more is taken off.
    book.focus.state = state::FocusRunning{state::FocusPhase::Break, kNow + 200};
    book.focus.prompt = state::PromptAt{state::BreakStarted{false}, kNow};
    ok(act::FocusExtend{5});
    EXPECT_EQ(book.todos[0].focus_rounds, 1u);
}

TEST_F(Rules, LinkingCreditsTheTaskLinkedSoFar) {
    book.todos = {{1, "A", false, 0, 0, 0}, {2, "B", false, 0, 0, 0}};
    book.focus.state = state::FocusRunning{state::FocusPhase::Focus, kNow + 900};
    book.focus.counted_to = kNow - 300;
    book.focus.todo = 1;
    // The 300 seconds were spent on task 1, so they must be credited before the link changes; the
    // other order would give them to task 2. Unlinking below follows the same rule.
    ok(act::FocusLink{2});
    EXPECT_EQ(book.todos[0].focus_secs, 300u);
    EXPECT_EQ(book.focus.todo, 2u);
    later(60);
    ok(act::FocusLink{std::nullopt});
    EXPECT_EQ(book.todos[1].focus_secs, 60u);
    EXPECT_FALSE(book.focus.todo);
}

TEST_F(Rules, FocusOnEndsABreakButOnlyLinksWhilePaused) {
    book.todos = {{1, "A", false, 0, 0, 0}};
    book.focus.state = state::FocusRunning{state::FocusPhase::Break, kNow + 100};
    book.focus.prompt = state::PromptAt{state::BreakStarted{false}, kNow};
    // A running break gives way to a full focus phase, 25 * 60 = 1500 seconds with the settings
    // left as they are, and its prompt closes.
    ok(act::FocusOn{1});
    EXPECT_EQ(book.focus.state, running(state::FocusPhase::Focus, kNow + 1500));
    EXPECT_EQ(book.focus.todo, 1u);
    EXPECT_FALSE(book.focus.prompt);
    book.focus.state = state::FocusPaused{state::FocusPhase::Break, 40};
    book.focus.todo.reset();
    // A paused phase is not started or replaced: the 40 seconds stay, and only the link is set.
    ok(act::FocusOn{1});
    EXPECT_EQ(book.focus.state, paused(state::FocusPhase::Break, 40));
    EXPECT_EQ(book.focus.todo, 1u);
}

TEST_F(Rules, FocusDoneFinishesTheLinkedTaskWithItsTime) {
    book.todos = {{1, "A", false, 0, 0, 0}, {2, "B", false, 0, 0, 0}};
    book.focus.state = state::FocusRunning{state::FocusPhase::Break, kNow + 100};
    book.focus.prompt = state::PromptAt{state::BreakStarted{false}, kNow};
    book.focus.todo = 1;
    // Time and rounds can wait in the focus book before they reach the task. They must be moved
    // over before the task is marked done and copied, or the copy in finished would lack the 1500
    // seconds and the round.
    book.focus.todo_secs = 1500;
    book.focus.todo_rounds = 1;
    ok(act::FocusDone{1});
    EXPECT_EQ(todo_ids(), (std::vector<std::uint32_t>{2, 1}));
    EXPECT_EQ(book.todos[1], (state::Todo{1, "A", true, 1500, 1, kNow}));
    EXPECT_EQ(book.finished, (std::vector<state::Todo>{book.todos[1]}));
    EXPECT_EQ(book.tasks_done, 1u);
    EXPECT_FALSE(book.focus.todo);
    EXPECT_FALSE(book.focus.prompt);
    // Finishing the task ends the link and the prompt, but the break itself runs on.
    EXPECT_EQ(book.focus.state, running(state::FocusPhase::Break, kNow + 100));
    EXPECT_EQ(commands(protocol::PetCommand::Jump), 1u);
    // Already done: only the prompt goes.
    book.focus.prompt = state::PromptAt{state::BreakOver{}, kNow};
    ok(act::FocusDone{1});
    EXPECT_EQ(book.tasks_done, 1u);
    EXPECT_EQ(reactions.size(), 1u);
    EXPECT_FALSE(book.focus.prompt);
}

// --- timers and the stopwatch ----------------------------------------------------------

TEST_F(Rules, TimersStartWithinTheirLimits) {
    // 86400 seconds and 1 second are the two ends of the accepted range. A label that is too long
    // is cut to 40 characters, not refused.
    ok(act::TimerStart{86400, std::string(50, 'x')});
    ok(act::TimerStart{1, ""});
    ASSERT_EQ(book.timers.size(), 2u);
    EXPECT_EQ(book.timers[0], (state::Timer{1, std::string(40, 'x'), 86400, kNow + 86400, 86400, false}));
    EXPECT_EQ(book.timers[1], (state::Timer{2, "", 1, kNow + 1, 1, false}));
    // Eight more bring the list to ten, the most it takes.
    for (int i = 0; i < 8; ++i) ok(act::TimerStart{60, ""});
    EXPECT_EQ(book.timers.size(), 10u);
    // Removing a timer does not renumber the others, so an id keeps pointing at the same timer.
    ok(act::TimerRemove{2});
    std::vector<std::uint32_t> ids;
    for (const auto& t : book.timers) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(Rules, TimerRulesByState) {
    struct Case {
        const char* name;
        state::Timer before;
        BuddyAction action;
        state::Timer after;
    };
    // These three local timers hide the helper functions running and paused inside this test.
    const state::Timer running{1, "Tea", 300, kNow + 120, 300, false};
    const state::Timer paused{1, "Tea", 300, std::nullopt, 50, false};
    const state::Timer done{1, "Tea", 300, kNow - 10, 300, true};
    // A running timer has an end time; a paused one has none and keeps its seconds left. Pausing
    // stores at least 1 second, even 4 seconds after the end. Adding time to a done timer starts
    // it again from now, while pause and resume leave it done. Added seconds are held between 1
    // and 86400, so 100000 on a paused timer gives 50 + 86400 = 86450. An unknown id changes
    // nothing.
    const Case cases[] = {
        {"pause running", running, act::TimerPause{1}, {1, "Tea", 300, std::nullopt, 120, false}},
        {"pause in the last second", {1, "Tea", 300, kNow + 1, 300, false}, act::TimerPause{1}, {1, "Tea", 300, std::nullopt, 1, false}},
        {"pause after the end", {1, "Tea", 300, kNow - 4, 300, false}, act::TimerPause{1}, {1, "Tea", 300, std::nullopt, 1, false}},
        {"pause paused", paused, act::TimerPause{1}, paused},
        {"pause done", done, act::TimerPause{1}, done},
        {"resume paused", paused, act::TimerResume{1}, {1, "Tea", 300, kNow + 50, 50, false}},
        {"resume running", running, act::TimerResume{1}, running},
        {"resume done", done, act::TimerResume{1}, done},
        {"one more minute when done", done, act::TimerAdd{1, 60}, {1, "Tea", 300, kNow + 60, 300, false}},
        {"add to running", running, act::TimerAdd{1, 30}, {1, "Tea", 300, kNow + 150, 300, false}},
        {"add to paused", paused, act::TimerAdd{1, 30}, {1, "Tea", 300, std::nullopt, 80, false}},
        {"add 0 is a second", running, act::TimerAdd{1, 0}, {1, "Tea", 300, kNow + 121, 300, false}},
        {"add is at most a day", paused, act::TimerAdd{1, 100000}, {1, "Tea", 300, std::nullopt, 86450, false}},
        {"again", done, act::TimerRestart{1}, {1, "Tea", 300, kNow + 300, 300, false}},
        {"again while paused", paused, act::TimerRestart{1}, {1, "Tea", 300, kNow + 300, 300, false}},
        {"another id", running, act::TimerPause{2}, running},
    };
    for (const Case& c : cases) {
        book.timers = {c.before};
        ok(c.action);
        ASSERT_EQ(book.timers.size(), 1u) << c.name;
        EXPECT_EQ(book.timers[0], c.after) << c.name;
    }
}

TEST_F(Rules, StopwatchRunsPausesLapsAndResets) {
    ok(act::StopwatchLap{});  // stopped: nothing
    EXPECT_TRUE(book.stopwatch.laps.empty());
    ok(act::StopwatchStart{});
    // The stopwatch works in milliseconds. later lands 250 ms past a full second, so a stopwatch
    // that rounded to seconds would fail here.
    const std::uint64_t start = clock.ms;
    later(2);
    ok(act::StopwatchStart{});  // running: nothing
    EXPECT_EQ(book.stopwatch.since, start);
    ok(act::StopwatchLap{});
    EXPECT_EQ(book.stopwatch.laps, (std::vector<std::uint64_t>{clock.ms - start}));
    ok(act::StopwatchPause{});
    const std::uint64_t first = clock.ms - start;
    EXPECT_EQ(book.stopwatch.elapsed_ms, first);
    EXPECT_FALSE(book.stopwatch.since);
    later(100);  // paused time does not count
    ok(act::StopwatchStart{});
    const std::uint64_t restart = clock.ms;
    later(1);
    ok(act::StopwatchLap{});
    // A lap stores the total running time so far, not the gap since the lap before: the time up to
    // the pause plus the time since the restart.
    EXPECT_EQ(book.stopwatch.laps.back(), first + (clock.ms - restart));
    // Of the two laps that follow, the first fills the list to its limit of 99 and the second is
    // dropped without an error.
    book.stopwatch.laps.assign(98, 1);
    ok(act::StopwatchLap{});
    ok(act::StopwatchLap{});
    EXPECT_EQ(book.stopwatch.laps.size(), 99u);
    ok(act::StopwatchReset{});
    EXPECT_EQ(book.stopwatch, state::Stopwatch{});
}

// --- tasks ---------------------------------------------------------------------------

TEST_F(Rules, NewTasksGoBeforeTheDoneOnes) {
    book.todos = {{1, "A", false, 0, 0, 0}, {2, "B", false, 0, 0, 0}, {3, "C", true, 0, 0, kNow}};
    // next_todo is the last id given out, so the new task gets 4. It goes behind the open tasks 1
    // and 2 and ahead of the done task 3.
    book.next_todo = 3;
    ok(act::TodoAdd{"  D  "});
    EXPECT_EQ(todo_ids(), (std::vector<std::uint32_t>{1, 2, 4, 3}));
    EXPECT_EQ(book.todos[2], (state::Todo{4, "D", false, 0, 0, 0}));
}

TEST_F(Rules, CheckingATaskCountsItAndUncheckingTakesItBack) {
    book.todos = {{1, "A", false, 0, 0, 0}, {2, "B", false, 0, 0, 0}, {3, "C", false, 0, 0, 0}};
    // A checked task moves behind the open ones, and a copy of it, with its finishing time, goes
    // into finished.
    ok(act::TodoCheck{1, true});
    EXPECT_EQ(todo_ids(), (std::vector<std::uint32_t>{2, 3, 1}));
    EXPECT_EQ(book.todos[2], (state::Todo{1, "A", true, 0, 0, kNow}));
    EXPECT_EQ(book.tasks_done, 1u);
    EXPECT_EQ(book.finished, (std::vector<state::Todo>{book.todos[2]}));
    ok(act::TodoCheck{1, true});  // again: nothing
    EXPECT_EQ(book.tasks_done, 1u);
    EXPECT_EQ(commands(protocol::PetCommand::Jump), 1u);
    later(5);
    ok(act::TodoCheck{2, true});
    // Unchecking task 1 puts it at the end of the open tasks, clears its finishing time, and
    // removes its copy and its count. Task 2, checked in between, keeps both.
    ok(act::TodoCheck{1, false});
    EXPECT_EQ(todo_ids(), (std::vector<std::uint32_t>{3, 1, 2}));
    EXPECT_EQ(book.todos[1].done_at, 0u);
    EXPECT_EQ(book.tasks_done, 1u);
    ASSERT_EQ(book.finished.size(), 1u);
    EXPECT_EQ(book.finished[0].id, 2u);
}

TEST_F(Rules, UncheckingWithoutACopyStillLowersAnOvercount) {
    book.todos = {{1, "A", true, 0, 0, kNow - 5}, {2, "B", true, 0, 0, kNow - 5}};
    // Three tasks are counted but only one has a copy, and that copy belongs to neither task in
    // the list. Each uncheck takes away one of the two counts without a copy, 3 to 2 to 1, and
    // task 9's copy stays.
    book.tasks_done = 3;
    book.finished = {{9, "Z", true, 0, 0, 1}};
    ok(act::TodoCheck{1, false});
    EXPECT_EQ(book.tasks_done, 2u);
    ok(act::TodoCheck{2, false});
    EXPECT_EQ(book.tasks_done, 1u);
    EXPECT_EQ(book.finished.size(), 1u);
}

TEST_F(Rules, CheckingTheLinkedTaskCreditsItFirstThenUnlinks) {
    book.todos = {{1, "A", false, 60, 1, 0}};
    book.focus.state = state::FocusRunning{state::FocusPhase::Focus, kNow + 900};
    book.focus.counted_to = kNow - 240;
    book.focus.todo = 1;
    // The 240 running seconds must reach the task before it is copied: 60 + 240 = 300 in both
    // places. Copying first would leave 60 in finished.
    ok(act::TodoCheck{1, true});
    EXPECT_EQ(book.todos[0].focus_secs, 300u);
    EXPECT_EQ(book.finished.at(0).focus_secs, 300u);
    EXPECT_FALSE(book.focus.todo);
}

TEST_F(Rules, RemovingEditingAndMovingTasks) {
    book.todos = {{1, "A", false, 0, 0, 0}, {2, "B", false, 0, 0, 0}, {3, "C", false, 0, 0, 0}, {4, "D", true, 0, 0, 5}};
    book.finished = {book.todos[3]};
    book.tasks_done = 1;
    // A position past the end means the last place among the open tasks, so task 1 stops ahead of
    // the done task 4.
    ok(act::TodoMove{1, 1000});
    EXPECT_EQ(todo_ids(), (std::vector<std::uint32_t>{2, 3, 1, 4}));
    ok(act::TodoMove{1, 0});
    EXPECT_EQ(todo_ids(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    ok(act::TodoMove{4, 0});  // done tasks stay put
    EXPECT_EQ(todo_ids(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    // The text is trimmed as for a new task, and the copy in finished is changed along with the
    // list so the two agree.
    ok(act::TodoEdit{4, "  Dee "});
    EXPECT_EQ(book.todos[3].text, "Dee");
    EXPECT_EQ(book.finished[0].text, "Dee");
    // Removing a done task only clears it from the list; the day keeps its count and its copy.
    // ForgetTask is the action that takes those away.
    ok(act::TodoRemove{4});
    EXPECT_EQ(todo_ids(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(book.tasks_done, 1u);
    EXPECT_EQ(book.finished.size(), 1u);
    // Removing the linked task must end the link too, or the focus book would point at a task that
    // is gone.
    book.focus.todo = 2;
    ok(act::TodoRemove{2});
    EXPECT_FALSE(book.focus.todo);
}

TEST_F(Rules, ForgettingAFinishedTask) {
    book.todos = {{1, "A", true, 0, 0, 5}};
    book.finished = {book.todos[0]};
    book.tasks_done = 2;
    // The closed day counts 3 tasks but holds a copy of only one, task 7.
    book.history = {{"2026-02-20", 0, 0, 0, 0, std::nullopt, std::nullopt, 0, 3, {{7, "X", true, 0, 0, 1}}}};
    ok(act::ForgetTask{clock.day, std::nullopt});  // 2 counted, 1 copy: the one without details goes
    EXPECT_EQ(book.tasks_done, 1u);
    ok(act::ForgetTask{clock.day, std::nullopt});  // now every count has a copy
    EXPECT_EQ(book.tasks_done, 1u);
    // With an id, both the copy and its count go, but the task stays checked in today's list.
    ok(act::ForgetTask{clock.day, 1});
    EXPECT_EQ(book.tasks_done, 0u);
    EXPECT_TRUE(book.finished.empty());
    EXPECT_TRUE(book.todos[0].done);
    // A closed day is changed in its history entry, 3 to 2, and today's count is not involved.
    ok(act::ForgetTask{"2026-02-20", 7});
    EXPECT_EQ(book.history[0].tasks_done, 2u);
    EXPECT_TRUE(book.history[0].tasks.empty());
    const auto before = book;
    // A day that is not in the book is accepted and leaves everything as it was.
    ok(act::ForgetTask{"2025-01-01", 7});
    EXPECT_EQ(book, before);
}

}  // namespace
}  // namespace buddy
