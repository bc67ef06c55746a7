/*
 * Checks what the buddy has to tell the user at a given moment, and the view built from the same
 * book, settings and clock. Tests fill a book by hand, pass it to collect_deliveries and compare
 * the kinds, texts and buttons that come back, some of them as exact JSON. The view tests do the
 * same with build_buddy_view, whose waiting count comes from the collected deliveries. Time enters
 * only through the clock argument, so an edge can be tried one second to either side.
 */
#include "buddy/deliver.h"

#include <gtest/gtest.h>

#include "buddy/view.h"

namespace buddy {
namespace {

constexpr std::uint64_t kNow = 1772884800;  // a noon (minute 720)
// The fields have to agree with each other, since nothing here derives one from another: timers
// and reminders are set against the seconds, routines against the minute.
const BuddyClock kClock{"2026-03-07", kNow, kNow * 1000, 720};

// Everything switched off, so only what a test turns on is collected.
settings::Settings quiet_settings() {
    // Fields not set here keep their defaults, and some expected values rest on them, such as the
    // 2 L water goal.
    settings::Settings s;
    s.morning.enabled = false;
    s.evening.enabled = false;
    s.water.enabled = false;
    s.breaks.enabled = false;
    return s;
}

// Shortens each delivery to its kind plus its id, if it has one, so a whole list can be compared
// at once: a timer with id 1 becomes "timer1", while water stays "water".
std::vector<std::string> kinds(const std::vector<Delivery>& list) {
    std::vector<std::string> out;
    for (const Delivery& d : list) out.push_back(d.key.kind + (d.key.id ? std::to_string(*d.key.id) : ""));
    return out;
}

TEST(Deliveries, OrderAndWhatAwayOrFocusHoldsBack) {
    settings::Settings s = quiet_settings();
    s.water.enabled = true;
    s.breaks.enabled = true;
    s.morning.enabled = true;
    s.morning.time = 660;
    state::BuddyBook book;
    // Timers 1 and 3 are done and timer 2 is not. Timer 3 ended earlier but is listed after timer
    // 1, so the order is that of the book, not of the end times.
    book.timers = {{1, "a", 60, kNow - 5, 0, true}, {2, "", 60, std::nullopt, 60, false}, {3, "c", 60, kNow - 9, 0, true}};
    // A reminder is due from its own second on, so the one at kNow is collected and the one a
    // second later is not.
    book.reminders = {{4, "now", kNow}, {5, "later", kNow + 1}};
    book.focus.prompt = state::PromptAt{state::BreakOver{}, kNow - 10};
    book.breaks.since = kNow - 2 * 3600;
    EXPECT_EQ(kinds(collect_deliveries(book, s, kClock, {}, false)),
              (std::vector<std::string>{"timer1", "timer3", "focus", "reminder4", "morning", "water", "break"}));
    // With the last argument true, routines, water and the screen break are held back. Timers, the
    // focus prompt and reminders still come through.
    EXPECT_EQ(kinds(collect_deliveries(book, s, kClock, {}, true)),
              (std::vector<std::string>{"timer1", "timer3", "focus", "reminder4"}));
    // A running focus round holds back the same three kinds, even though the last argument is
    // false again.
    book.focus.state = state::FocusRunning{state::FocusPhase::Focus, kNow + 60};
    EXPECT_EQ(kinds(collect_deliveries(book, s, kClock, {}, false)),
              (std::vector<std::string>{"timer1", "timer3", "focus", "reminder4"}));
    // A running break lets routines and water through, but not the screen break.
    book.focus.state = state::FocusRunning{state::FocusPhase::Break, kNow + 60};
    // The break would come last in the list, so water in the last place shows that the break was
    // left out.
    EXPECT_EQ(kinds(collect_deliveries(book, s, kClock, {}, false)).back(), "water");
    book.focus.state = state::FocusPaused{state::FocusPhase::Focus, 60};
    EXPECT_EQ(kinds(collect_deliveries(book, s, kClock, {}, false)).back(), "water");
    EXPECT_TRUE(collect_deliveries(state::BuddyBook{}, quiet_settings(), kClock, {}, false).empty());
}

TEST(Deliveries, TimerNamesAndJson) {
    // A label replaces the duration. Without one, whole hours come first, then whole minutes, then
    // plain seconds below a minute, and the rest is written as minutes and seconds. 7260 seconds
    // is 121 whole minutes but not whole hours, so it stays in minutes.
    struct Case {
        const char* label;
        std::uint32_t secs;
        const char* want;
    } cases[] = {{"Tea", 300, "Tea is done."},
                 {"", 300, "Your 5-minute timer is done."},
                 {"", 90, "Your 1:30 timer is done."},
                 {"", 3600, "Your 1-hour timer is done."},
                 {"", 45, "Your 45-second timer is done."},
                 {"", 7260, "Your 121-minute timer is done."}};
    for (const Case& c : cases) {
        state::BuddyBook book;
        book.timers = {{7, c.label, c.secs, 1000, 0, true}};
        EXPECT_EQ(collect_deliveries(book, quiet_settings(), kClock, {}, false).at(0).text, c.want);
    }
    state::BuddyBook book;
    book.timers = {{7, "Tea", 180, 1000, 0, true}};
    // Pins the member order as well as the values. The since member is the timer's end time of
    // 1000, and steps is written as an empty list even though a timer has none.
    EXPECT_EQ(json::write_compact(delivery_to_value(collect_deliveries(book, quiet_settings(), kClock, {}, false).at(0))),
              R"({"key":{"kind":"timer","id":7},"icon":"hourglass","title":"Time's up!","text":"Tea is done.","since":1000,)"
              R"("steps":[],"buttons":[{"label":"OK","action":{"type":"timerRemove","id":7},"primary":true},)"
              R"({"label":"1 more minute","action":{"type":"timerAdd","id":7,"secs":60},"primary":false},)"
              R"({"label":"Again","action":{"type":"timerRestart","id":7},"primary":false}]})");
}

TEST(Deliveries, FocusPromptTexts) {
    settings::Settings s = quiet_settings();
    s.focus.break_min = 5;
    s.focus.long_break_min = 15;
    // The book's round count stays at 0 in these cases, so the "4 rounds" in the long break text
    // comes from this setting.
    s.focus.long_every = 4;
    struct Case {
        bool long_break;
        bool task_open;
        const char* text;
        std::size_t buttons;
    } cases[] = {
        {false, true, "Nice work on “Report”! Take 5 minutes to stretch and look away from the screen.", 3},
        {false, false, "Nice work! Take 5 minutes to stretch and look away from the screen.", 2},
        {true, true, "That's 4 rounds on “Report”! Take a proper 15-minute break.", 3},
        {true, false, "That's 4 rounds! Take a proper 15-minute break.", 2},
    };
    for (const Case& c : cases) {
        state::BuddyBook book;
        // The focus link stays on task 2 in each case. Once that task is done, its name leaves the
        // text and its focusDone button goes too, which is why the count falls from 3 to 2.
        book.todos = {{2, "Report", !c.task_open, 0, 0, 0}};
        book.focus.todo = 2;
        book.focus.prompt = state::PromptAt{state::BreakStarted{c.long_break}, kNow};
        const Delivery d = collect_deliveries(book, s, kClock, {}, false).at(0);
        EXPECT_EQ(d.title, "Break time!");
        EXPECT_EQ(d.text, c.text);
        ASSERT_EQ(d.buttons.size(), c.buttons);
        EXPECT_EQ(d.buttons[0].label, "OK");
        EXPECT_TRUE(d.buttons[0].primary);
        if (c.task_open) EXPECT_EQ(json::write_compact(d.buttons[1].action), R"({"type":"focusDone","id":2})");
        // The extend button is looked up from the end because its index depends on the task
        // button. It offers 5 minutes after a long break as well.
        EXPECT_EQ(json::write_compact(d.buttons.back().action), R"({"type":"focusExtend","minutes":5})");
    }
    state::BuddyBook over;
    over.focus.prompt = state::PromptAt{state::BreakOver{}, kNow};
    const Delivery d = collect_deliveries(over, s, kClock, {}, false).at(0);
    EXPECT_EQ(d.title, "Break's over");
    EXPECT_EQ(d.buttons[0].label, "Start focus");
}

TEST(Deliveries, RoutinesWaterAndBreakTexts) {
    settings::Settings s = quiet_settings();
    s.morning = {true, 660, {"Water", "Stretch"}};
    // At minute 720 both routines are due. The evening one has the earlier time here, yet the
    // morning one is still listed first.
    s.evening = {true, 600, {}};
    state::BuddyBook book;
    // Ticking each step doesn't finish the routine. It is still delivered, with its steps marked,
    // because the finished flag is not set.
    book.morning.done = {"Water", "Stretch"};
    auto list = collect_deliveries(book, s, kClock, {}, false);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].text, "Your morning routine:");
    EXPECT_EQ(list[0].steps, (std::vector<DeliveryStep>{{"Water", true}, {"Stretch", true}}));
    EXPECT_EQ(list[0].buttons[0].label, "All done");
    EXPECT_EQ(json::write_compact(list[0].buttons[1].action), R"({"type":"routineLater","routine":"morning"})");
    EXPECT_EQ(list[1].title, "Good evening");
    EXPECT_EQ(list[1].text, "Time to wind down for the night.");
    EXPECT_EQ(list[1].buttons[0].label, "Good night");
    s.evening.enabled = false;
    // Without steps there is nothing to tick off, so the button changes from "All done" to a plain
    // thanks, even though the book still lists done steps.
    s.morning.steps.clear();
    EXPECT_EQ(collect_deliveries(book, s, kClock, {}, false).at(0).buttons[0].label, "Thanks!");

