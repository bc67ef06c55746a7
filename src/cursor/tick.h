// One step of the cursor watcher as a pure function: from the ready pets'
// frames, the cursor, the flags and the clock it works out which pet is
// within reach, which pages hear "cursor" or "cursorLeave", and how long the
// watcher sleeps before the next step. The thread does the locking, the
// sending and the sleeping.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace cursor {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A pet within reach: at most 2.5 times the larger side of its frame away.
inline constexpr double kReachFactor = 2.5;
inline constexpr milliseconds kNearSleep{16};    // cursor on a pet or the card open
inline constexpr milliseconds kMovingSleep{50};  // cursor moved in the last 600 ms
inline constexpr milliseconds kRestingSleep{125};
inline constexpr milliseconds kRestAfter{600};
inline constexpr milliseconds kNoCursorSleep{200};  // never doubled
inline constexpr milliseconds kIdleWait{2000};      // longest wait with no ready pet
inline constexpr double kNearDistance = 24;         // closer than this: fast ticks

// What the watcher remembers from tick to tick.
struct Memory {
    Clock::time_point last_move;
    std::optional<shell::Point> last_cursor;  // none: the next reading counts as a move
    explicit Memory(Clock::time_point start) : last_move(start) {}
};

struct PetFrame {
    std::string label;
    shell::Rect frame;  // layout pixels
    bool was_near = false;
};

struct Flags {
    bool hidden = false;        // pets hidden for any reason
    bool energy_saver = false;  // ticks twice as slow
    bool card_open = false;     // the hover card is open (keeps ticks fast)
};

enum class Send { Nothing, Cursor, CursorLeave };

struct PetOutcome {
    std::string label;
    bool near = false;
    double distance = 0;
    Send send = Send::Nothing;
};

struct TickResult {
    bool wait_for_wake = false;  // no ready pet: block on the wake-up instead
    bool moved = false;
    std::vector<PetOutcome> pets;  // in the order given
    double nearest = 0;            // the smallest distance (largest finite double when none)
    milliseconds sleep{0};
};

// Distance from a point to a rectangle; 0 inside or on its edge.
double distance_to_frame(const shell::Rect& frame, shell::Point p);

// One tick. `cursor` is none when the position could not be read.
TickResult tick(Memory& memory, const std::vector<PetFrame>& pets, std::optional<shell::Point> cursor, Flags flags,
                Clock::time_point now);

// How long to sleep after a tick that read the cursor.
milliseconds sleep_after(double nearest, bool card_open, bool energy_saver, Clock::duration since_move);

}  // namespace cursor
