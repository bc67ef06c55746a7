#include "buddy/focus.h"

#include <gtest/gtest.h>

namespace buddy {
namespace {

constexpr std::uint64_t k10 = 36000;  // 10:00 on day zero, for readable times

// A 25-minute round that ends at 37500, with counted_to at its start, so none of it is counted
// yet.
state::FocusBook running_from_ten() {
    state::FocusBook f;
    f.state = state::FocusRunning{state::FocusPhase::Focus, k10 + 25 * 60};
    f.counted_to = k10;
    return f;
}

TEST(FocusCounting, EachSecondOnceAndNeverPastTheEnd) {
    state::FocusBook f = running_from_ten();
    f.todo = 3;
    count_focus_time(f, k10 + 600);
    EXPECT_EQ(f.focused_secs, 600u);
    EXPECT_EQ(f.todo_secs, 600u);
    // counted_to already stands at this time, so the repeated call adds nothing.
    count_focus_time(f, k10 + 600);
    EXPECT_EQ(f.focused_secs, 600u);
    count_focus_time(f, k10 + 40 * 60);
    // Forty minutes have passed, but the round ended after 25, so the total stops at 25 * 60 =
    // 1500.
    EXPECT_EQ(f.focused_secs, 1500u);
    EXPECT_EQ(f.counted_to, k10 + 25 * 60);
    count_focus_time(f, k10 - 100);  // a clock that went back counts nothing
    EXPECT_EQ(f.focused_secs, 1500u);
}

TEST(FocusCounting, BreaksAndPausesCountNothing) {
    for (state::FocusState s : {state::FocusState{state::FocusRunning{state::FocusPhase::Break, k10 + 300}},
                                state::FocusState{state::FocusPaused{state::FocusPhase::Focus, 300}},
                                state::FocusState{state::FocusIdle{}}}) {
        state::FocusBook f;
        f.state = s;
        f.focused_secs = 125;
        count_focus_time(f, k10 + 200);
        EXPECT_EQ(f.focused_secs, 125u);
        EXPECT_EQ(live_focus_secs(f, k10 + 200), 0u);
        // 125 seconds hold two whole minutes; the remaining 5 seconds are not rounded up.
        EXPECT_EQ(summarize_focus(f, k10 + 200).minutes, 2u);
    }
}

TEST(FocusCredit, ToTheOpenLinkedTaskOrDropped) {
    state::BuddyBook book;
    // All three share id 1. The first is done and is passed over, the second is the first open
    // match and gets 100 + 50 seconds and 1 + 2 rounds, and the third gets nothing.
    book.todos = {{1, "a", true, 0, 0, 9}, {1, "b", false, 100, 1, 0}, {1, "c", false, 0, 0, 0}};
    book.focus.todo = 1;
    book.focus.todo_secs = 50;
    book.focus.todo_rounds = 2;
    credit_focus_to_task(book);
    EXPECT_EQ(book.todos[0].focus_secs, 0u);
    EXPECT_EQ(book.todos[1].focus_secs, 150u);
    EXPECT_EQ(book.todos[1].focus_rounds, 3u);
    EXPECT_EQ(book.todos[2].focus_secs, 0u);
    EXPECT_EQ(book.focus.todo_secs, 0u);
    EXPECT_EQ(book.focus.todo_rounds, 0u);
    EXPECT_EQ(book.focus.todo, 1u);

    // With no open task left under id 1, the pending 70 seconds are dropped and the link is
    // cleared.
    book.todos[1].done = true;
    book.todos.pop_back();
    book.focus.todo_secs = 70;
    credit_focus_to_task(book);
    EXPECT_FALSE(book.focus.todo.has_value());
    EXPECT_EQ(book.todos[1].focus_secs, 150u);
    EXPECT_EQ(book.focus.todo_secs, 0u);
}

TEST(FocusSummaryJson, EveryState) {
    state::FocusBook f = running_from_ten();
    f.focused_secs = 1490;
    f.counted_to = k10 + 100;
    f.rounds = 2;
    f.todo = 7;
    // 1490 counted plus 10 since counted_to makes 1500, a full 25 minutes; one second less gives
    // 24. Summarizing does not write to the book, so the paused case below still starts from 1490.
    EXPECT_EQ(summarize_focus(f, k10 + 110).minutes, 25u);
    EXPECT_EQ(summarize_focus(f, k10 + 109).minutes, 24u);
    EXPECT_EQ(json::write_compact(focus_summary_to_value(summarize_focus(f, k10 + 110))),
              R"({"phase":"focus","paused":false,"endsAt":37500,"left":0,"rounds":2,"minutes":25,"todo":7})");
    f.state = state::FocusPaused{state::FocusPhase::LongBreak, 120};
    f.todo.reset();
    EXPECT_EQ(json::write_compact(focus_summary_to_value(summarize_focus(f, k10))),
              R"({"phase":"longBreak","paused":true,"endsAt":null,"left":120,"rounds":2,"minutes":24,"todo":null})");
    f.state = state::FocusIdle{};
    EXPECT_EQ(json::write_compact(focus_summary_to_value(summarize_focus(f, k10))),
              R"({"phase":null,"paused":false,"endsAt":null,"left":0,"rounds":2,"minutes":24,"todo":null})");
}

}  // namespace
}  // namespace buddy
