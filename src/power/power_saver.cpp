/*
 * Works out the energy-saver flag, stores it in the shared state and tells the pets, the system
 * monitor and the run-state listeners when it differs from before. The new value is stored before
 * anyone is notified.
 */
#include "power/power_saver.h"

#include "base/log.h"
#include "events/manager_events.h"
#include "protocol/pet_message.h"
#include "state/broadcast.h"

namespace power {

bool check_power_saver(shell::Shell& shell, state::AppState& state, const PowerReader& read_power) {
    bool setting = state.settings.with([](const settings::Settings& s) { return s.energy_saver; });
    bool saver = false;
    // With the setting off, power is not read and the flag becomes false, which also ends a saver
    // period already running.
    if (setting) {
        platform::PowerStatus status = read_power ? read_power() : platform::read_power_status();
        saver = status_wants_saver(status);
    }
    bool old = state.energy_saver.exchange(saver);
    if (old == saver) return saver;

    LOG_INFO("purrlocke_lib::power", "energy saver {}", saver ? "on" : "off");
    state::broadcast_pet_message(state, protocol::msg::Saver{.on = saver});
    state.sysmon_wake.wake(false);  // the monitor takes up its new interval
    events::emit_run_state_changed(shell, state);
    return saver;
}

}  // namespace power
