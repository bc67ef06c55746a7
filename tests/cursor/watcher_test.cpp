/*
 * Runs watch_once step by step against a memory shell with hand-made hooks, so the cursor, full
 * screen and clock are plain fields that the tests set. A step looks after the displays, full
 * screen and stalled pages on their own intervals, reads the cursor, tells the pet what changed
 * and returns the time to sleep. What lasts between steps is held in run and app, so the order of
 * steps and the time added between them decide the outcome. Tests without a ready pet call
 * wake_cursor_watcher first, since the step would otherwise wait in real time.
 */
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
    // Starts far outside the pet's reach of 250, so the first step sends it no cursor.
    shell::Point cursor{1000, 1000};
    bool readable = true;
    bool full = false;
    int refreshes = 0;
    int cards_hidden = 0;
    WatcherHooks hooks{.cursor_position = [this] { return readable ? std::optional(cursor) : std::nullopt; },
                       .full_screen = [this] { return full; },
                       .refresh_displays = [this] { ++refreshes; },
                       .hide_card = [this] {
                           ++cards_hidden;
                           // Clears the owner as well as counting, so later steps find no open
                           // card.
                           app.card_state.lock()->owner.reset();
                       },
                       .now = [this] { return now; }};
    // Begins at the same instant as now, so the 2 s intervals are counted from zero.
    WatcherRun run{Clock::time_point{}};
    std::uint32_t channel = 0;

    void SetUp() override {
        std::string label = state::pet_window_label("0a1b2c3d");
        ASSERT_TRUE(shell.create_window({.label = label}).ok());
        // The label is the key that ties window, instance and channel together. Ready is set by
        // hand here, as no page runs to report it.
        app.instances.lock()->emplace(label, state::PetWindow{.instance = {.id = "0a1b2c3d", .pet_key = "l_cat"},
                                                              .frame = {0, 0, 100, 100},
                                                              .ready = true});
        channel = shell.open_channel(label);
        ASSERT_TRUE(state::set_pet_channel(app, label, shell.channel_from_arg(label, shell::MemoryShell::channel_arg(channel))));
    }
    std::size_t count(const std::string& text) {
        std::size_t n = 0;
        // Compares the whole text, so a cursor message with other numbers is not counted.
        for (auto& t : shell.channel_texts(channel)) n += t == text;
        return n;
    }
};

TEST_F(Watcher, SendsCursorToANearPetAndLeaveOnce) {
    EXPECT_EQ(watch_once(shell, app, run, hooks), 50ms);
    // 200 from the pet's right edge, inside the reach of 250.
    cursor = {300, 50};
    now += 50ms;
    EXPECT_EQ(watch_once(shell, app, run, hooks), 50ms);
    now += 50ms;
    watch_once(shell, app, run, hooks);  // resting: nothing new
    EXPECT_EQ(count(R"({"type":"cursor","x":300.0,"y":50.0})"), 1u) << ::testing::PrintToString(shell.channel_texts(channel));
    // 800 from the edge. The first step after this sends the leave and the second adds nothing.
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
    // 3 s after the start, so the check is due; the earlier step at 1 s came too soon.
    now += 2s;
    watch_once(shell, app, run, hooks);
    EXPECT_TRUE(app.full_screen.load());
    EXPECT_EQ(count(R"({"type":"hidden","hidden":true})"), 1u);

    // The full field stays true. The setting alone brings the pet back at the next check, and the
    // pet is told of it.
    app.settings.lock()->hide_in_full_screen = false;
    now += 3s;
    watch_once(shell, app, run, hooks);
    EXPECT_FALSE(app.full_screen.load());
    EXPECT_EQ(count(R"({"type":"hidden","hidden":false})"), 1u);
}

