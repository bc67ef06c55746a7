// The energy-saver flag: on while the computer runs on battery or the
// desktop's power-saver profile is on, and only while the user's
// "energySaver" setting allows it. Pets and the background threads slow down
// while it is set.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/power.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace power {

using PowerReader = std::function<platform::PowerStatus()>;

// Recomputes the energy-saver flag from the setting and the power status.
// When the flag changes (an atomic exchange, so only one caller reports a
// change): sends "saver" to every pet, wakes the system monitor and emits
// "run-state-changed". Returns the new flag. Takes the settings lock briefly;
// hold no other lock of the state when calling. Any thread.
bool check_power_saver(shell::Shell& shell, state::AppState& state, const PowerReader& read_power = {});

// When the periodic check is due: at the first pass and then whenever at
// least 30 whole seconds have passed since the last check. The buddy thread
// keeps one.
class PowerCheckPace {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kEvery{30};

    // True when a check is due at `now`; then `now` counts as the last check.
    bool due(Clock::time_point now) {
        if (last_ && std::chrono::floor<std::chrono::seconds>(now - *last_) < kEvery) return false;
        last_ = now;
        return true;
    }

private:
    std::optional<Clock::time_point> last_;
};

// Whether a status calls for energy saving: battery saver on, or on battery.
// An unknown status does not.
inline bool status_wants_saver(const platform::PowerStatus& status) {
    return status.battery_saver || status.on_battery.value_or(false);
}

}  // namespace power
