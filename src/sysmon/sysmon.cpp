#include "sysmon/sysmon.h"

namespace sysmon {

void wake_sysmon(state::AppState& state, bool release) { state.sysmon_wake.wake(release); }

// Seam (system monitor): sampling comes with the system monitor, which
// replaces this body. Until then the monitor counts as off: each wake-up
// drops the sampler and the thread waits for the next one.
void run_sysmon_loop(shell::Shell& shell) {
    state::AppState& app = state::get_app_state(shell);
    state::SysmonWake& wake = app.sysmon_wake;
    for (;;) {
        {
            std::unique_lock lock(wake.mutex);
            wake.cv.wait(lock, [&] { return wake.woken; });
            wake.woken = false;
            wake.release = false;
        }
        app.sampler.set(nullptr);
    }
}

}  // namespace sysmon
