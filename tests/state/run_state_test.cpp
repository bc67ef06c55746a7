/*
 * Checks the run state that is built from the application state and written as compact JSON. Each
 * test sets flags on a fresh AppState and passes it through build_run_state(), looking at the text
 * or at the hidden flag.
 */
#include "state/run_state.h"

#include <gtest/gtest.h>

namespace state {
namespace {

TEST(RunStateView, WritesEveryKeyInOrderWithNullsForMissingErrors) {
    AppState app{DataPaths::in("/nonexistent")};
    EXPECT_EQ(run_state_compact(build_run_state(app)),
              R"({"paused":false,"hidden":false,"hotkeyError":null,"captureHotkeyError":null,"shortcutsUnavailable":null,"saver":false,"away":false,"inCall":false,"dndUntil":0,"idleSight":"all"})");

    app.paused = true;
    app.energy_saver = true;
    app.in_call = true;
    // 2^53 + 1 is 9007199254740993; through a double it would end in 992.
    app.dnd_until = (1ull << 53) + 1;  // beyond a double's exact integers
    app.idle_sight = IdleSight::XWaylandApps;
    app.hotkey_error.set("Another app is already using \"Shift+Ctrl+Alt+P\" — sorry.");
    EXPECT_EQ(run_state_compact(build_run_state(app)),
              R"({"paused":true,"hidden":false,"hotkeyError":"Another app is already using \"Shift+Ctrl+Alt+P\" — sorry.","captureHotkeyError":null,"shortcutsUnavailable":null,"saver":true,"away":false,"inCall":true,"dndUntil":9007199254740993,"idleSight":"xwayland"})");
}

// Full screen and a call leave the reported flag false, although full screen does make
// pets_hidden() true.
TEST(RunStateView, OnlyTheUsersOwnHidingCountsAsHidden) {
    AppState app{DataPaths::in("/nonexistent")};
    app.full_screen = true;
    app.hidden_for_call = true;
    EXPECT_FALSE(build_run_state(app).hidden);
    app.hidden = true;
    EXPECT_TRUE(build_run_state(app).hidden);
}

}  // namespace
}  // namespace state
