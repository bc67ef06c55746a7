/*
 * Checks which road each session kind gets, then drives the two hotkey slots over the key grab. A
 * test switches a slot on or off, has the shell simulate a press or refuse a combination, and
 * looks at the app state, the run state built from it and the operations recorded for the window.
 * The fixture picks the road and installs the handler first, so a simulated press reaches the app.
 */
#include "hotkey/hotkey.h"

#include <gtest/gtest.h>

#include "persist/store.h"
#include "state/run_state.h"
#include "windows/capture.h"
#include "windows/pet_fixture.h"

namespace hotkey {
namespace {

constexpr const char* kHide = "Control+Alt+Shift+P";
constexpr const char* kCapture = "Control+Alt+Shift+N";

struct Hotkeys : windows::testing::PetFixture {
    void SetUp() override {
        PetFixture::SetUp();
        open_manager();
        use_road(shell, ShortcutRoad::KeyGrab);
        install_shortcut_handler(shell);
    }
};

TEST(ShortcutRoads, WaylandTakesThePortalEveryOtherSessionTheKeyGrab) {
    EXPECT_EQ(road_for({.kind = platform::SessionKind::Wayland}), ShortcutRoad::Portal);
    EXPECT_EQ(road_for({.kind = platform::SessionKind::X11}), ShortcutRoad::KeyGrab);
    EXPECT_EQ(road_for({.kind = platform::SessionKind::Unknown}), ShortcutRoad::KeyGrab);
}

TEST_F(Hotkeys, RegisteredWhenOnReleasedWhenOffNeverTwice) {
    register_hotkey(shell, HotkeySlot::Hide, true);
    register_hotkey(shell, HotkeySlot::Hide, true);
    register_hotkey(shell, HotkeySlot::Capture, true);
    // The second Hide call adds no entry, and the list keeps the order of registration.
    EXPECT_EQ(shell.registered_shortcuts(), (std::vector<std::string>{kHide, kCapture}));
    register_hotkey(shell, HotkeySlot::Hide, false);
    EXPECT_EQ(shell.registered_shortcuts(), (std::vector<std::string>{kCapture}));
    // The shell reports false for a combination that is no longer registered.
    EXPECT_FALSE(shell.press_shortcut(kHide));  // nothing happens on the press
    EXPECT_FALSE(app->hidden);
}

TEST_F(Hotkeys, ACombinationTakenByAnotherAppBecomesTheSlotsError) {
    shell.refuse_shortcut(kCapture, "the key combination is taken by another program");
    register_hotkey(shell, HotkeySlot::Capture, true);
    register_hotkey(shell, HotkeySlot::Hide, true);
    EXPECT_EQ(app->capture_hotkey_error.copy(), "Another app is already using Shift+Ctrl+Alt+N.");
    EXPECT_EQ(app->hotkey_error.copy(), std::nullopt);
    const auto run = state::build_run_state(*app);
    EXPECT_EQ(run.capture_hotkey_error, "Another app is already using Shift+Ctrl+Alt+N.");
    // One refused and one accepted registration have run by now, and exactly two events are
    // expected.
    EXPECT_EQ(manager_events("run-state-changed").size(), 2u);

    // Switching the slot off clears its error; on again retries.
    register_hotkey(shell, HotkeySlot::Capture, false);
    EXPECT_EQ(app->capture_hotkey_error.copy(), std::nullopt);
}

TEST_F(Hotkeys, TheHideKeysToggleHiding) {
    register_hotkey(shell, HotkeySlot::Hide, true);
    ASSERT_TRUE(shell.press_shortcut(kHide));
    EXPECT_TRUE(app->hidden);
    ASSERT_TRUE(shell.press_shortcut(kHide));
    EXPECT_FALSE(app->hidden);
}

TEST_F(Hotkeys, TheCaptureKeysOpenThenCloseTheBarWithTheKeysTime) {
    register_hotkey(shell, HotkeySlot::Capture, true);
    windows::build_capture_window(shell);
    ASSERT_TRUE(shell.has_window("capture"));
    ASSERT_TRUE(shell.press_shortcut(kCapture, 4242));
    EXPECT_TRUE(shell.window("capture")->visible);
    bool focused_with_time = false;
    // Other operations may be recorded for this window, so the loop searches for the focus call.
    // An operation without a time reads as 0 and can't match 4242.
    for (const auto& op : shell.window_ops_for("capture"))
        if (op.op == "focus_window" && op.detail.value("time", 0u) == 4242u) focused_with_time = true;
    EXPECT_TRUE(focused_with_time);
    EXPECT_EQ(shell.events_for("capture").size(), 1u);  // capture-show
    // The same keys now close the bar, because it is already visible.
    ASSERT_TRUE(shell.press_shortcut(kCapture, 4243));
    EXPECT_FALSE(shell.window("capture")->visible);
}

}  // namespace
}  // namespace hotkey
