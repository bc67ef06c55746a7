/*
 * Checks how pet windows are sized, placed, opened, limited, closed and reloaded. The geometry
 * tests call plain functions with tables of cases and need no shell. The others use the fixture's
 * in-memory shell and app state: a pet is created, added or summoned, and then the entry in the
 * instances table is compared with the window, operations, channel texts and manager events the
 * shell recorded. Table and shell must agree on success and on failure alike. State behind a lock
 * is changed in a short scope before the call under test, and the page watch takes its time as an
 * argument, so a minute's wait costs none.
 */
#include "windows/pet.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "protocol/pet_message.h"
#include "state/broadcast.h"
#include "windows/pet_fixture.h"

namespace windows {
namespace {

using testing::PetFixture;

// Leaving out x and y gives a pet with no saved place, which sends placement down the path that
// works from the id. Scale and lane keep the defaults of state::Instance unless a test sets them.
state::Instance instance(std::string id, std::optional<double> x = std::nullopt, std::optional<double> y = std::nullopt) {
    state::Instance i;
    i.id = std::move(id);
    i.pet_key = "l_cat";
    i.x = x;
    i.y = y;
    return i;
}

// --- sizes, ids and places ----------------------------------------------------

TEST(PetGeometry, WindowSizeIsOneScaledCellWithTheScaleKeptInRange) {
    struct Case {
        double scale;
        PetSize size;
    };
    const Case cases[] = {
        {0.5, {96, 104}},
        {1.0, {192, 208}},
        {0.3, {58, 62}},    // 57.6 and 62.4
        {3.0, {288, 312}},  // limited to 1.5
        {0.1, {48, 52}},    // limited to 0.25
    };
    // The clamp comes before the size, so 3.0 becomes 1.5 and gives 192 * 1.5 = 288 by 208 * 1.5 =
    // 312. Each side is rounded to the nearest whole pixel.
    for (const auto& c : cases) EXPECT_EQ(pet_window_size(clamp_pet_scale(c.scale)), c.size) << c.scale;
    // NaN compares false with both limits, so a plain range check could let it through; it has to
    // fall back to the default scale.
    EXPECT_EQ(clamp_pet_scale(std::nan("")), kDefaultPetScale);
}

TEST(PetGeometry, InstanceIdsReadAsHexadecimalOrZero) {
    struct Case {
        std::string id;
        std::uint64_t n;
    };
    // One leading plus is accepted, a second is not. Sixteen f digits are the largest value that
    // fits; a seventeenth digit gives 0 instead of wrapping round. One bad character spoils the
    // whole id: 12g4 is 0, not 0x12.
    const Case cases[] = {
        {"0000002a", 42},
        {"FF", 255},
        {"+ff", 255},
        {"ffffffffffffffff", UINT64_MAX},
        {"10000000000000000", 0},  // does not fit
        {"", 0},
        {"+", 0},
        {"-1", 0},
        {"12g4", 0},
        {"++1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(instance_number(c.id), c.n) << c.id;
}

TEST(PetGeometry, PlacementFollowsTheSavedPlaceTheDisplaysAndTheId) {
    // The first four numbers are the display's bounds, the next four its work area. A saved place
    // is judged against the bounds, a computed one is laid out in the work area: main loses 40 at
    // the bottom, left loses 24 at the top.
    const state::DisplayInfo main{0, 0, 1920, 1080, 0, 0, 1920, 1040, 1};
    const state::DisplayInfo left{-1280, 0, 1280, 1024, -1280, 24, 1280, 1000, 1};
    const state::DisplayInfo narrow{0, 0, 1920, 1080, 100, 50, 60, 1000, 1};
    const PetSize size{96, 104};
    struct Case {
        const char* what;
        state::Instance inst;
        std::vector<state::DisplayInfo> displays;
        bool gravity;
        shell::Point at;
    };
    // A saved place is kept when the window's centre, 48 right and 52 down from its corner, lies
    // on some display. Otherwise x is the work area's left edge plus its free width times (id mod
    // 1000) / 1000: 0x1f4 is 500, so (1920 - 96) * 0.5 = 912. Without gravity y rests on the work
    // area's bottom, 1040 - 104 = 936; with it, y is a third of the height down. Computed places
    // are rounded, while a kept one may stay fractional, as 1871.5 does.
    const std::vector<Case> cases = {
        {"saved place on the second display", instance("000001f4", -600, 300), {main, left}, false, {-600, 300}},
        {"saved place off every display", instance("000001f4", 5000, 300), {main, left}, false, {912, 936}},
        {"centre exactly on the right edge is off", instance("00000000", 1920 - 48, 10), {main}, false, {0, 936}},
        {"centre exactly on the bottom edge is off", instance("00000000", 10, 1080 - 52), {main}, false, {0, 936}},
        {"centre just inside the right edge is on", instance("00000000", 1920 - 48.5, 10), {main}, false,
         {1920 - 48.5, 10}},
        {"only x saved counts as unsaved", instance("00000000", 10, std::nullopt), {main}, false, {0, 936}},
        {"no display", instance("000001f4", 5000, 300), {}, false, {200, 200}},
        {"no display, nothing saved", instance("000001f4"), {}, true, {200, 200}},
        {"id 500 is half way along", instance("000001f4"), {main}, false, {912, 936}},
        {"id read mod 1000", instance("000005dc"), {main}, false, {912, 936}},  // 1500
        {"not hexadecimal stands at the left edge", instance("pet-one!"), {left, main}, false, {-1280, 920}},
        {"first display in the list, not the primary", instance("000001f4"), {left, main}, false, {-688, 920}},
        {"narrow work area: free width 1", instance("000003e7"), {narrow}, false, {101, 946}},  // 999
        {"narrow work area, id 0", instance("00000000"), {narrow}, false, {100, 946}},
        {"gravity starts a third down", instance("00000000"), {main}, true, {0, 347}},  // 346.67
        {"gravity on a work area with an offset", instance("00000000"), {left}, true, {-1280, 357}},
    };
    for (const auto& c : cases) {
        shell::Point p = choose_pet_position(c.inst, size, c.displays, c.gravity);
        EXPECT_EQ(p.x, c.at.x) << c.what;
        EXPECT_EQ(p.y, c.at.y) << c.what;
    }
}

// Only the page address depends on the debug flag; the size and place are the same in both calls.
TEST(PetGeometry, DebugPagesAskForTheDebugAddress) {
    EXPECT_EQ(pet_window_options("pet-1", {96, 104}, {0, 0}, false).page, "pet.html");
    EXPECT_EQ(pet_window_options("pet-1", {96, 104}, {0, 0}, true).page, "pet.html?debug=1");
}

TEST(PetGeometry, NewIdsAreEightLowerCaseHexDigits) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string id = new_instance_id();
        ASSERT_EQ(id.size(), 8u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        seen.insert(id);
    }
    // At least 46 of the 50 must differ. A few repeats are tolerated because an id is not promised
    // to be unique here; add_pet_instance draws again when one is taken.
    EXPECT_GT(seen.size(), 45u);
}

// --- creating windows ----------------------------------------------------------

struct PetWindows : PetFixture {};

TEST_F(PetWindows, ANewWindowIsRegisteredHiddenClickThroughAndPlaced) {
    // A larger desktop text size leaves the pet at the size its scale gives.
    shell.set_text_scale(1.5);
    state::Instance i = instance("000001f4");
    // Out of range on purpose, as is the Top lane below: the entry must hold the corrected values,
    // 1.5 and Bottom, not the ones passed in.
    i.scale = 9;
    i.lane = settings::Lane::Top;
    ASSERT_TRUE(create_pet_window(shell, i).ok());

    auto e = entry("pet-000001f4");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->instance.scale, 1.5);
    EXPECT_EQ(e->instance.lane, settings::Lane::Bottom);
    // The size is 192 and 208 times the limited scale of 1.5. Id 500 puts x at (1920 - 288) / 2 =
    // 816, and gravity puts y at 1040 / 3, rounded to 347.
    EXPECT_EQ(e->frame, (shell::Rect{816, 347, 288, 312}));  // gravity is on by default
    EXPECT_FALSE(e->ready);
    EXPECT_FALSE(e->near);
    // The channel stays empty until the window's page hands one over, so a new entry has nobody to
    // send messages to yet.
    EXPECT_EQ(e->channel, nullptr);

    auto w = shell.window("pet-000001f4");
    ASSERT_TRUE(w);
    const shell::WindowOptions& o = w->options;
    EXPECT_EQ(o.page, "pet.html");
    EXPECT_EQ(o.title, "Purrlocke Pet");
    EXPECT_EQ(o.width, 288);
    EXPECT_EQ(o.height, 312);
    EXPECT_FALSE(o.visible);
    EXPECT_FALSE(o.decorated);
    EXPECT_FALSE(o.shadow);
    EXPECT_TRUE(o.transparent);
    EXPECT_TRUE(o.always_on_top);
    EXPECT_TRUE(o.skip_taskbar);
    EXPECT_FALSE(o.resizable);
    EXPECT_FALSE(o.focusable);
    EXPECT_TRUE(o.all_workspaces);
    EXPECT_FALSE(o.file_drops);
    EXPECT_TRUE(o.override_redirect);
    EXPECT_FALSE(o.follows_text_size);
    EXPECT_FALSE(w->visible);
    EXPECT_TRUE(w->click_through);
    EXPECT_EQ(w->frame, (shell::Rect{816, 347, 288, 312}));
    EXPECT_TRUE(app->cursor_wake.pending());

    // Created, then made click-through, then moved exactly.
    std::vector<std::string> ops;
    for (auto& op : shell.window_ops_for("pet-000001f4")) ops.push_back(op.op);
    // The list is exact, so it also shows that nothing here shows the window: it stays hidden
    // while its page is not ready.
    EXPECT_EQ(ops, (std::vector<std::string>{"create_window", "set_click_through", "set_window_position"}));
}

TEST_F(PetWindows, AFailedBuildLeavesNoEntry) {
    // Made straight through the shell, so the instances table has no entry for the label. The
    // creation below therefore gets past the table's own check and fails in the shell, whose
    // sentence differs from the table's.
    shell::WindowOptions stray;
    stray.label = "pet-0000abcd";
    ASSERT_TRUE(shell.create_window(stray).ok());  // a window the table does not know
    auto made = create_pet_window(shell, instance("0000abcd"));
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().message, "A window labelled pet-0000abcd already exists.");
    EXPECT_EQ(table_size(), 0u);
}

TEST_F(PetWindows, ADuplicateIdNeverReplacesTheLiveWindow) {
    ASSERT_TRUE(create_pet_window(shell, instance("0000abcd")).ok());
    // open_channel plays the page's end, channel_arg writes it in the form a page passes as an
    // argument, and channel_from_arg turns that into the sending end the table keeps.
    auto channel = shell.channel_from_arg("pet-0000abcd", shell::MemoryShell::channel_arg(shell.open_channel("pet-0000abcd")));
    ASSERT_TRUE(state::set_pet_channel(*app, "pet-0000abcd", channel));

    // The same id again, as an edited instances.json would give it.
    state::Instance again = instance("0000abcd", 40, 40);
    // A different pet and place make a replacement visible: had the second call overwritten the
    // entry, the key would read l_dog and the channel would be gone.
    again.pet_key = "l_dog";
    auto made = create_pet_window(shell, again);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().message, "A pet window labelled pet-0000abcd is already open.");
    auto e = entry("pet-0000abcd");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->instance.pet_key, "l_cat");
    EXPECT_EQ(e->channel, channel);
    EXPECT_EQ(shell.created_windows().size(), 1u);
}