    settings::Settings w = quiet_settings();
    w.water.enabled = true;
    w.water.unit = settings::WaterUnit::Liters;
    state::BuddyBook drank;
    drank.drinks = {{1, kNow - 4 * 3600, 750}};
    // The comma is the decimal mark for the amounts: 750 ml is written as 0,75, while the whole 2
    // L goal gets no decimals.
    const Delivery water = collect_deliveries(drank, w, kClock, {",", true}, false).at(0);
    EXPECT_EQ(water.text, "Time for some water. 0,75 of 2 L so far today.");
    EXPECT_EQ(water.buttons[0].label, "Glass (250 ml)");
    EXPECT_EQ(json::write_compact(water.buttons[1].action), R"({"type":"drink","ml":500})");

    // Minutes stand alone below an hour and are dropped when they come to zero: 95 minutes is 1 h
    // 35 min, 60 is just 1 h.
    EXPECT_EQ(break_duration_text(45 * 60), "45 min");
    EXPECT_EQ(break_duration_text(60 * 60), "1 h");
    EXPECT_EQ(break_duration_text(95 * 60), "1 h 35 min");
    settings::Settings b = quiet_settings();
    b.breaks = {true, 60};
    state::BuddyBook sitting;
    sitting.breaks.since = kNow - 3600;
    EXPECT_EQ(collect_deliveries(sitting, b, kClock, {}, false).at(0).text,
              "You've been at it for 1 h. Stand up, stretch, rest your eyes.");
    // The limit is 60 minutes, so 3600 seconds is enough for a break and 3599 is not.
    sitting.breaks.since = kNow - 3599;
    EXPECT_TRUE(collect_deliveries(sitting, b, kClock, {}, false).empty());
    // Two hours would be well past the limit, but the snooze has one second left to run and holds
    // the break back.
    sitting.breaks = {kNow - 7200, kNow + 1};
    EXPECT_TRUE(collect_deliveries(sitting, b, kClock, {}, false).empty());
}

