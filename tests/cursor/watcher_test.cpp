#include "cursor/watcher.h"

#include <gtest/gtest.h>

#include "shell/memory_shell.h"
#include "state/broadcast.h"

namespace cursor {
namespace {

using namespace std::chrono_literals;

struct Watcher : ::testing::Test {
    shell::MemoryShell shell;
    shell::TempFolders folders;
    state::AppState app{state::DataPaths::in(folders.folders().data)};
    Clock::time_point now{};
    shell::Point cursor{1000, 1000};
    bool full = false;
    WatcherHooks hooks{.cursor_position = [this] { return std::optional(cursor); },
                       .full_screen = [this] { return full; },
                       .now = [this] { return now; }};
    WatcherRun run{Clock::time_point{}};
    std::uint32_t channel = 0;

    void SetUp() override {
        std::string label = state::pet_window_label("0a1b2c3d");
        ASSERT_TRUE(shell.create_window({.label = label}).ok());
        app.instances.lock()->emplace(label, state::PetWindow{.instance = {.id = "0a1b2c3d", .pet_key = "l_cat"},
                                                              .frame = {0, 0, 100, 100},
                                                              .ready = true});
        channel = shell.open_channel(label);
        ASSERT_TRUE(state::set_pet_channel(app, label, shell.channel_from_arg(label, shell::MemoryShell::channel_arg(channel))));
    }
    std::size_t count(const std::string& text) {
        std::size_t n = 0;
        for (auto& t : shell.channel_texts(channel)) n += t == text;
        return n;
    }
};

TEST_F(Watcher, SendsCursorToANearPetAndLeaveOnce) {
    EXPECT_EQ(watch_once(shell, app, run, hooks), 50ms);
    cursor = {300, 50};
    now += 50ms;
    EXPECT_EQ(watch_once(shell, app, run, hooks), 50ms);
    now += 50ms;
    watch_once(shell, app, run, hooks);  // resting: nothing new
    EXPECT_EQ(count(R"({"type":"cursor","x":300.0,"y":50.0})"), 1u) << ::testing::PrintToString(shell.channel_texts(channel));
    cursor = {900, 50};
    now += 50ms;
    watch_once(shell, app, run, hooks);
    now += 50ms;
    watch_once(shell, app, run, hooks);
    EXPECT_EQ(count(R"({"type":"cursorLeave"})"), 1u);
}

TEST_F(Watcher, FullScreenHidesThePetsUnlessTheSettingIsOff) {
    full = true;
    now += 1s;
    watch_once(shell, app, run, hooks);
    EXPECT_FALSE(app.full_screen.load());  // checked at most every 2 s
    now += 2s;
    watch_once(shell, app, run, hooks);
    EXPECT_TRUE(app.full_screen.load());
    EXPECT_EQ(count(R"({"type":"hidden","hidden":true})"), 1u);

    app.settings.lock()->hide_in_full_screen = false;
    now += 3s;
    watch_once(shell, app, run, hooks);
    EXPECT_FALSE(app.full_screen.load());
    EXPECT_EQ(count(R"({"type":"hidden","hidden":false})"), 1u);
}

TEST_F(Watcher, NoReadyPetWaitsForTheWake) {
    app.instances.lock()->begin()->second.ready = false;
    state::wake_cursor_watcher(app);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(watch_once(shell, app, run, hooks), 0ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(shell.channel_texts(channel).empty());
}

}  // namespace
}  // namespace cursor