// Taken too: the ids of saved pets not out yet, still to be restored or
// held back because their folder did not load.
TEST_F(PetWindows, AddingDrawsAnotherIdWhenTheFirstIsTaken) {
    ASSERT_TRUE(create_pet_window(shell, instance("0000abcd")).ok());
    app->restoring.set({instance("0000aaaa")});
    app->held_back.set({instance("0000bbbb")});
    std::vector<std::string> ids = {"0000abcd", "0000aaaa", "0000bbbb", "00001234"};
    std::size_t next = 0;
    // The first three ids are taken, by an open window, a pet being restored and one held back, so
    // the fourth draw must win. at() throws on a fifth draw, so drawing too often fails the test
    // instead of reading past the list.
    auto added = add_pet_instance(shell, "l_dog", [&] { return ids.at(next++); });
    ASSERT_TRUE(added.ok()) << added.error().message;
    EXPECT_EQ(*added, "00001234");
    EXPECT_EQ(entry("pet-0000abcd")->instance.pet_key, "l_cat");
    EXPECT_EQ(entry("pet-00001234")->instance.pet_key, "l_dog");
}

TEST_F(PetWindows, AddingTakesTheScaleSettingAndAlwaysTheBottomLane) {
    {
        // The inner scope lets go of the settings lock before add_pet_instance needs the same
        // settings.
        auto s = app->settings.lock();
        s->pet_scales["l_dog"] = 0.75;
        s->pet_lanes["l_dog"] = settings::Lane::Top;
    }
    auto dog = add_pet_instance(shell, "l_dog");
    auto cat = add_pet_instance(shell, "l_cat");
    ASSERT_TRUE(dog.ok() && cat.ok());
    auto d = entry("pet-" + *dog);
    EXPECT_EQ(d->instance.scale, 0.75);
    EXPECT_EQ(d->instance.lane, settings::Lane::Bottom);
    // 192 * 0.75.
    EXPECT_EQ(d->frame.w, 144);
    EXPECT_EQ(entry("pet-" + *cat)->instance.scale, kDefaultPetScale);
    // The window has a frame, but the place chosen for it is not recorded as a saved one.
    EXPECT_FALSE(d->instance.x.has_value());
}