// --- the view -------------------------------------------------------------------

TEST(BuddyViewJson, FreshBookAtNoon) {
    settings::Settings s;
    s.morning.steps = {"Water"};
    s.evening.steps = {};
    const BuddyView v = build_buddy_view(state::BuddyBook{}, s, kClock, {}, false);
    // The pace of 500 follows from the default settings: noon is 3 of the 12 hours between 09:00
    // and 21:00, and a quarter of 2000 ml is 500. A change to those defaults changes this text.
    EXPECT_EQ(write_buddy_view(v),
              R"({"water":{"ml":0,"drinks":[],"next":null,"paceMl":500,"everyMin":90},"reminders":[],"todos":[],)"
              R"("morning":{"steps":[{"label":"Water","done":false}],"finished":false,"due":false},)"
              R"("evening":{"steps":[],"finished":false,"due":false},)"
              R"("focus":{"phase":null,"paused":false,"endsAt":null,"left":0,"rounds":0,"minutes":0,"todo":null},)"
              R"("timers":[],"stopwatch":{"elapsedMs":0,"since":null,"laps":[]},"atComputer":null,"waiting":0,"missed":[],"unposted":[]})");
}

TEST(BuddyViewJson, DerivedValues) {
    settings::Settings s = quiet_settings();
    s.breaks = {true, 45};
    state::BuddyBook book;
    book.todos = {{1, "linked", false, 600, 0, 0}, {2, "other", false, 659, 0, 0}};
    book.focus.todo = 1;
    book.focus.todo_secs = 90;
    book.focus.state = state::FocusRunning{state::FocusPhase::Focus, kNow + 600};
    book.focus.counted_to = kNow - 45;
    book.breaks.since = kNow - 100;
    BuddyView v = build_buddy_view(book, s, kClock, {}, false);
    // The linked task adds its uncounted seconds before rounding down to whole minutes: 600 + 90 +
    // 45 live = 735, shown as 720. Rounding the 90 and the 45 separately would lose a minute. The
    // other task gets no live time, so 659 becomes 600.
    EXPECT_EQ(v.todos[0].focus_secs, 720u);
    EXPECT_EQ(v.todos[1].focus_secs, 600u);
    EXPECT_FALSE(v.at_computer.has_value());  // focusing
    book.focus.state = state::FocusIdle{};
    v = build_buddy_view(book, s, kClock, {}, false);
    ASSERT_TRUE(v.at_computer.has_value());
    EXPECT_EQ(v.at_computer->since, kNow - 100);
    EXPECT_EQ(v.at_computer->break_after_min, 45);

    // 15:00 in 09:00-21:00 with a 2000 ml goal: paced at 1000.
    const BuddyClock three{"2026-03-07", kNow + 3 * 3600, 0, 900};
    // Water is switched off in these settings and the pace is still worked out.
    EXPECT_EQ(build_buddy_view(book, s, three, {}, false).water.pace_ml, 1000u);
    // With equal start and end the drinking window has no length, so there is no share of it to
    // pace by and the value stays unset.
    s.water.from = s.water.to = 600;
    EXPECT_FALSE(build_buddy_view(book, s, three, {}, false).water.pace_ml.has_value());

    // Waiting counts what is collected, missed is left to the thread.
    book.reminders = {{1, "r", kNow}};
    // The reminder counts even with the last argument true. The break adds nothing, since only 100
    // seconds of its 45 minutes have passed.
    v = build_buddy_view(book, s, kClock, {}, true);
    EXPECT_EQ(v.waiting, 1u);
    EXPECT_TRUE(v.missed.keys.empty());
}

}  // namespace
}  // namespace buddy
