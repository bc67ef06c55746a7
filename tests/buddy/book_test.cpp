/*
 * Checks the buddy book from both ends: how it is written to and read from JSON text, and how it
 * changes when one buddy day gives way to the next. The JSON half compares exact text and round
 * trips, then feeds the reader loose and broken input to mark where leniency stops. The day roll
 * half starts from the same full_book() value, so fields that must survive a roll can be compared
 * with a second, untouched copy. The last two tests cover the day record on its own and the
 * minutes in which a routine is due. Times are fixed numbers handed in through BuddyClock, so no
 * result depends on when the tests run.
 */
#include <string>

#include <gtest/gtest.h>

#include "buddy/book.h"
#include "state/buddy.h"

namespace buddy {
namespace {

// The exact text of a default book: two-space indent, members in a fixed order, unset optionals
// written as null instead of left out, and no newline at the end. The same order numbers the
// positions of the array form, with day at 0 and focus at 11. A new or moved field in the book
// means editing this text as well.
const char* const kFreshBook = R"({
  "day": "",
  "drinks": [],
  "nextDrink": 0,
  "waterBase": 0,
  "waterSnooze": 0,
  "reminders": [],
  "nextId": 0,
  "todos": [],
  "nextTodo": 0,
  "morning": {
    "done": [],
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
      "state": "idle"
    },
    "rounds": 0,
    "prompt": null,
    "focusedSecs": 0,
    "countedTo": 0,
    "todo": null,
    "todoSecs": 0,
    "todoRounds": 0
  },
  "timers": [],
  "nextTimer": 0,
  "stopwatch": {
    "elapsedMs": 0,
    "since": null,
    "laps": []
  },
  "remindersDone": 0,
  "tasksDone": 0,
  "finished": [],
  "breaks": {
    "since": 0,
    "snoozeUntil": 0
  },
  "history": []
})";

// A book with nearly every field away from its default, so a field lost in writing or reading
// shows up as a difference. Later tests lean on its numbers: drinks of 250 and 500 ml, 3000
// focused seconds, and 1500 seconds on open task 1.
state::BuddyBook full_book() {
    state::BuddyBook b;
    b.day = "2026-03-07";
    b.drinks = {{1, 1772870000, 250}, {2, 1772873600, 500}};
    b.next_drink = 2;
    b.water_base = 1772873600;
    b.water_snooze = 1772875000;
    // The quotes inside the text make the round trip cover string escaping.
    b.reminders = {{3, "Call \"mum\"", 1772880000}};
    b.next_id = 3;
    b.todos = {{1, "Write report", false, 1500, 1, 0}, {2, "Tidy", true, 0, 0, 1772871000}};
    b.next_todo = 2;
    b.morning = {{"Stretch"}, true, true, 0};
    b.evening.snooze_until = 1772900000;
    b.focus.state = state::FocusRunning{state::FocusPhase::Break, 1772003400};
    b.focus.rounds = 2;
    b.focus.prompt = state::PromptAt{state::BreakStarted{false}, 1772003100};
    b.focus.focused_secs = 3000;
    b.focus.counted_to = 1772003100;
    b.focus.todo = 1;
    // The two timers take the two forms of the optional end: the first is running with an end time
    // and nothing in left, the second has no end and keeps 42 seconds in left.
    b.timers = {{4, "Tea", 180, 1772874000, 0, false}, {5, "", 90, std::nullopt, 42, false}};
    b.next_timer = 5;
    b.stopwatch = {12000, 1772873000123, {4000, 9000}};
    b.reminders_done = 1;
    b.tasks_done = 1;
    b.finished = {b.todos[1]};
    b.breaks = {1772870000, 0};
    // The unset value is the evening flag, beside a morning flag of true, so the record holds both
    // forms of that optional.
    b.history = {{"2026-03-06", 3, 75, 1750, 2000, true, std::nullopt, 2, 1, {{7, "Old", true, 60, 1, 1772780000}}}};
    return b;
}

