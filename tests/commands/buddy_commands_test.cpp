/*
 * Runs buddy_view and buddy_stats through a real dispatcher on an in-memory shell and compares the
 * JSON that comes back. A test writes the buddy book straight into the shared AppState, then calls
 * the command as the manager window. The book's lock guard is gone before the call, so the command
 * can take the book itself.
 */
#include "commands/buddy/buddy_commands.h"

#include <gtest/gtest.h>

#include "buddy/clock.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "shell/memory_shell.h"
#include "state/app_state.h"

namespace commands {
namespace {

struct BuddyCommands : ::testing::Test {
    shell::MemoryShell shell;
    Dispatcher dispatcher{shell, command_table(), std::make_shared<Runtime>()};
    std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::DataPaths::in("/nonexistent"));
    void SetUp() override {
        shell.manage(app);
        dispatcher.install();
    }
};

TEST_F(BuddyCommands, ViewCarriesTheBookAndTheMissedList) {
    {
        auto book = app->buddy.lock();
        book->reminders = {{4, "Call", 1}};  // long due
    }
    app->missed_deliveries.set({{{"reminder", 4}}, {}});
    auto reply = shell.call_and_wait("manager", "buddy_view");
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(json::write_compact(reply.value["reminders"]), R"([{"id":4,"text":"Call","dueAt":1}])");
    // The count is only bounded below: the overdue reminder must be in it, and other entries may
    // be.
    EXPECT_GE(reply.value["waiting"].get<std::uint32_t>(), 1u);
    EXPECT_EQ(json::write_compact(reply.value["missed"]), R"([{"kind":"reminder","id":4}])");
    // Reading the view never rolls the day.
    EXPECT_EQ(app->buddy.copy().day, "");
}

TEST_F(BuddyCommands, StatsAreTheHistoryThenToday) {
    {
        auto book = app->buddy.lock();
        // With the book already on the clock's day, the 300 ml drink belongs to today and comes
        // back as the second entry's waterMl.
        book->day = ::buddy::read_buddy_clock().day;
        book->drinks = {{1, 5, 300}};
        // The nullopt is the morning, written as null, and the true after it is the evening.
        book->history = {{"2026-01-01", 1, 25, 1500, 2000, std::nullopt, true, 0, 0, {}}};
    }
    auto reply = shell.call_and_wait("manager", "buddy_stats");
    ASSERT_TRUE(reply.ok) << reply.error;
    ASSERT_EQ(reply.value.size(), 2u);
    EXPECT_EQ(json::write_compact(reply.value[0]),
              R"({"day":"2026-01-01","focusRounds":1,"focusMinutes":25,"waterMl":1500,"waterGoalMl":2000,)"
              R"("morning":null,"evening":true,"remindersDone":0,"tasksDone":0,"tasks":[]})");
    EXPECT_EQ(reply.value[1]["waterMl"], 300);
    EXPECT_EQ(reply.value[1]["day"], app->buddy.copy().day);
}

TEST_F(BuddyCommands, StatsLeaveTodayOutUntilADayHasStarted) {
    auto empty = shell.call_and_wait("manager", "buddy_stats");
    ASSERT_TRUE(empty.ok) << empty.error;
    EXPECT_EQ(json::write_compact(empty.value), "[]");
    // The temporary guard lives to the end of this statement, so the book is free before the next
    // call. The book's day is still empty, so only this history entry is listed.
    app->buddy.lock()->history = {{"2026-01-01", 0, 0, 0, 2000, std::nullopt, std::nullopt, 0, 0, {}}};
    auto history = shell.call_and_wait("manager", "buddy_stats");
    ASSERT_EQ(history.value.size(), 1u);
    EXPECT_EQ(history.value[0]["day"], "2026-01-01");
}

}  // namespace
}  // namespace commands
