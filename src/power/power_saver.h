// The energy-saver flag: on while the computer runs on battery or the
// desktop's power-saver profile is on, and only while the user's
// "energySaver" setting allows it. Pets and the background threads slow down
// while it is set.
#pragma once

#include <functional>

#include "platform/power.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace power {

using PowerReader = std::function<platform::PowerStatus()>;

// Wakes the system monitor so it takes up its new interval; `release` asks it
// to drop its sampler. The monitor's own area takes this over once it exists.
inline void wake_sysmon(state::AppState& state, bool release) { state.sysmon_wake.wake(release); }

// Recomputes the energy-saver flag from the setting and the power status.
// When the flag changes (an atomic exchange, so only one caller reports a
// change): sends "saver" to every pet, wakes the system monitor and emits
// "run-state-changed". Returns the new flag. Takes the settings lock briefly;
// hold no other lock of the state when calling. Any thread.
bool check_power_saver(shell::Shell& shell, state::AppState& state, const PowerReader& read_power = {});

// Whether a status calls for energy saving: battery saver on, or on battery.
// An unknown status does not.
inline bool status_wants_saver(const platform::PowerStatus& status) {
    return status.battery_saver || status.on_battery.value_or(false);
}

}  // namespace power