// Writing and reading must agree on the defaults: an empty object reads back as the same book that
// produces the full text.
TEST(BuddyBookFile, FreshBookIsWrittenWhole) {
    EXPECT_EQ(state::buddy_book_pretty(state::BuddyBook{}), kFreshBook);
    auto empty = state::read_buddy_book("{}");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, state::BuddyBook{});
}

TEST(BuddyBookFile, EveryRecordRoundTrips) {
    const state::BuddyBook book = full_book();
    const std::string text = state::buddy_book_pretty(book);
    auto again = state::read_buddy_book(text);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(*again, book);
    // The focus state and prompt are nested tagged objects.
    EXPECT_NE(text.find(R"("state": {
      "state": "running",
      "phase": "break",
      "endsAt": 1772003400
    })"),
              std::string::npos);
    EXPECT_NE(text.find(R"("prompt": {
        "kind": "breakStarted",
        "long": false
      },
      "at": 1772003100)"),
              std::string::npos);
    // Only the history record can produce this, because the book's own evening member is an
    // object. It shows that an unset flag is written as null and not dropped.
    EXPECT_NE(text.find(R"("evening": null)"), std::string::npos);
}

TEST(BuddyBookFile, ReaderFillsDefaultsAndTakesOtherForms) {
    auto only_day = state::read_buddy_book(R"({"day":"2026-01-02"})");
    ASSERT_TRUE(only_day.ok());
    state::BuddyBook want;
    want.day = "2026-01-02";
    EXPECT_EQ(*only_day, want);

    // Several allowances in one input: unknown members, list items with fields left out, a missing
    // endsAt, and a state tag that comes after the fields it governs. The reader therefore can't
    // count on seeing the tag first.
    auto loose = state::read_buddy_book(
        R"({"Day":"x","extra":{"a":[1,2]},"todos":[{"text":"t"}],"timers":[{"id":1,"label":"","secs":5,"left":5,"done":false}],)"
        R"("focus":{"todoSecs":4,"state":{"endsAt":9,"phase":"longBreak","state":"running"}},"history":[{"morning":null}]})");
    ASSERT_TRUE(loose.ok()) << loose.error().message;
    // Member names are case-sensitive, so "Day" counts as unknown and day keeps its empty default.
    EXPECT_EQ(loose->day, "");
    EXPECT_EQ(loose->todos.at(0), (state::Todo{0, "t", false, 0, 0, 0}));
    EXPECT_FALSE(loose->timers.at(0).ends_at.has_value());
    EXPECT_EQ(loose->focus.state, (state::FocusState{state::FocusRunning{state::FocusPhase::LongBreak, 9}}));
    EXPECT_EQ(loose->focus.todo_secs, 4u);
    EXPECT_FALSE(loose->history.at(0).morning.has_value());

    // The book may also be an array whose items fill fields by position. Three items set day,
    // drinks and nextDrink, and the fields after them keep their defaults.
    auto positional = state::read_buddy_book(R"(["2026-05-01", [{"id":1,"at":2,"ml":3}], 1])");
    ASSERT_TRUE(positional.ok());
    EXPECT_EQ(positional->day, "2026-05-01");
    EXPECT_EQ(positional->next_drink, 1u);

    // breakOver has no long field, so the stray member is skipped even though its value is a
    // number where breakStarted takes a boolean.
    auto prompt_over = state::read_buddy_book(R"({"focus":{"prompt":{"prompt":{"kind":"breakOver","long":1},"at":5}}})");
    ASSERT_TRUE(prompt_over.ok());
    EXPECT_EQ(prompt_over->focus.prompt->prompt, state::Prompt{state::BreakOver{}});

    // Both counters sit at the top of their range, 32 bits for nextDrink and 64 for waterBase. The
    // refusal list holds 4294967296, one more than nextDrink can take.
    EXPECT_TRUE(state::read_buddy_book(R"({"nextDrink":4294967295,"waterBase":18446744073709551615})").ok());
    EXPECT_TRUE(state::read_buddy_book("{}\n").ok());

    // A member the book does not know is skipped whatever it holds, even
    // repeated keys that a record of the book would refuse.
    auto unknown = state::read_buddy_book(
        R"({"later":{"id":1,"id":2,"day":"x","day":"y"},"":{"a":1,"a":2},"id":3,"id":4,"day":"2026-05-01",)"
        R"("drinks":[{"id":1,"at":2,"ml":3,"note":{"ml":1,"ml":2}}]})");
    ASSERT_TRUE(unknown.ok()) << unknown.error().message;
    EXPECT_EQ(unknown->day, "2026-05-01");
    EXPECT_EQ(unknown->drinks, (std::vector<state::Drink>{{1, 2, 3}}));

    // A member named like a position of the book's array form is no field of
    // it: "11" is not `focus`, "1" not `drinks`.
    auto numbered = state::read_buddy_book(
        R"({"11":{"state":{"state":"idle","state":"idle"}},"1":[{"id":1,"id":2}],"0":5,"0":6,"day":"2026-05-02"})");
    ASSERT_TRUE(numbered.ok()) << numbered.error().message;
    EXPECT_EQ(numbered->day, "2026-05-02");
    EXPECT_TRUE(numbered->drinks.empty());
}

