// Pet care: how needs change over time, and the `care` thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "settings/settings.h"
#include "shell/shell.h"
#include "state/care.h"

namespace care {

// How a pet spends a stretch of time.
enum class NeedsDecayMode {
    Active,   // out on the desktop while the user is present
    Resting,  // out while the user is away, or during a pause of the program
    Home,     // not on the desktop (and the time the program was not running)
};

// The multiplier of a care pace: relaxed 0.5, normal 1, demanding 2.
double pace_factor(settings::CarePace pace);

// Food, energy and fun to 0..100, bond to 0..150.
void clamp_needs(state::Needs& needs);

// Changes one pet's needs for `hours` of time spent in `mode`, then clamps
// them and lets the pet fall asleep or wake.
void step_needs(state::Needs& needs, double hours, NeedsDecayMode mode, settings::CarePace pace);

// Timing of the thread's passes.
inline constexpr std::chrono::seconds kTickPeriod{15};
inline constexpr double kTickSecs = 15;
inline constexpr double kLongTickSecs = 75;   // a longer pass counts as 15 s
inline constexpr double kPauseSecs = 60;      // wall ahead of monotonic by this much: a pause
inline constexpr double kGapCapSecs = 172800;  // 48 hours

// One pass's interval split into the tick that counts as time out and the
// gap that counts as a pause (both in seconds).
struct PassTime {
    double tick = 0;
    double gap = 0;
    bool operator==(const PassTime&) const = default;
};
// `mono`: monotonic seconds since the last pass; `wall`: wall-clock seconds
// since the last reading, 0 when the wall clock went back.
PassTime split_pass(double mono, double wall);

// The readings between passes: the last monotonic instant and wall-clock
// time. `next` measures the interval since them, takes the new readings
// and splits the interval.
class PassClock {
public:
    using Mono = std::chrono::steady_clock::time_point;
    using Wall = std::chrono::system_clock::time_point;
    PassClock(Mono mono, Wall wall) : mono_(mono), wall_(wall) {}
    PassTime next(Mono mono, Wall wall);

private:
    Mono mono_;
    Wall wall_;
};

// The care step of one pass on the book (under its lock): desktop pets
// without an entry get the default needs, then every entry moves by the gap
// (when above 0) and by the tick.
void age_book(state::CareBook& book, const std::set<std::string, std::less<>>& desktop_pets, bool away,
              const PassTime& pass, settings::CarePace pace);

// One whole pass of the thread, after its times are measured: the game's
// idle tick when `quest` is on, then the care step and the book's
// publication when `care` is on.
void run_care_pass(shell::Shell& shell, const PassTime& pass);

// The `care` thread's body; runs until the process ends.
[[noreturn]] void run_care_loop(shell::Shell& shell);

}  // namespace care
