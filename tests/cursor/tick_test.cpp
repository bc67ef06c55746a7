/*
 * Checks the pure step of the cursor watcher: tick takes the pets, a cursor, some flags and a
 * time, and returns what to send to the pets and how long to sleep. Between steps the cursor and
 * the time of its last movement live in Memory, while the near flag comes back in the result and
 * must be handed in again by the caller. Times are made up from t0, except in the last test, which
 * runs a real thread against state::Wake.
 */
#include "cursor/tick.h"

#include <thread>

#include <gtest/gtest.h>

#include "state/guarded.h"

namespace cursor {
namespace {

using namespace std::chrono_literals;

const Clock::time_point t0{};
const shell::Rect kPet{0, 0, 100, 100};

struct ReachCase {
    const char* name;
    shell::Rect frame;
    shell::Point cursor;
    bool near;
};

TEST(CursorTick, ReachIsTwoAndAHalfTimesTheLargerSide) {
    // Distance is measured from the frame's nearest edge, and the limit itself is still near. For
    // the 100 wide pet the reach is 250, so x = 350 is 250 past the right edge and counts, while
    // 350.5 does not. On the diagonal, 176 both ways gives 248.9. The 200 by 40 frame reaches 500,
    // also downwards.
    const ReachCase cases[] = {
        {"exactly at reach", kPet, {350, 50}, true},
        {"just out of reach", kPet, {350.5, 50}, false},
        {"inside the frame", kPet, {50, 50}, true},
        {"diagonal inside reach", kPet, {100 + 176, 100 + 176}, true},  // d = 248.9
        {"diagonal outside reach", kPet, {100 + 177, 100 + 177}, false},  // d = 250.3
        {"left of the frame", kPet, {-250, 10}, true},
        {"wide frame uses its width", {0, 0, 200, 40}, {0, 40 + 500}, true},
        {"wide frame, just out", {0, 0, 200, 40}, {0, 40 + 500.01}, false},
    };
    for (const auto& c : cases) {
        Memory memory(t0);
        // The pet starts as not near, so a cursor out of reach is no departure and sends Nothing
        // instead of CursorLeave.
        auto r = tick(memory, {{"pet-1", c.frame, false}}, c.cursor, {}, t0);
        ASSERT_EQ(r.pets.size(), 1u);
        EXPECT_EQ(r.pets[0].near, c.near) << c.name;
        EXPECT_EQ(r.pets[0].send, c.near ? Send::Cursor : Send::Nothing) << c.name;
    }
}

// One tick of a sequence: where the cursor is, what the pet hears.
struct Step {
    const char* name;
    std::optional<shell::Point> cursor;
    bool hidden;
    Send send;
};

TEST(CursorTick, CursorOnArrivalAndMoveAndLeaveOnce) {
    // Hiding counts as leaving: the cursor stays at (50, 50), yet the pet hears one CursorLeave.
    // When shown again it hears Cursor although the pointer did not move, because becoming near is
    // enough.
    const Step steps[] = {
        {"far away", shell::Point{1000, 1000}, false, Send::Nothing},
        {"arrives within reach", shell::Point{300, 50}, false, Send::Cursor},
        {"rests", shell::Point{300, 50}, false, Send::Nothing},
        {"moves within reach", shell::Point{299, 50}, false, Send::Cursor},
        {"leaves", shell::Point{400, 50}, false, Send::CursorLeave},
        {"stays away", shell::Point{401, 50}, false, Send::Nothing},
        {"comes back and rests", shell::Point{50, 50}, false, Send::Cursor},
        {"pets hidden", shell::Point{50, 50}, true, Send::CursorLeave},
        {"still hidden", shell::Point{51, 50}, true, Send::Nothing},
        {"shown again", shell::Point{51, 50}, false, Send::Cursor},
    };
    // Shared by the whole sequence, since telling a rest from a move needs the previous cursor.
    Memory memory(t0);
    bool near = false;
    auto now = t0;
    for (const auto& s : steps) {
        now += 50ms;
        auto r = tick(memory, {{"pet-1", kPet, near}}, s.cursor, {.hidden = s.hidden}, now);
        ASSERT_EQ(r.pets.size(), 1u) << s.name;
        EXPECT_EQ(r.pets[0].send, s.send) << s.name;
        // Carries the flag into the next step. Without it a departure could not be told from
        // staying away, and CursorLeave would not be sent.
        near = r.pets[0].near;
    }
}

TEST(CursorTick, EachPetIsJudgedOnItsOwn) {
    Memory memory(t0);
    // The cursor at (50, 50) lies inside pet-a. It is 1950 from pet-b, which was near and so hears
    // the leave. It is 940 from pet-c, whose reach is 25 and which was not near before.
    std::vector<PetFrame> pets{{"pet-a", {0, 0, 100, 100}, false}, {"pet-b", {2000, 0, 100, 100}, true},
                               {"pet-c", {1000, 0, 10, 10}, false}};
    auto r = tick(memory, pets, shell::Point{50, 50}, {}, t0);
    ASSERT_EQ(r.pets.size(), 3u);
    EXPECT_EQ(r.pets[0].label, "pet-a");
    EXPECT_EQ(r.pets[0].send, Send::Cursor);
    EXPECT_EQ(r.pets[1].send, Send::CursorLeave);
    EXPECT_EQ(r.pets[2].send, Send::Nothing);
    EXPECT_EQ(r.nearest, 0);
}

struct SleepCase {
    const char* name;
    shell::Point cursor;
    Clock::duration since_move;  // the cursor last moved this long ago
    bool card_open;
    bool saver;
    bool hidden;
    milliseconds sleep;
};

TEST(CursorTick, SleepStepsFollowTheCursor) {
    // The frame ends at x = 100, so these last two are 24 and 24.5 away, either side of the limit
    // for the fastest pace.
    const shell::Point far{1000, 1000}, on_pet{50, 50}, close{124, 50}, not_close{124.5, 50};
    // The pace is 50 ms until the cursor has rested for 600 ms, then 125 ms. A cursor within 24 of
    // a visible pet, or an open card, gives 16 ms instead. The energy saver doubles whichever
    // applies: 100, 250 and 32 ms.
    const SleepCase cases[] = {
        {"moving far away", far, 0ms, false, false, false, 50ms},
        {"moved 599 ms ago", far, 599ms, false, false, false, 50ms},
        {"resting 600 ms", far, 600ms, false, false, false, 125ms},
        {"on a pet", on_pet, 5s, false, false, false, 16ms},
        {"24 from a pet", close, 5s, false, false, false, 16ms},
        {"24.5 from a pet", not_close, 5s, false, false, false, 125ms},
        {"card open", far, 5s, true, false, false, 16ms},
        {"saver: moving", far, 0ms, false, true, false, 100ms},
        {"saver: resting", far, 5s, false, true, false, 250ms},
        {"saver: on a pet", on_pet, 0ms, false, true, false, 32ms},
        {"hidden pets don't speed up", on_pet, 5s, false, false, true, 125ms},
    };
    for (const auto& c : cases) {
        Memory memory(t0);
        memory.last_cursor = c.cursor;  // no movement in this tick
        // Memory was made with t0 as its last movement, so this sets the age of that movement to
        // since_move.
        auto now = t0 + c.since_move;
        auto r = tick(memory, {{"pet-1", kPet, false}}, c.cursor,
                      {.hidden = c.hidden, .energy_saver = c.saver, .card_open = c.card_open}, now);
        EXPECT_EQ(r.sleep, c.sleep) << c.name;
    }
}

TEST(CursorTick, FirstReadingCountsAsAMovement) {
    Memory memory(t0);
    // Memory has no earlier cursor here. Ten seconds after t0 would otherwise count as resting and
    // give 125 ms.
    auto r = tick(memory, {{"pet-1", kPet, false}}, shell::Point{1000, 1000}, {}, t0 + 10s);
    EXPECT_TRUE(r.moved);
    EXPECT_EQ(memory.last_move, t0 + 10s);
    EXPECT_EQ(r.sleep, 50ms);
}

TEST(CursorTick, NoCursorPausesWithoutDoubling) {
    for (bool saver : {false, true}) {
        Memory memory(t0);
        // The pet goes in as near, yet no result comes back for it: an unknown cursor is not taken
        // as a departure. The caller has nothing to write back in that case.
        auto r = tick(memory, {{"pet-1", kPet, true}}, std::nullopt, {.energy_saver = saver}, t0);
        EXPECT_EQ(r.sleep, 200ms);
        EXPECT_TRUE(r.pets.empty());  // nobody hears anything, the near flags stay
        EXPECT_FALSE(r.wait_for_wake);
    }
}

TEST(CursorTick, NoReadyPetWaitsForTheWakeUp) {
    Memory memory(t0);
    auto r = tick(memory, {}, shell::Point{1, 1}, {}, t0);
    EXPECT_TRUE(r.wait_for_wake);
    EXPECT_TRUE(r.pets.empty());
    EXPECT_FALSE(memory.last_cursor.has_value());  // nothing read, nothing remembered
}

TEST(CursorTick, WakeEndsTheWaitAtOnce) {
    state::Wake wake;
    auto start = std::chrono::steady_clock::now();
    std::thread waker([&] {
        // It does not matter whether this thread wakes before or after the wait begins, because an
        // early wake is kept.
        std::this_thread::sleep_for(20ms);
        wake.wake();
    });
    EXPECT_TRUE(wake.wait_for(kIdleWait));
    // A std::thread destroyed while still joinable ends the program, so it is joined before the
    // checks go on.
    waker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);

    // A wake that came before the wait is not lost.
    wake.wake();
    EXPECT_TRUE(wake.wait_for(kIdleWait));
    // The wait used up the wake, so one wake ends one wait.
    EXPECT_FALSE(wake.pending());
}

}  // namespace
}  // namespace cursor
