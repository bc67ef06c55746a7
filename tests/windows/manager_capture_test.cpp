/*
 * Checks how the manager window and the capture bar are built, sized, placed and shown, using a
 * shell that keeps windows in memory and records what is done to them. The functions under test
 * are given just the shell, so the fixture registers the application state with it first. The
 * tests set displays, pointer and text size on the shell, call a function, then read back the
 * window's options, frame, operations or events. open_manager_window builds on a thread of its own
 * and needs waiting for; the build functions are done when they return.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "shell/memory_shell.h"
#include "state/app_state.h"
#include "support/eventually.h"
#include "windows/capture.h"
#include "windows/manager.h"

namespace {

using shell::Point;
using state::DisplayInfo;

struct WindowsTest : ::testing::Test {
    std::unique_ptr<shell::MemoryShell> shell = shell::MemoryShell::with_temp_folders();
    std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::DataPaths::in("/nowhere"));
    WindowsTest() { shell->manage<state::AppState>(app); }

    // The window, and its builder thread finished before the next open.
    void wait_for(const std::string& label) {
        ASSERT_TRUE(testing_support::eventually(
            [&] { return shell->has_window(label) && !windows::manager_build_running(); }));
    }
};

// The second call comes while the first build may still be running and must not start another; the
// third finds the window already there. One created window in the end covers both cases.
TEST_F(WindowsTest, TheManagerIsBuiltHiddenOnceWhateverTheCalls) {
    windows::open_manager_window(*shell);
    windows::open_manager_window(*shell);
    wait_for("manager");
    windows::open_manager_window(*shell);
    ASSERT_EQ(shell->created_windows().size(), 1u);
    const shell::WindowOptions o = shell->created_windows()[0];
    EXPECT_EQ(o.page, "index.html");
    EXPECT_EQ(o.title, "Purrlocke");
    EXPECT_EQ(o.width, 940);
    EXPECT_EQ(o.height, 620);
    EXPECT_EQ(o.min_width, 820);
    EXPECT_EQ(o.min_height, 520);
    EXPECT_FALSE(o.visible);
    EXPECT_TRUE(o.decorated);
    EXPECT_FALSE(o.skip_taskbar);
}

// A larger desktop text size makes a larger manager, as the toolkit's own
// windows grow with their text, as far as the work area under the pointer
// has room. A desktop that has said no text size is taken at 100 %.
TEST_F(WindowsTest, TheManagerGrowsWithTheTextSizeWithinTheWorkAreaUnderThePointer) {
    struct Case {
        const char* name;
        std::optional<double> text_scale;
        Point cursor;
        // The base size is 940 × 620 with a minimum of 820 × 520, each multiplied by the text size
        // and then cut to the work area. At 125 % the width is 940 × 1.25 = 1175. At 200 % the
        // size would be 1880 × 1240, so the large display cuts the height to 1040 and the small
        // one cuts both, to 1280 × 1000. The minimum is cut in the same way, so it never exceeds
        // the size.
        double width, height, min_width, min_height;
    } cases[] = {
        {"no size said", std::nullopt, {100, 100}, 940, 620, 820, 520},
        {"100 %", 1, {100, 100}, 940, 620, 820, 520},
        {"125 %", 1.25, {100, 100}, 1175, 775, 1025, 650},
        {"150 %", 1.5, {100, 100}, 1410, 930, 1230, 780},
        {"200 % on the large display", 2, {100, 100}, 1880, 1040, 1640, 1040},
        {"200 % on the small display", 2, {2000, 100}, 1280, 1000, 1280, 1000},
    };
    shell->set_monitors({{"large", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true},
                         {"small", {1920, 0, 1280, 1024}, {1920, 24, 1280, 1000}, 1, false}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A text size stays set on the shell for the cases that follow, so the case without one
        // has to come first.
        if (c.text_scale) shell->set_text_scale(*c.text_scale);
        shell->set_cursor(c.cursor);
        windows::build_manager_window(*shell);
        ASSERT_TRUE(shell->has_window("manager"));
        const shell::WindowOptions o = shell->window("manager")->options;
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, c.height);
        EXPECT_EQ(o.min_width, c.min_width);
        EXPECT_EQ(o.min_height, c.min_height);
        EXPECT_TRUE(o.follows_text_size);
        shell->close_window("manager");
        // The closing must have run through before the next case, which needs a newly built window
        // to show its own size.
        shell->drain_main();
        ASSERT_FALSE(shell->has_window("manager"));
    }
}

TEST_F(WindowsTest, AnOpenManagerIsRestoredShownAndFocused) {
    ASSERT_TRUE(shell->create_window(windows::manager_window_options()).ok());
    // Drops what creating the window recorded, so that the list below holds just the operations of
    // the open call.
    shell->clear_records();
    windows::open_manager_window(*shell);
    std::vector<std::string> ops;
    for (const auto& op : shell->window_ops_for("manager")) ops.push_back(op.op);
    // The order is part of the check, and there is no second window: the open one is reused.
    EXPECT_EQ(ops, (std::vector<std::string>{"unminimize_window", "show_window", "focus_window"}));
    EXPECT_EQ(shell->created_windows().size(), 1u);
}

// Centred applies across the work area only; the top edge lies a quarter of the way down. For the
// first display that is (1920 - 560) / 2 = 680 and 1040 / 4 = 260. The second adds its work area's
// origin, 1920 and 24, to 360 and 250.
TEST(CapturePosition, CentredOnTheDisplayUnderTheCursor) {
    const std::vector<DisplayInfo> two = {
        {0, 0, 1920, 1080, 0, 0, 1920, 1040, 1},
        {1920, 0, 1280, 1024, 1920, 24, 1280, 1000, 1},
    };
    const std::vector<DisplayInfo> narrow = {{0, 0, 400, 300, 0, 0, 400, 300, 1}};
    struct Case {
        const char* name;
        std::vector<DisplayInfo> displays;
        std::optional<Point> cursor;
        Point at;
    } cases[] = {
        {"first display", two, Point{100, 100}, {680, 260}},
        {"second display", two, Point{2000, 500}, {1920 + 360, 24 + 250}},
        {"right edge belongs to the next", two, Point{1920, 10}, {1920 + 360, 24 + 250}},
        {"off every display", two, Point{-5, -5}, {680, 260}},
        {"no cursor", two, std::nullopt, {680, 260}},
        {"narrow work area", narrow, Point{1, 1}, {-80, 75}},
        {"no display", {}, Point{1, 1}, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(windows::capture_position(c.displays, c.cursor), c.at) << c.name;
}

TEST_F(WindowsTest, TheCaptureBarIsBuiltHiddenAndAnEarlyShowWaitsForIt) {
    shell->set_monitors({{"screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true}});
    shell->set_cursor(Point{50, 50});
    windows::show_capture_window(*shell);  // before it exists: remembered
    EXPECT_FALSE(shell->has_window("capture"));

    windows::build_capture_window(*shell);
    auto bar = shell->window("capture");
    ASSERT_TRUE(bar);
    const shell::WindowOptions& o = bar->options;
    EXPECT_EQ(o.page, "capture.html");
    EXPECT_EQ(o.title, "Purrlocke Capture");
    // The options tell how the window was created, hidden, while bar->visible further down tells
    // its present state, which the remembered request has changed.
    EXPECT_FALSE(o.visible);
    EXPECT_FALSE(o.decorated);
    EXPECT_FALSE(o.resizable);
    EXPECT_TRUE(o.always_on_top);
    EXPECT_TRUE(o.skip_taskbar);
    EXPECT_TRUE(o.all_workspaces);
    EXPECT_FALSE(o.file_drops);
    EXPECT_TRUE(app->capture_ready);

    EXPECT_TRUE(bar->visible);  // the early request was carried out
    EXPECT_EQ(bar->frame, (shell::Rect{680, 260, 560, 80}));
    EXPECT_EQ(shell->focused_window(), "capture");
    // The request made before the window existed leads to one event, sent once there is a window
    // to receive it.
    ASSERT_EQ(shell->events_for("capture").size(), 1u);
    EXPECT_EQ(shell->events_for("capture")[0].event, "capture-show");
}

// The bar's 560 × 80 grows by the text size: 700 × 100 at 125 % and 1120 × 160 at 200 %. Its left
// edge is worked out anew from the new width, (1920 - 700) / 2 = 610 and then (1920 - 1120) / 2 =
// 400, while the top stays at 260 because it doesn't depend on the bar's height.
TEST_F(WindowsTest, TheCaptureBarGrowsWithTheTextSizeAndStaysCentred) {
    shell->set_monitors({{"screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true}});
    shell->set_cursor(Point{50, 50});
    shell->set_text_scale(1.25);
    windows::build_capture_window(*shell);
    auto bar = shell->window("capture");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->options.width, 700);
    EXPECT_EQ(bar->options.height, 100);
    windows::show_capture_window(*shell);
    EXPECT_EQ(shell->window("capture")->frame, (shell::Rect{610, 260, 700, 100}));
    // The text size changed while the bar was away: the next show follows it.
    windows::hide_capture_window(*shell);
    shell->set_text_scale(2);
    windows::show_capture_window(*shell);
    EXPECT_EQ(shell->window("capture")->frame, (shell::Rect{400, 260, 1120, 160}));
}

TEST_F(WindowsTest, ToggleShowsThenHidesAndEveryShowAnnouncesItself) {
    windows::build_capture_window(*shell);
    windows::toggle_capture_window(*shell);
    EXPECT_EQ(shell->window_visible_sync("capture"), true);
    // Showing a bar that is already visible still sends its event, which makes two with the one
    // from the toggle.
    windows::show_capture_window(*shell);
    EXPECT_EQ(shell->events_for("capture").size(), 2u);
    windows::toggle_capture_window(*shell);
    EXPECT_EQ(shell->window_visible_sync("capture"), false);
    // Hiding a hidden bar leaves it hidden; unlike toggle, it doesn't turn the state round.
    windows::hide_capture_window(*shell);
    EXPECT_EQ(shell->window_visible_sync("capture"), false);
}

}  // namespace