TEST(BuddyBookFile, ReaderRefusesBadFiles) {
    // The refusals run in groups: text that isn't one JSON object or array, repeated known keys at
    // different depths, null where a value is needed, numbers that aren't plain unsigned integers
    // in range, required fields left out, unknown tags or phases, and wrong value types. The long
    // array near the end has 21 items against the book's 20 fields, so extra positions are refused
    // although extra named members are skipped.
    const char* bad[] = {
        "",
        "   ",
        "\xEF\xBB\xBF{}",
        "{} x",
        "null",
        "3",
        R"({"day":"a","day":"a"})",
        R"({"drinks":[{"id":1,"at":2,"ml":3,"ml":3}]})",
        R"({"history":[{"tasks":[{"id":1,"id":1}]}]})",
        R"({"focus":{"prompt":{"prompt":{"kind":"breakOver","kind":"breakOver"},"at":1}}})",
        R"(["2026-05-01",[{"id":1,"at":2,"ml":3,"at":2}]])",
        R"(["", [], 0, 0, 0, [], 0, [], 0, {}, {}, {"state":{"state":"idle","state":"idle"}}])",
        R"(["", [], 0, 0, 0, [], 0, [], 0, {}, {}, [{"state":"idle","state":"idle"}]])",
        R"({"nextId":null})",
        R"({"todos":null})",
        R"({"focus":null})",
        R"({"nextDrink":4294967296})",
        R"({"nextDrink":-1})",
        R"({"nextDrink":-0})",
        R"({"nextDrink":1.0})",
        R"({"nextDrink":1e3})",
        R"({"reminders":[{"id":1,"text":"x"}]})",
        R"({"drinks":[{"id":1,"at":2}]})",
        R"({"drinks":[{"id":1,"at":2,"ml":-3}]})",
        R"({"timers":[{"id":1,"label":"","secs":5,"left":5}]})",
        R"({"focus":{"state":{"state":"paused","phase":"focus"}}})",
        R"({"focus":{"state":{"state":"running","phase":"longbreak","endsAt":1}}})",
        R"({"focus":{"state":{"state":"sleeping"}}})",
        R"({"focus":{"state":{}}})",
        R"({"focus":{"prompt":{"prompt":{"kind":"breakStarted"},"at":1}}})",
        R"({"focus":{"prompt":{"at":1}}})",
        R"(["", [], 0, 0, 0, [], 0, [], 0, {}, {}, {}, [], 0, {}, 0, 0, [], {}, [], 1])",
        R"({"day": 5})",
        R"({"todos":[{"done":"yes"}]})",
    };
    for (const char* text : bad) EXPECT_FALSE(state::read_buddy_book(text).ok()) << text;
}

// --- the day roll -------------------------------------------------------------

BuddyClock at(const char* day, std::uint64_t secs) { return BuddyClock{day, secs, secs * 1000, 600}; }