TEST_F(PetWindows, AddingAPetMissingFromTheLibraryChangesNothing) {
    auto added = add_pet_instance(shell, "l_ghost");
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().message, "pet not found: l_ghost");
    EXPECT_EQ(table_size(), 0u);
    EXPECT_TRUE(shell.created_windows().empty());
}

TEST_F(PetWindows, TwoRacingCreatorsStopAtOneHundredWindows) {
    std::atomic<int> refused{0};
    std::atomic<int> wrong_sentence{0};
    auto creator = [&] {
        // Together the threads try 140 times, so exactly 100 succeed and 40 are refused. That
        // holds only if counting the windows and claiming a place happen as one step; otherwise
        // both threads could see 99 and end at 101.
        for (int i = 0; i < 70; ++i) {
            auto added = add_pet_instance(shell, "l_cat");
            if (!added.ok()) {
                ++refused;
                if (added.error().message != "You have 100 pets out already. Dismiss some to make room.")
                    ++wrong_sentence;
            }
        }
    };
    std::thread a(creator), b(creator);
    a.join();
    b.join();
    EXPECT_EQ(table_size(), 100u);
    EXPECT_EQ(refused.load(), 40);
    EXPECT_EQ(wrong_sentence.load(), 0);
    EXPECT_EQ(shell.created_windows().size(), 100u);
}

