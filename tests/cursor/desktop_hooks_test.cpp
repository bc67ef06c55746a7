/*
 * Drives the watcher with the real desktop_hooks over a memory shell, so monitors, pointer
 * readings and pet messages pass through the code together. The fixture registers one ready pet
 * with an open channel, and the tests then judge what watch_once writes to that channel. Time is a
 * local variable fed in through the now hook, so intervals pass by adding to it. The pointer scope
 * given to hooks() decides whether a reading taken over no window counts as a position.
 */
#include "cursor/desktop_hooks.h"

#include <gtest/gtest.h>

#include "shell/memory_shell.h"
#include "state/broadcast.h"

namespace cursor {
namespace {

using namespace std::chrono_literals;

shell::Monitor monitor(shell::Rect bounds, shell::Rect work, double scale, bool primary) {
    return {.name = "m", .bounds = bounds, .work_area = work, .scale = scale, .primary = primary};
}

// A ready pet, the program's hooks over a memory shell, and a pointer
// reading the test sets.
struct DesktopHooks : ::testing::Test {
    shell::MemoryShell shell;
    shell::TempFolders folders;
    // Takes its data path from folders, which must therefore stay declared above it: members are
    // initialised in declaration order.
    state::AppState app{state::DataPaths::in(folders.folders().data)};
    std::optional<platform::PointerReading> reading;
    std::uint32_t channel = 0;
    const std::string label = state::pet_window_label("0a1b2c3d");

    void SetUp() override {
        ASSERT_TRUE(shell.create_window({.label = label}).ok());
        app.instances.lock()->emplace(label, state::PetWindow{.instance = {.id = "0a1b2c3d", .pet_key = "l_cat"},
                                                              .frame = {0, 0, 100, 100},
                                                              .ready = true});
        channel = shell.open_channel(label);
        // The channel is tied to the pet by its label, so the instance has to be in the table
        // before this call.
        ASSERT_TRUE(state::set_pet_channel(app, label, shell.channel_from_arg(label, shell::MemoryShell::channel_arg(channel))));
    }
    WatcherHooks hooks(PointerScope scope) {
        // The reading is fetched through this on each call, so a test can change it after the
        // hooks are made. Full screen is fixed at false, which keeps the pet from being hidden.
        return desktop_hooks(shell, app, {.read = [this] { return reading; }, .full_screen = [] { return false; }}, scope);
    }
    std::size_t displays_messages() {
        std::size_t n = 0;
        for (const auto& text : shell.channel_texts(channel)) n += text.starts_with(R"({"type":"displays")");
        return n;
    }
};

TEST_F(DesktopHooks, APluggedInMonitorReachesAReadyPetWithin2s) {
    shell.set_monitors({monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true)});
    WatcherHooks h = hooks(PointerScope::Everywhere);
    Clock::time_point now{};
    h.now = [&] { return now; };
    WatcherRun run(now);

    // 2.1 s after the run began, past the 2 s refresh interval. No pointer reading is set in this
    // test, and the refresh happens all the same.
    now += 2100ms;
    watch_once(shell, app, run, h);
    EXPECT_EQ(displays_messages(), 1u);
    EXPECT_EQ(app.displays.lock()->displays.size(), 1u);

    // A second monitor, and the panel moved on the first.
    shell.set_monitors({monitor({0, 0, 1920, 1080}, {0, 40, 1920, 1040}, 1, true),
                        monitor({1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1, false)});
    now += 1s;
    watch_once(shell, app, run, h);
    EXPECT_EQ(displays_messages(), 1u);  // not yet: the last refresh was 1 s ago
    // Now 2.1 s after the last refresh, so the new list is fetched and sent.
    now += 1100ms;
    watch_once(shell, app, run, h);
    EXPECT_EQ(displays_messages(), 2u);
    EXPECT_EQ(app.displays.lock()->displays.size(), 2u);
    EXPECT_EQ(app.displays.lock()->displays[0].wy, 40);
}

TEST_F(DesktopHooks, TheCursorIsInLayoutPixelsAndUnderXWaylandOnlyWhatTheServerSaw) {
    shell.set_monitors({monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 2, true)});
    // Stores the scale of 2 in app.displays before any cursor is read; the reading (300, 500) then
    // becomes (150, 250).
    hooks(PointerScope::Everywhere).refresh_displays();
    ASSERT_EQ(app.displays.lock()->scale, 2);

    WatcherHooks x11 = hooks(PointerScope::Everywhere);
    reading = platform::PointerReading{{300, 500}, false};
    EXPECT_EQ(x11.cursor_position(), (shell::Point{150, 250}));
    // The same place again over no window still counts, because with this scope a resting pointer
    // is not doubted.
    EXPECT_EQ(x11.cursor_position(), (shell::Point{150, 250}));

    WatcherHooks xwayland = hooks(PointerScope::X11WindowsOnly);
    reading = platform::PointerReading{{300, 500}, true};
    EXPECT_EQ(xwayland.cursor_position(), (shell::Point{150, 250}));
    reading->over_window = false;  // the pointer left for a Wayland window
    EXPECT_EQ(xwayland.cursor_position(), std::nullopt);
    reading.reset();
    EXPECT_EQ(xwayland.cursor_position(), std::nullopt);
}

TEST_F(DesktopHooks, UnderXWaylandAPointerOffOurWindowsSendsThePetNothing) {
    shell.set_monitors({monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1, true)});
    WatcherHooks h = hooks(PointerScope::X11WindowsOnly);
    Clock::time_point now{};
    h.now = [&] { return now; };
    WatcherRun run(now);

    // 50 to the right of the pet's frame, well inside its reach of 250, so the pet becomes near
    // and hears the cursor.
    reading = platform::PointerReading{{150, 50}, true};  // on an X11 window beside the pet
    watch_once(shell, app, run, h);
    EXPECT_EQ(shell.channel_texts(channel).back(), R"({"type":"cursor","x":150.0,"y":50.0})");
    const auto sent = shell.channel_texts(channel).size();

    // Gone to a Wayland window far away: XWayland still answers (150, 50).
    reading->over_window = false;
    for (int i = 0; i < 10; ++i) {
        now += 200ms;
        // 200 ms is the pause for an unknown cursor.
        EXPECT_EQ(watch_once(shell, app, run, h), 200ms);
    }
    std::size_t cursor_messages = 0;
    // The prefix has no closing quote after cursor, so it matches both cursor and cursorLeave
    // messages. Starting at sent leaves out the one sent before the pointer left.
    for (std::size_t i = sent; i < shell.channel_texts(channel).size(); ++i)
        cursor_messages += shell.channel_texts(channel)[i].starts_with(R"({"type":"cursor)");
    EXPECT_EQ(cursor_messages, 0u);
    EXPECT_TRUE(app.instances.lock()->begin()->second.near);  // nothing new is known
}

}  // namespace
}  // namespace cursor
