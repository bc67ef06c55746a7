// The manager's read-only view of the run flags: inside the snapshot and as
// the payload of "run-state-changed". A copy; nothing is written back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "state/app_state.h"

namespace state {

// Field order is the JSON key order.
struct RunState {
    bool paused = false;
    bool hidden = false;  // hidden by the user (not by full screen or a call)
    std::optional<std::string> hotkey_error;
    std::optional<std::string> capture_hotkey_error;
    std::optional<std::string> shortcuts_unavailable;  // the session offers no global shortcuts: why
    bool saver = false;
    bool away = false;
    bool in_call = false;
    std::uint64_t dnd_until = 0;  // Unix seconds; 0 = off
    IdleSight idle_sight = IdleSight::AllApps;
    bool operator==(const RunState&) const = default;
};

// Reads the flags one by one and copies both hotkey errors (the hide
// hotkey's lock first, both held only for the copies) and the shortcuts'
// unavailability. Any thread.
RunState build_run_state(AppState& state);

// "all", "xwayland" or "none", as the pages name them.
std::string idle_sight_name(IdleSight sight);

// The "run-state-changed" payload and the snapshot's "run".
json::Value run_state_value(const RunState& run);
std::string run_state_compact(const RunState& run);

}  // namespace state