TEST_F(Watcher, NoReadyPetWaitsForTheWake) {
    app.instances.lock()->begin()->second.ready = false;
    // Given before the step, the wake is kept and ends the wait at once.
    state::wake_cursor_watcher(app);
    auto start = std::chrono::steady_clock::now();
    // The waiting is done inside the step, so there is nothing left for the caller to sleep.
    EXPECT_EQ(watch_once(shell, app, run, hooks), 0ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(shell.channel_texts(channel).empty());
}

TEST_F(Watcher, RefreshesTheDisplaysWhileAPetIsReadyAtMostOnceEvery2s) {
    // Pairs of time to add and total refreshes expected. Exactly 2000 ms after the start is not
    // enough; 2001 ms is. The next refresh comes at 4002 ms, again just over 2 s later. The 5 s
    // jump gives one refresh, with no catching up for the intervals it passed.
    const std::vector<std::pair<milliseconds, int>> steps = {
        {0ms, 0}, {1000ms, 0}, {1000ms, 0}, {1ms, 1}, {1000ms, 1}, {1000ms, 1}, {1ms, 2}, {5000ms, 3}, {1ms, 3}};
    for (const auto& [advance, expected] : steps) {
        now += advance;
        watch_once(shell, app, run, hooks);
        EXPECT_EQ(refreshes, expected) << "after " << (now - Clock::time_point{}).count() << " ns";
    }
    // The cursor out of reach of the screen changes nothing: the refresh
    // comes before the cursor is read.
    readable = false;
    now += 2001ms;
    watch_once(shell, app, run, hooks);
    EXPECT_EQ(refreshes, 4);

    // No ready pet: the thread only waits.
    app.instances.lock()->begin()->second.ready = false;
    state::wake_cursor_watcher(app);
    now += 5s;
    watch_once(shell, app, run, hooks);
    EXPECT_EQ(refreshes, 4);
}

TEST_F(Watcher, APetPageStalledBeforeReadyIsLoadedAgainWhetherOrNotAnotherPetIsReady) {
    const std::string stalled = state::pet_window_label("0000beef");
    const std::string other = state::pet_window_label("0a1b2c3d");
    ASSERT_TRUE(shell.create_window({.label = stalled}).ok());
    // Ready is left unset, and page_since starts the page's age at zero.
    app.instances.lock()->emplace(stalled, state::PetWindow{.instance = {.id = "0000beef", .pet_key = "l_cat"},
                                                            .page_since = now});
    auto reloads = [&](const std::string& label) {
        int n = 0;
        for (const auto& op : shell.window_ops_for(label)) n += op.op == "reload_window";
        return n;
    };
    // A page 59 s old is still given time. At 62 s it is reloaded, while the ready pet is left
    // alone.
    now += 59s;
    watch_once(shell, app, run, hooks);
    EXPECT_EQ(reloads(stalled), 0);
    now += 3s;  // the watcher looks every 2 s
    watch_once(shell, app, run, hooks);
    EXPECT_EQ(reloads(stalled), 1);
    EXPECT_EQ(reloads(other), 0);

    // With no pet ready the thread waits for its wake-up, and still looks.
    {
        // The block releases the table before the step below, which has to read it.
        auto table = app.instances.lock();
        table->at(other).ready = false;
        table->at(other).page_since = now;
    }
    state::wake_cursor_watcher(app);
    // Both pages have now been waiting long enough, so the stalled one gets its second reload and
    // the other its first.
    now += 120s;
    watch_once(shell, app, run, hooks);
    EXPECT_EQ(reloads(stalled), 2);
    EXPECT_EQ(reloads(other), 1);
}

TEST_F(Watcher, AnUnreadableCursorSkipsTheStepAndLeavesTheHoverCardOpen) {
    const std::string label = state::pet_window_label("0a1b2c3d");
    {
        auto card = app.card_state.lock();
        card->owner = label;
        card->rect = {120, 0, 200, 150};
    }
    cursor = {50, 50};  // on the pet
    watch_once(shell, app, run, hooks);
    // Taken after the pet has heard the cursor, so the later comparison shows that neither a new
    // position nor a leave was sent.
    const auto sent = shell.channel_texts(channel).size();

    // The pointer went where it can't be read: nothing happens, however long.
    readable = false;
    // One second passes in all, well over the card's 400 ms, yet left_at stays empty: unknown time
    // does not count as time away.
    for (int i = 0; i < 5; ++i) {
        now += 200ms;
        EXPECT_EQ(watch_once(shell, app, run, hooks), 200ms);
    }
    EXPECT_EQ(cards_hidden, 0);
    EXPECT_FALSE(app.card_state.lock()->left_at.has_value());
    EXPECT_EQ(shell.channel_texts(channel).size(), sent);

    // Read again, far away: the card's 400 ms start from here.
    readable = true;
    // Outside both the pet and the card, whose rectangle ends at x = 320 and y = 150.
    cursor = {1500, 900};
    now += 10ms;
    watch_once(shell, app, run, hooks);
    // The step before this one noted the departure. At 399 ms the card stays open, and at exactly
    // 400 ms it is hidden.
    now += 399ms;
    watch_once(shell, app, run, hooks);
    EXPECT_EQ(cards_hidden, 0);
    now += 1ms;
    watch_once(shell, app, run, hooks);
    EXPECT_EQ(cards_hidden, 1);
}

}  // namespace
}  // namespace cursor