TEST_F(PetWindows, TheTwentyFirstPetWarnsOnceARun) {
    // The manager has to be open before the pets are added, as its window receives the warning the
    // test reads.
    open_manager();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(add_pet_instance(shell, "l_cat").ok());
    EXPECT_TRUE(manager_events("warning").empty());
    ASSERT_TRUE(add_pet_instance(shell, "l_cat").ok());
    ASSERT_TRUE(add_pet_instance(shell, "l_cat").ok());
    auto warnings = manager_events("warning");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].payload,
              "That's 21 pets out. Each one uses about 60 MB of memory, so this many can slow your computer down.");
    EXPECT_TRUE(app->many_pets_warned.load());
}

// --- summoning and closing ---------------------------------------------------------

TEST_F(PetWindows, SummoningWhileHiddenShowsThePetsAgainUnlessFullScreenKeepsThem) {
    for (bool full_screen : {false, true}) {
        SCOPED_TRACE(full_screen);
        // Records are cleared so the counts below cover one round. Pets from the first round stay
        // out, which is why each round uses its own id.
        shell.clear_records();
        open_manager();
        ASSERT_TRUE(create_pet_window(shell, instance(full_screen ? "00000002" : "00000001")).ok());
        const std::string first = full_screen ? "pet-00000002" : "pet-00000001";
        auto channel = shell.open_channel(first);
        state::set_pet_channel(*app, first, shell.channel_from_arg(first, shell::MemoryShell::channel_arg(channel)));
        app->hidden = true;
        app->full_screen = full_screen;

        auto out = bring_pet_out(shell, "l_dog");
        ASSERT_TRUE(out.ok());
        EXPECT_FALSE(app->hidden.load());
        EXPECT_EQ(shell.window(first)->visible, !full_screen);
        auto texts = shell.channel_texts(channel);
        ASSERT_EQ(texts.size(), 1u);
        // In both rounds the user's hidden flag is cleared, yet a full-screen program still keeps
        // the pets out of sight, so the page is told the combined result and not the flag.
        EXPECT_EQ(texts[0], full_screen ? R"({"type":"hidden","hidden":true})" : R"({"type":"hidden","hidden":false})");
        EXPECT_EQ(manager_events("run-state-changed").size(), 1u);
        ASSERT_EQ(manager_events("instances-changed").size(), 1u);
        // Closed so that the next round can open it afresh under the same label.
        shell.close_window("manager");
    }
}