// The last date is cut short and sorts before 2026-03-07 as text, so it counts as earlier.
// Comparing the whole book shows that a clock set back neither closes the day nor clears a field.
TEST(BuddyDayRoll, SameOrEarlierDayChangesNothing) {
    settings::Settings s;
    for (const char* day : {"2026-03-07", "2026-03-06", "2026-03-0"}) {
        state::BuddyBook book = full_book();
        roll_buddy_day(book, s, at(day, 1772900000));
        EXPECT_EQ(book, full_book()) << day;
    }
}

// An empty day means that no day has begun, so there is nothing to close and no blank record is
// added.
TEST(BuddyDayRoll, FreshBookTakesTheDayWithoutHistory) {
    state::BuddyBook book;
    roll_buddy_day(book, settings::Settings{}, at("2026-03-07", 1772900000));
    EXPECT_EQ(book.day, "2026-03-07");
    EXPECT_TRUE(book.history.empty());
}

TEST(BuddyDayRoll, ClosesTheDayIntoTheHistory) {
    settings::Settings s;
    s.water.goal_ml = 2500;
    s.morning.enabled = false;
    s.evening.enabled = true;
    state::BuddyBook book = full_book();
    // Replaces the running break of full_book() with a focus round that ends 1000 seconds after
    // the roll, so the roll falls in the middle of live focus time.
    book.focus.state = state::FocusRunning{state::FocusPhase::Focus, 1772901000};
    book.focus.counted_to = 1772899000;  // 1000 s to count up to the roll
    book.focus.todo = 1;
    roll_buddy_day(book, s, at("2026-03-08", 1772900000));

    ASSERT_EQ(book.history.size(), 2u);
    const state::DayRecord& r = book.history.back();
    EXPECT_EQ(r.day, "2026-03-07");
    EXPECT_EQ(r.focus_rounds, 2u);
    // The live seconds are added before dividing: 3000 + 1000 = 4000 seconds, which gives 66 whole
    // minutes.
    EXPECT_EQ(r.focus_minutes, (3000u + 1000u) / 60);
    EXPECT_EQ(r.water_ml, 750u);
    EXPECT_EQ(r.water_goal_ml, 2500u);
    EXPECT_EQ(r.morning, true);          // finished while switched off
    EXPECT_EQ(r.evening, false);         // on, not finished
    EXPECT_EQ(r.tasks, full_book().finished);

    EXPECT_EQ(book.day, "2026-03-08");
    EXPECT_TRUE(book.drinks.empty());
    EXPECT_EQ(book.next_drink, 0u);
    EXPECT_EQ(book.water_base, 0u);
    EXPECT_EQ(book.morning, state::RoutineDay{});
    EXPECT_EQ(book.reminders, full_book().reminders);
    // Reminders, timers and the stopwatch don't belong to a day, so they cross the roll unchanged,
    // while drinks and routine progress start again.
    EXPECT_EQ(book.timers, full_book().timers);
    EXPECT_EQ(book.stopwatch, full_book().stopwatch);
    ASSERT_EQ(book.todos.size(), 1u);  // the done task lives on in the record
    EXPECT_EQ(book.todos[0].id, 1u);
    EXPECT_EQ(book.todos[0].focus_secs, 1500u + 1000u);  // credited before closing
    // The round itself goes on with the same end time. Only its counters restart.
    EXPECT_EQ(book.focus.state, (state::FocusState{state::FocusRunning{state::FocusPhase::Focus, 1772901000}}));
    EXPECT_EQ(book.focus.rounds, 0u);
    EXPECT_EQ(book.focus.focused_secs, 0u);
    // Counting resumes at the moment of the roll. With the old value, the 1000 seconds already
    // credited to the closed day would be counted again in the new one.
    EXPECT_EQ(book.focus.counted_to, 1772900000u);
    EXPECT_EQ(book.focus.todo, 1u);
    // Task ids keep counting because open tasks carry over, whereas next_drink can return to 0
    // along with the emptied drinks list.
    EXPECT_EQ(book.next_todo, 2u);
}

