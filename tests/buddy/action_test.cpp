/*
 * Checks the reader that turns JSON into a BuddyAction and the writer that turns it back. A table
 * of texts fixes the exact result or refusal message, a list of actions is written and read back,
 * and the buttons made by collect_deliveries are read as the card page would return them. The
 * three complement each other: the table covers bad input, the list covers the variants, and the
 * buttons tie the reader to code that produces its input.
 */
#include "buddy/action.h"

#include <gtest/gtest.h>

#include "buddy/clock.h"
#include "buddy/deliver.h"

namespace buddy {
namespace {

struct ReadCase {
    const char* json;
    const char* read;  // the action as written back, or the refusal
};

// Gives one string for each outcome, so that a table row can state it. JSON that does not parse
// gets its own prefix, so a slip in a row is not taken for a refusal by the reader.
std::string read_text(const std::string& text) {
    auto value = json::parse(text);
    if (!value.ok()) return "bad test JSON: " + value.error().message;
    auto action = parse_buddy_action(*value);
    if (!action.ok()) return "refused: " + action.error().message;
    return json::write_compact(buddy_action_to_value(*action));
}

TEST(BuddyActionReader, ReadsOrRefusesWithTheReadersMessage) {
    // Accepted rows show the writer's form: "type" first, then the variant's own field order, with
    // unknown fields dropped. Numbers are judged by how they are written, so 250.0 and 2.5e2 both
    // count as floating point and are refused, while 4294967295, the largest u32, passes and one
    // more does not. Leaving out an optional id equals null, but a missing required field is
    // refused, even where an empty string would do, as with `label`. A routine may be a name or a
    // map with that name as its single key.
    const ReadCase cases[] = {
        {R"({"type":"drink","ml":250})", R"({"type":"drink","ml":250})"},
        {R"({"ml":250,"type":"drink"})", R"({"type":"drink","ml":250})"},
        {R"({"type":"drink","ml":250.0})", "refused: invalid type: floating point `250.0`, expected u32"},
        {R"({"type":"drink","ml":2.5e2})", "refused: invalid type: floating point `250.0`, expected u32"},
        {R"({"type":"drink","ml":"250"})", R"(refused: invalid type: string "250", expected u32)"},
        {R"({"type":"drink","ml":-1})", "refused: invalid value: integer `-1`, expected u32"},
        {R"({"type":"drink","ml":4294967296})", "refused: invalid value: integer `4294967296`, expected u32"},
        {R"({"type":"drink","ml":4294967295})", R"({"type":"drink","ml":4294967295})"},
        {R"({"type":"drink"})", "refused: missing field `ml`"},
        {R"({"ml":250})", "refused: missing field `type`"},
        {R"({"type":"Drink","ml":250})",
         "refused: unknown variant `Drink`, expected one of `addReminder`, `doneReminder`, `snoozeReminder`, "
         "`drink`, `removeDrink`, `waterLater`, `checkStep`, `routineDone`, `routineLater`, `focusStart`, "
         "`focusPause`, `focusResume`, `focusStop`, `focusExtend`, `focusDismiss`, `timerStart`, `timerPause`, "
         "`timerResume`, `timerAdd`, `timerRestart`, `timerRemove`, `stopwatchStart`, `stopwatchPause`, "
         "`stopwatchLap`, `stopwatchReset`, `todoAdd`, `todoEdit`, `todoCheck`, `todoRemove`, `todoMove`, "
         "`focusLink`, `focusOn`, `focusDone`, `forgetTask`, `breakTake`, `breakLater`, `close`"},
        {R"({"type":3})", "refused: invalid type: integer `3`, expected variant identifier"},
        // The tag is settled first: the bad fields of an unknown variant are never looked at.
        {R"({"type":"sip","ml":"x"})", "refused: unknown variant `sip`, expected one of `addReminder`, "
                                       "`doneReminder`, `snoozeReminder`, `drink`, `removeDrink`, `waterLater`, "
                                       "`checkStep`, `routineDone`, `routineLater`, `focusStart`, `focusPause`, "
                                       "`focusResume`, `focusStop`, `focusExtend`, `focusDismiss`, `timerStart`, "
                                       "`timerPause`, `timerResume`, `timerAdd`, `timerRestart`, `timerRemove`, "
                                       "`stopwatchStart`, `stopwatchPause`, `stopwatchLap`, `stopwatchReset`, "
                                       "`todoAdd`, `todoEdit`, `todoCheck`, `todoRemove`, `todoMove`, `focusLink`, "
                                       "`focusOn`, `focusDone`, `forgetTask`, `breakTake`, `breakLater`, `close`"},
        {"null", "refused: invalid type: null, expected internally tagged enum BuddyAction"},
        {R"("drink")", R"(refused: invalid type: string "drink", expected internally tagged enum BuddyAction)"},
        {"[\"drink\",250]", "refused: invalid type: sequence, expected internally tagged enum BuddyAction"},
        {R"({"type":"focusStart","ml":[1,{}],"x":null})", R"({"type":"focusStart"})"},
        {R"({"type":"todoAdd","text":"Tea","id":5})", R"({"type":"todoAdd","text":"Tea"})"},
        {R"({"type":"focusLink"})", R"({"type":"focusLink","id":null})"},
        {R"({"type":"focusLink","id":null})", R"({"type":"focusLink","id":null})"},
        {R"({"type":"focusLink","id":"4"})", R"(refused: invalid type: string "4", expected u32)"},
        {R"({"type":"forgetTask","id":2})", "refused: missing field `day`"},
        {R"({"type":"forgetTask","day":"2026-03-01"})", R"({"type":"forgetTask","day":"2026-03-01","id":null})"},
        {R"({"type":"timerStart","secs":60})", "refused: missing field `label`"},
        {R"({"type":"timerStart","label":"","secs":60})", R"({"type":"timerStart","secs":60,"label":""})"},
        {R"({"type":"checkStep","routine":"Morning","step":0,"done":true})",
         "refused: unknown variant `Morning`, expected `morning` or `evening`"},
        {R"({"type":"checkStep","routine":"evening","step":0,"done":1})",
         "refused: invalid type: integer `1`, expected a boolean"},
        {R"({"type":"checkStep","routine":7,"step":0,"done":true})",
         "refused: invalid type: integer `7`, expected string or map"},
        {R"({"type":"routineLater","routine":{"evening":null}})", R"({"type":"routineLater","routine":"evening"})"},
        {R"({"type":"routineLater","routine":{}})", "refused: invalid value: map, expected map with a single key"},
        {R"({"type":"addReminder","text":"a\"b","dueAt":-5})", "refused: invalid value: integer `-5`, expected u64"},
        {R"({"type":"addReminder","text":false,"dueAt":18446744073709551615})",
         "refused: invalid type: boolean `false`, expected a string"},
        {R"({"type":"addReminder","dueAt":18446744073709551615,"text":"x"})",
         R"({"type":"addReminder","text":"x","dueAt":18446744073709551615})"},
        // A bad value is reported before a field that never came.
        {R"({"type":"snoozeReminder","minutes":"5"})", R"(refused: invalid type: string "5", expected u32)"},
        {R"({"type":"todoMove","id":{}})", "refused: invalid type: map, expected u32"},
    };
    for (const ReadCase& c : cases) EXPECT_EQ(read_text(c.json), c.read) << c.json;
}

TEST(BuddyActionReader, EveryVariantReadsBackEqual) {
    // The list is kept by hand, so a new variant needs an entry here. FocusLink and ForgetTask
    // stand twice, with and without their optional id.
    const BuddyAction actions[] = {
        act::AddReminder{"Call \"Mum\"\n", 1700000000}, act::DoneReminder{3}, act::SnoozeReminder{3, 10},
        act::Drink{250}, act::RemoveDrink{2}, act::WaterLater{}, act::CheckStep{RoutineKind::Evening, 2, true},
        act::RoutineDone{RoutineKind::Morning}, act::RoutineLater{RoutineKind::Evening}, act::FocusStart{},
        act::FocusPause{}, act::FocusResume{}, act::FocusStop{}, act::FocusExtend{5}, act::FocusDismiss{},
        act::TimerStart{90, "Tea"}, act::TimerPause{1}, act::TimerResume{1}, act::TimerAdd{1, 60},
        act::TimerRestart{1}, act::TimerRemove{1}, act::StopwatchStart{}, act::StopwatchPause{}, act::StopwatchLap{},
        act::StopwatchReset{}, act::TodoAdd{"Write"}, act::TodoEdit{4, "Read"}, act::TodoCheck{4, false},
        act::TodoRemove{4}, act::TodoMove{4, 0}, act::FocusLink{std::nullopt}, act::FocusLink{7}, act::FocusOn{7},
        act::FocusDone{7}, act::ForgetTask{"2026-03-01", std::nullopt}, act::ForgetTask{"2026-03-01", 9},
        act::BreakTake{}, act::BreakLater{}, act::Close{},
    };
    for (const BuddyAction& a : actions) {
        const json::Value written = buddy_action_to_value(a);
        // The tag has to be written first; comparing the actions alone would not notice another
        // order.
        EXPECT_EQ(written.begin().key(), "type");
        auto back = parse_buddy_action(written);
        ASSERT_TRUE(back.ok()) << json::write_compact(written) << ": " << back.error().message;
        EXPECT_EQ(*back, a) << json::write_compact(written);
    }
}

// The buttons the buddy thread puts on its cards come back unchanged from
// the card page, so each must read as an action.
TEST(BuddyActionReader, CardButtonsReadBack) {
    // The book and the settings are filled with a timer, a reminder, a focus prompt, a to-do, a
    // morning routine and water, so that several kinds of card have something to show.
    state::BuddyBook book;
    book.day = "2026-03-01";
    book.timers = {{1, "Tea", 60, 10, 0, true}};
    book.reminders = {{2, "Call", 5}};
    book.focus.prompt = state::PromptAt{state::BreakStarted{false}, 100};
    book.focus.todo = 3;
    book.todos = {{3, "Write", false, 0, 0, 0}};
    settings::Settings s;
    s.morning.enabled = true;
    s.morning.time = 0;
    s.morning.steps = {"Stretch", "Water"};
    s.water.enabled = true;
    // 1772370000 seconds is 13:00 UTC on 1 March 2026, the day the book carries, and is passed in
    // milliseconds. The 64-bit type is needed because the product, about 1.77e12, does not fit 32
    // bits.
    const BuddyClock clock = buddy_clock_at(std::int64_t{1772370000} * 1000);
    std::size_t buttons = 0;
    for (const Delivery& d : collect_deliveries(book, s, clock, Units{}, false)) {
        for (const DeliveryButton& b : d.buttons) {
            ++buttons;
            auto read = parse_buddy_action(b.action);
            ASSERT_TRUE(read.ok()) << json::write_compact(b.action) << ": " << read.error().message;
            // Compared as text, so field order counts too, and a field the reader drops from a
            // button would show as a difference.
            EXPECT_EQ(json::write_compact(buddy_action_to_value(*read)), json::write_compact(b.action));
        }
    }
    // The loops check nothing when no card is delivered, so a minimum number of buttons guards
    // against an empty run. It is a lower bound, so further buttons do not break the test.
    EXPECT_GE(buttons, 6u);
}

}  // namespace
}  // namespace buddy
