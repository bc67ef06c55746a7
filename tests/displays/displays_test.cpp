/*
 * Covers the way from monitors to pets and windows. Monitors become a layout in shared pixels,
 * refresh_displays stores it in app->displays and tells the pets if the list changed, and
 * current_displays refreshes through the same cache once it is stale. In the other direction,
 * layout positions become whole physical pixels when a window is moved. The tests set refreshed_at
 * by hand to control the cache's age, and read channel texts or recorded window operations to see
 * the result.
 */
#include "displays/displays.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "state/broadcast.h"
#include "windows/pet_fixture.h"

namespace displays {
namespace {

using namespace std::chrono_literals;
using windows::testing::monitor;
using windows::testing::PetFixture;

// Ten minutes back, so a stamp from a real refresh is sure to differ from it.
const Clock::time_point kT0 = Clock::now() - 10min;

TEST(DisplayLayout, MonitorsBecomeLayoutPixelsOverThePrimaryScale) {
    struct Case {
        const char* what;
        std::vector<shell::Monitor> monitors;
        std::vector<DisplayInfo> displays;
        double scale;
    };
    // The layout's scale is that of the primary, else of the monitor at (0, 0), else of the first,
    // else 1. An expected coordinate is the given one times the monitor's own scale, divided by
    // the layout's. In the first case the second monitor's 2880 × 1 / 1.5 gives 1920 and its width
    // 1920 becomes 1280. The last number of a display stays the monitor's own scale.
    const std::vector<Case> cases = {
        {"primary at 150 %, second at 100 %",
         // Logical rectangles: the primary is 2880 × 1620 physical, the
         // second 1920 × 1080 physical to its right.
         {monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.5, true),
          monitor({2880, 0, 1920, 1080}, {2880, 0, 1920, 1080}, 1.0)},
         {{0, 0, 1920, 1080, 0, 0, 1920, 1040, 1.5}, {1920, 0, 1280, 720, 1920, 0, 1280, 720, 1.0}},
         1.5},
        {"a monitor left of and above the primary keeps negative corners",
         {monitor({-1280, -200, 1280, 1024}, {-1280, -176, 1280, 1000}), monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true)},
         {{-1280, -200, 1280, 1024, -1280, -176, 1280, 1000, 1}, {0, 0, 1920, 1080, 0, 0, 1920, 1040, 1}},
         1},
        {"no primary: the monitor at (0, 0) gives the scale",
         {monitor({-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1080}, 1), monitor({0, 0, 1280, 720}, {0, 0, 1280, 720}, 2)},
         {{-960, 0, 960, 540, -960, 0, 960, 540, 1}, {0, 0, 1280, 720, 0, 0, 1280, 720, 2}},
         2},
        {"no primary and none at (0, 0): the first gives the scale",
         {monitor({100, 100, 800, 600}, {100, 100, 800, 600}, 2), monitor({900, 100, 800, 600}, {900, 100, 800, 600}, 1)},
         {{100, 100, 800, 600, 100, 100, 800, 600, 2}, {450, 50, 400, 300, 450, 50, 400, 300, 1}},
         2},
        {"no monitors", {}, {}, 1},
    };
    for (const auto& c : cases) {
        DisplayLayout layout = layout_from_monitors(c.monitors, kT0);
        EXPECT_EQ(layout.displays, c.displays) << c.what;
        EXPECT_EQ(layout.scale, c.scale) << c.what;
        EXPECT_EQ(layout.refreshed_at, kT0) << c.what;
    }
}

