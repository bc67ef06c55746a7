// Focus time: counted lazily up to a moment, held apart for the linked task
// and credited to it in one step.
#pragma once

#include <cstdint>
#include <optional>

#include "json/json.h"
#include "state/buddy.h"

namespace buddy {

// The focus as the view and the tray show it.
struct FocusSummary {
    std::optional<state::FocusPhase> phase;  // none when idle
    bool paused = false;
    std::optional<std::uint64_t> ends_at;  // set exactly while a phase runs
    std::uint64_t left = 0;
    std::uint32_t rounds = 0;
    std::uint32_t minutes = 0;
    std::optional<std::uint32_t> todo;
    bool running() const { return ends_at.has_value(); }
    bool operator==(const FocusSummary&) const = default;
};

// The seconds of a running focus phase not yet counted at `now`.
std::uint64_t live_focus_secs(const state::FocusBook& focus, std::uint64_t now);

// Brings focusedSecs (and todoSecs when a task is linked) up to `now`; only
// a running focus phase counts, and never past its end.
void count_focus_time(state::FocusBook& focus, std::uint64_t now);

// Moves todoSecs/todoRounds into the linked open task, or drops a link whose
// task is gone or done; both counters end at 0.
void credit_focus_to_task(state::BuddyBook& book);

FocusSummary summarize_focus(const state::FocusBook& focus, std::uint64_t now);
json::Value focus_summary_to_value(const FocusSummary& summary);

}  // namespace buddy