TEST_F(PetWindows, SummoningWhileShownLeavesTheRunStateAlone) {
    open_manager();
    ASSERT_TRUE(bring_pet_out(shell, "l_cat").ok());
    EXPECT_TRUE(manager_events("run-state-changed").empty());
    auto changed = manager_events("instances-changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].payload.size(), 1u);
    EXPECT_FALSE(bring_pet_out(shell, "l_ghost").ok());
    // Still one event: the failed summon of l_ghost announces no change.
    EXPECT_EQ(manager_events("instances-changed").size(), 1u);
}

TEST_F(PetWindows, ClosingRemovesTheEntryAndDestroysTheWindow) {
    ASSERT_TRUE(create_pet_window(shell, instance("0000000a")).ok());
    close_pet_window(shell, "0000000a");
    EXPECT_FALSE(entry("pet-0000000a"));
    EXPECT_FALSE(shell.has_window("pet-0000000a"));
    // An id without a window or entry: nothing happens.
    shell.clear_records();
    close_pet_window(shell, "0000000b");
    EXPECT_TRUE(shell.window_ops().empty());
}

TEST_F(PetWindows, ClosingTheCardsPetHidesTheCardUnlessItShowsADelivery) {
    shell::WindowOptions card;
    card.label = "card";
    ASSERT_TRUE(shell.create_window(card).ok());
    for (bool delivery : {false, true}) {
        SCOPED_TRACE(delivery);
        ASSERT_TRUE(create_pet_window(shell, instance("0000000a")).ok());
        // The first round ends with the card hidden, so it is shown again before each close.
        shell.show_window("card");
        {
            auto c = app->card_state.lock();
            c->owner = "pet-0000000a";
            // Having a delivery at all is what keeps the card; the key's contents play no part.
            if (delivery) c->delivery = state::DeliveryKey{};
        }
        close_pet_window(shell, "0000000a");
        EXPECT_EQ(app->card_state.lock()->owner.has_value(), delivery);
        EXPECT_EQ(shell.window("card")->visible, delivery);
        app->card_state.lock()->owner.reset();
    }
}

// --- pages that stall before they are ready ---------------------------------

TEST(PetPageWatch, TheWaitDoublesWithEachLoadInARowUpToEightMinutes) {
    using std::chrono::seconds;
    // The wait is 60 s doubled for each load after the first: four loads give 60 * 8 = 480. Forty
    // loads would double it 39 times, far beyond 32 bits, so the limit must hold there too. Zero
    // loads count like one.
    const std::pair<unsigned, seconds> cases[] = {{0, seconds(60)},  {1, seconds(60)},  {2, seconds(120)},
                                                  {3, seconds(240)}, {4, seconds(480)}, {40, seconds(480)}};
    for (const auto& [loads, wait] : cases) EXPECT_EQ(pet_page_ready_wait(loads), wait) << loads;
}

TEST_F(PetWindows, APageNotReadyInTimeIsLoadedAgainWithItsPlaceKeptAndALongerWaitEachTime) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(create_pet_window(shell, instance("0000000a", 300, 900)).ok());
    ASSERT_TRUE(create_pet_window(shell, instance("0000000b", 600, 900)).ok());
    const auto t0 = std::chrono::steady_clock::now();
    {
        auto table = app->instances.lock();
        // Both pages get the same start, so only the ready flag set below can make the watch treat
        // them differently.
        for (auto& [label, window] : *table) window.page_since = t0;
        table->at("pet-0000000b").ready = true;
        table->at("pet-0000000a").channel = shell.channel_from_arg("pet-0000000a", shell::MemoryShell::channel_arg(shell.open_channel("pet-0000000a")));
    }
    auto reloads = [&](const std::string& label) {
        int n = 0;
        // Counts since the start of the test, so the expected numbers add up: 1 after the first
        // reload, 2 after the second.
        for (const auto& op : shell.window_ops_for(label)) n += op.op == "reload_window";
        return n;
    };

    EXPECT_TRUE(reload_stalled_pet_pages(shell, *app, t0 + 59s).empty());
    // The limit is inclusive: nothing at 59 s, a reload at exactly 60 s.
    EXPECT_EQ(reload_stalled_pet_pages(shell, *app, t0 + 60s), std::vector<std::string>{"pet-0000000a"});
    EXPECT_EQ(reloads("pet-0000000a"), 1);
    EXPECT_EQ(reloads("pet-0000000b"), 0);  // ready: left alone however long
    auto a = entry("pet-0000000a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->channel, nullptr);  // the new page hands over its own
    EXPECT_EQ(a->frame.x, 300);
    // The first load counted as 1, so this second one makes the next wait 120 s.
    EXPECT_EQ(a->page_loads, 2u);
    EXPECT_TRUE(shell.has_window("pet-0000000a"));

    // The next wait is twice as long, from the new load.
    EXPECT_TRUE(reload_stalled_pet_pages(shell, *app, t0 + 60s + 119s).empty());
    // The reload restarted the clock at the time passed in, t0 + 60 s, so the next one is due at
    // t0 + 180 s.
    EXPECT_EQ(reload_stalled_pet_pages(shell, *app, t0 + 60s + 120s).size(), 1u);
    EXPECT_EQ(reloads("pet-0000000a"), 2);

    // Ready at last: never loaded again.
    app->instances.lock()->at("pet-0000000a").ready = true;
    EXPECT_TRUE(reload_stalled_pet_pages(shell, *app, t0 + 1h).empty());
    EXPECT_EQ(reloads("pet-0000000a"), 2);

    // A page that starts again after its web process ended gets the first wait again.
    ASSERT_TRUE(pet_page_restarted(shell, "pet-0000000a"));
    a = entry("pet-0000000a");
    EXPECT_EQ(a->page_loads, 1u);
    EXPECT_FALSE(a->ready);
    // pet_page_restarted takes no time argument, so only a lower bound can be checked.
    EXPECT_GE(a->page_since, t0);
}

}  // namespace
}  // namespace windows