TEST(DisplayLayout, PhysicalCoordinatesRoundHalfAwayFromZeroAndStayInRange) {
    struct Case {
        double layout, scale, physical;
    };
    // The layout value is multiplied by the scale before rounding: 10.25 × 2 is 20.5, which gives
    // 21. Results are held to the signed 16-bit range, infinity included, and a value that is not
    // a number becomes 0.
    const Case cases[] = {
        {10.5, 1, 11},
        {-10.5, 1, -11},
        {10.4, 1, 10},
        {10.25, 2, 21},
        {1e12, 1, 32767},
        {-1e12, 1, -32768},
        {std::numeric_limits<double>::infinity(), 1, 32767},
        {std::nan(""), 1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(physical_coordinate(c.layout, c.scale), c.physical) << c.layout;
}

struct Displays : PetFixture {
    std::uint32_t channel = 0;

    // A pet window with a channel, to see `displays` messages.
    void add_listening_pet() {
        // No window is created for this pet. An entry in the table and a channel under the same
        // label are enough for it to be told.
        state::PetWindow w;
        w.instance.id = "00000001";
        app->instances.lock()->emplace("pet-00000001", w);
        channel = shell.open_channel("pet-00000001");
        ASSERT_TRUE(state::set_pet_channel(
            *app, "pet-00000001", shell.channel_from_arg("pet-00000001", shell::MemoryShell::channel_arg(channel))));
    }
    // Counts the whole channel without looking at the kind of message, so a test using it must not
    // cause other kinds.
    std::size_t messages() { return shell.channel_texts(channel).size(); }
};

TEST_F(Displays, ARefreshTellsThePetsOnlyWhenTheListChanged) {
    add_listening_pet();
    const auto a = monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true);
    const auto b = monitor({1920, 0, 1280, 1024}, {1920, 0, 1280, 1024});
    shell.set_monitors({a, b});
    // The cache starts without these monitors, so this first refresh counts as a change and sends
    // a message.
    DisplayList first = refresh_displays(shell, *app);
    ASSERT_EQ(first.displays.size(), 2u);
    ASSERT_EQ(messages(), 1u);
    // Compared as text, which also fixes the order of the keys and that whole numbers are written
    // with a decimal point.
    EXPECT_EQ(shell.channel_texts(channel)[0],
              R"({"type":"displays","displays":[{"x":0.0,"y":0.0,"w":1920.0,"h":1080.0,"wx":0.0,"wy":0.0,"ww":1920.0,"wh":1040.0,"scale":1.0},)"
              R"({"x":1920.0,"y":0.0,"w":1280.0,"h":1024.0,"wx":1920.0,"wy":0.0,"ww":1280.0,"wh":1024.0,"scale":1.0}]})");

    // The same numbers again: no message, but the cache is renewed.
    app->displays.lock()->refreshed_at = kT0;
    EXPECT_EQ(refresh_displays(shell, *app), first);
    EXPECT_EQ(messages(), 1u);
    EXPECT_GT(app->displays.lock()->refreshed_at, kT0);

    // The same monitors in another order are a change; so is one number.
    shell.set_monitors({b, a});
    refresh_displays(shell, *app);
    EXPECT_EQ(messages(), 2u);
    auto b2 = b;
    // Down from 1024, with the bounds untouched: a change in the work area alone is enough for a
    // message.
    b2.work_area.h = 1000;
    shell.set_monitors({b2, a});
    refresh_displays(shell, *app);
    EXPECT_EQ(messages(), 3u);
    shell.set_monitors({b2});
    refresh_displays(shell, *app);
    EXPECT_EQ(messages(), 4u);
}

TEST_F(Displays, CurrentDisplaysRefreshesOnlyAStaleCache) {
    const auto a = monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true);
    shell.set_monitors({a});
    refresh_displays(shell, *app);
    app->displays.lock()->refreshed_at = kT0;
    // The shell now has two monitors and the cache one, so the size of the returned list tells
    // which of them answered.
    shell.set_monitors({a, monitor({1920, 0, 800, 600}, {1920, 0, 800, 600})});

    EXPECT_EQ(current_displays(shell, *app, kT0 + 2900ms).displays.size(), 1u);
    EXPECT_EQ(app->displays.lock()->refreshed_at, kT0);
    // At exactly 3 s the cache already counts as stale; at 2.9 s it was served with its stamp
    // unchanged.
    EXPECT_EQ(current_displays(shell, *app, kT0 + 3000ms).displays.size(), 2u);
    EXPECT_NE(app->displays.lock()->refreshed_at, kT0);
}

TEST_F(Displays, MovingResizesFirstThenPlacesInWholePixels) {
    shell::WindowOptions o;
    o.label = "pet-1";
    ASSERT_TRUE(shell.create_window(o).ok());
    // Drops the record of creating the window, so the list below starts with the moves.
    shell.clear_records();
    ASSERT_TRUE(move_window(shell, *app, "pet-1", 10.5, -10.5, Size{100, 120}).ok());
    // Without a size there is no resize step, so the two calls give three operations. The x of
    // 1e12 is held at 32767.
    ASSERT_TRUE(move_window(shell, *app, "pet-1", 1e12, 3).ok());
    auto ops = shell.window_ops_for("pet-1");
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].op, "set_window_size");
    EXPECT_EQ(ops[0].detail, (json::Value{{"w", 100.0}, {"h", 120.0}}));
    EXPECT_EQ(ops[1].op, "set_window_position");
    EXPECT_EQ(ops[1].detail, (json::Value{{"x", 11.0}, {"y", -11.0}}));
    EXPECT_EQ(ops[2].detail, (json::Value{{"x", 32767.0}, {"y", 3.0}}));
}

}  // namespace
}  // namespace displays