TEST(BuddyDayRoll, HistoryKeepsTheNewest400AndLinksToDoneTasksDrop) {
    state::BuddyBook book;
    book.day = "2026-03-07";
    // Fills the history to its limit with days named "0" to "399". The roll adds one more, so "0"
    // falls off the front and "1" becomes the oldest.
    for (int i = 0; i < 400; ++i) book.history.push_back({std::to_string(i)});
    book.todos = {{9, "done before the roll", true, 0, 0, 5}};
    // The roll removes done tasks from the list, so a focus link to task 9 would point at nothing
    // and has to be cleared.
    book.focus.todo = 9;
    roll_buddy_day(book, settings::Settings{}, at("2026-03-08", 1772900000));
    ASSERT_EQ(book.history.size(), 400u);
    EXPECT_EQ(book.history.front().day, "1");
    EXPECT_EQ(book.history.back().day, "2026-03-07");
    EXPECT_FALSE(book.focus.todo.has_value());
}

// A routine flag is left unset only when the routine is both off and unfinished. Finishing it
// counts even when it is switched off.
TEST(BuddyDayRecord, RoutineFlagsAndLiveFocus) {
    struct Case {
        bool enabled, finished;
        std::optional<bool> want;
    } cases[] = {{false, false, std::nullopt}, {true, false, false}, {true, true, true}, {false, true, true}};
    for (const Case& c : cases) {
        settings::Settings s;
        s.morning.enabled = c.enabled;
        state::BuddyBook book;
        book.morning.finished = c.finished;
        EXPECT_EQ(make_day_record(book, s, 0).morning, c.want);
    }
    state::BuddyBook book;
    book.focus.state = state::FocusRunning{state::FocusPhase::Focus, 2000};
    book.focus.counted_to = 1000;
    book.focus.focused_secs = 60;
    EXPECT_EQ(make_day_record(book, settings::Settings{}, 1130).focus_minutes, 3u);  // 60 + 130 live
}

TEST(BuddyRoutines, StepMarksAndDueWindow) {
    // The configured steps decide the length and order of the result, and the done list only
    // supplies the marks. "Old step" is no longer configured, so it gets no entry.
    auto marks = routine_step_marks({"Water", "Stretch"}, {"Stretch", "Old step"});
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_FALSE(marks[0].second);
    EXPECT_TRUE(marks[1].second);

    // A routine is due for 180 minutes from its time: 480 covers minutes 480 to 659. The window
    // may pass midnight, so 1320 runs through minute 59, but it is cut at 240, where the buddy day
    // ends: 150 would reach 330 and stops after 239. The last two rows run at second 1000 and show
    // that a snooze ends on its own second.
    struct Case {
        std::uint16_t time, minute;
        std::uint64_t snooze;
        bool want;
    } cases[] = {
        {480, 479, 0, false}, {480, 480, 0, true},   {480, 659, 0, true},    {480, 660, 0, false},
        {1320, 59, 0, true},  {1320, 60, 0, false},  {150, 239, 0, true},   {150, 240, 0, false},
        {1410, 149, 0, true}, {1410, 150, 0, false}, {180, 239, 0, true},   {1500, 60, 0, true},
        {480, 540, 1001, false}, {480, 540, 1000, true},
    };
    for (const Case& c : cases) {
        settings::RoutineConfig cfg;
        cfg.enabled = true;
        cfg.time = c.time;
        state::RoutineDay day;
        day.snooze_until = c.snooze;
        EXPECT_EQ(routine_due(cfg, day, BuddyClock{"d", 1000, 1000000, c.minute}), c.want) << c.time << " " << c.minute;
    }
    settings::RoutineConfig cfg;
    cfg.enabled = true;
    cfg.time = 480;
    state::RoutineDay finished;
    finished.finished = true;
    // Minute 500 lies inside the window that opens at 480, so the finished flag alone keeps the
    // routine from being due.
    EXPECT_FALSE(routine_due(cfg, finished, BuddyClock{"d", 0, 0, 500}));
}

}  // namespace
}  // namespace buddy
