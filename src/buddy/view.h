// The buddy view: the book as the manager's Today tab draws it, with the
// values that depend on the settings and the clock worked out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "buddy/clock.h"
#include "buddy/deliver.h"
#include "buddy/focus.h"
#include "json/json.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "state/buddy.h"

namespace state {
struct AppState;
}

namespace buddy {

struct WaterView {
    std::uint32_t ml = 0;
    std::vector<state::Drink> drinks;
    std::optional<std::uint64_t> next;
    std::optional<std::uint32_t> pace_ml;
    std::uint16_t every_min = 0;
    bool operator==(const WaterView&) const = default;
};

struct RoutineView {
    std::vector<DeliveryStep> steps;
    bool finished = false;
    bool due = false;
    bool operator==(const RoutineView&) const = default;
};

struct AtComputer {
    std::uint64_t since = 0;
    std::uint16_t break_after_min = 0;
    bool operator==(const AtComputer&) const = default;
};

struct BuddyView {
    WaterView water;
    std::vector<state::Reminder> reminders;
    std::vector<state::Todo> todos;
    RoutineView morning;
    RoutineView evening;
    FocusSummary focus;
    std::vector<state::Timer> timers;
    state::Stopwatch stopwatch;
    std::optional<AtComputer> at_computer;
    std::uint32_t waiting = 0;
    state::MissedDeliveries missed;
    bool operator==(const BuddyView&) const = default;
};

// The view at this moment; `missed` is left empty. The caller holds the book lock.
BuddyView build_buddy_view(const state::BuddyBook& book, const settings::Settings& settings, const BuddyClock& clock,
                           const Units& units, bool away);

// The view the commands answer: the book as it stands for the program's
// locale and presence, with the missed deliveries the buddy thread last
// routed. The caller holds the book lock.
BuddyView current_buddy_view(state::AppState& app, const state::BuddyBook& book, const settings::Settings& settings,
                             const BuddyClock& clock);

json::Value buddy_view_to_value(const BuddyView& view);
// The compact JSON of the commands' answers and of "buddy-changed".
std::string write_buddy_view(const BuddyView& view);

// "buddy-changed" with the view to the manager window; fire and forget.
void emit_buddy_changed(shell::Shell& shell, const BuddyView& view);

}  // namespace buddy
