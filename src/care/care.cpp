/*
 * Ages the pets' needs on a timer. The loop sleeps, then asks its clock for the time since the
 * last pass, which comes back split into a tick and a gap. The pass runs the game's tick, ages the
 * book under its lock and publishes it after the lock is released. Because of the split, a
 * suspended or stalled program costs a desktop pet resting time, not active time. The settings,
 * instances and care locks are taken one after another, which save_care_book relies on.
 */
#include "care/care.h"

#include <algorithm>
#include <thread>

#include "base/time.h"
#include "care/book.h"
#include "care/game_tick.h"
#include "state/app_state.h"

namespace care {

namespace {

// The distance to kWakeAt stops a pet from flickering between the two states: it drops off below
// 12 and sleeps on until 85.
constexpr double kFallAsleepBelow = 12;
constexpr double kWakeAt = 85;
constexpr double kHomeFloor = 35;

// Drops `value` by `loss`, but never below the smaller of 35 and `value`.
double fall_towards_floor(double value, double loss) { return std::max(value - loss, std::min(value, kHomeFloor)); }

}  // namespace

double pace_factor(settings::CarePace pace) {
    switch (pace) {
        case settings::CarePace::Relaxed: return 0.5;
        case settings::CarePace::Demanding: return 2.0;
        case settings::CarePace::Normal: break;
    }
    return 1.0;
}

void clamp_needs(state::Needs& n) {
    n.food = std::clamp(n.food, 0.0, 100.0);
    n.energy = std::clamp(n.energy, 0.0, 100.0);
    n.fun = std::clamp(n.fun, 0.0, 100.0);
    n.bond = std::clamp(n.bond, 0.0, 150.0);
}

// The pace scales the losses but not the energy gained by rest. One active waking hour at the
// Demanding pace costs 24 food, 18 fun and 20 energy.
void step_needs(state::Needs& n, double h, NeedsDecayMode mode, settings::CarePace pace) {
    const double m = pace_factor(pace);
    if (mode == NeedsDecayMode::Active && !n.asleep) {
        n.food -= 12 * m * h;
        n.fun -= 9 * m * h;
        n.energy -= 10 * m * h;
    } else if (mode == NeedsDecayMode::Active) {
        n.food -= 5 * m * h;
        n.fun -= 2 * m * h;
        n.energy += 45 * h;
    } else {
        n.food = fall_towards_floor(n.food, 3 * m * h);
        n.fun = fall_towards_floor(n.fun, 2 * m * h);
        n.energy += 25 * h;
        // Cleared before the checks below, which never put a pet at home to sleep.
        if (mode == NeedsDecayMode::Home) n.asleep = false;
    }
    clamp_needs(n);
    if (mode != NeedsDecayMode::Home && !n.asleep) {
        if (n.energy < kFallAsleepBelow) n.asleep = true;
    } else if (n.asleep && n.energy >= kWakeAt) {
        n.asleep = false;
    }
}

PassTime split_pass(double mono, double wall) {
    PassTime p;
    if (mono > kLongTickSecs) {
        p.tick = kTickSecs;
        // With mono 80 and wall 100 the tick is 15 and the gap 85.
        p.gap = std::min(std::max(wall, mono) - kTickSecs, kGapCapSecs);
    } else {
        p.tick = std::max(mono, 0.0);
        // Catches a monotonic clock that stood still during a suspend: mono 15 and wall 615 give a
        // tick of 15 and a gap of 600.
        if (wall - mono >= kPauseSecs) p.gap = std::min(wall - mono, kGapCapSecs);
    }
    return p;
}

PassTime PassClock::next(Mono mono, Wall wall) {
    const double mono_secs = std::chrono::duration<double>(mono - mono_).count();
    const double wall_secs = std::max(std::chrono::duration<double>(wall - wall_).count(), 0.0);
    mono_ = mono;
    wall_ = wall;
    return split_pass(mono_secs, wall_secs);
}

void age_book(state::CareBook& book, const std::set<std::string, std::less<>>& desktop_pets, bool away,
              const PassTime& pass, settings::CarePace pace) {
    for (const auto& key : desktop_pets)
        if (!book.pets.count(key)) book.pets.emplace(key, state::kDefaultNeeds);
    const double tick_hours = pass.tick / 3600, gap_hours = pass.gap / 3600;
    for (auto& [key, needs] : book.pets) {
        NeedsDecayMode gap_mode = NeedsDecayMode::Home, tick_mode = NeedsDecayMode::Home;
        if (!desktop_pets.empty() && desktop_pets.count(key)) {
            gap_mode = NeedsDecayMode::Resting;
            tick_mode = away ? NeedsDecayMode::Resting : NeedsDecayMode::Active;
        }
        // The gap goes first, so a pet that reaches 85 energy during it wakes and spends the tick
        // awake.
        if (gap_hours > 0) step_needs(needs, gap_hours, gap_mode, pace);
        step_needs(needs, tick_hours, tick_mode, pace);
    }
}

void run_care_pass(shell::Shell& shell, const PassTime& pass) {
    state::AppState& app = state::get_app_state(shell);
    const double tick_minutes = pass.tick / 60;
    const bool quest = app.settings.lock()->quest;
    // Stands before the care check, so the game goes on while care is off.
    if (quest && tick_minutes > 0) run_game_idle_tick(shell, tick_minutes);

    bool on = false;
    settings::CarePace pace = settings::CarePace::Normal;
    {
        auto s = app.settings.lock();
        on = s->care;
        pace = s->care_pace;
    }
    if (!on) return;

    std::set<std::string, std::less<>> desktop;
    {
        auto table = app.instances.lock();
        for (const auto& [label, window] : *table) desktop.insert(window.instance.pet_key);
    }
    const bool away = app.away.load();
    std::vector<std::string> keys;
    {
        auto book = app.care.lock();
        age_book(*book, desktop, away, pass, pace);
        keys.reserve(book->pets.size());
        for (const auto& [key, needs] : book->pets) keys.push_back(key);
    }
    // Must stay outside the block above, since it takes the care lock itself.
    save_care_book(shell, keys);
}

void run_care_loop(shell::Shell& shell) {
    PassClock clock(std::chrono::steady_clock::now(), std::chrono::system_clock::now());
    for (;;) {
        std::this_thread::sleep_for(kTickPeriod);
        run_care_pass(shell, clock.next(std::chrono::steady_clock::now(), std::chrono::system_clock::now()));
    }
}

}  // namespace care
