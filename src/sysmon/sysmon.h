// The system monitor's `sysmon` thread and its wake-up.
#pragma once

#include "shell/shell.h"
#include "state/app_state.h"

namespace sysmon {

// Wakes the `sysmon` thread; `release` asks it to drop its sampler unless
// the tray line still needs it.
void wake_sysmon(state::AppState& state, bool release);

// The thread's body; runs until the process ends.
[[noreturn]] void run_sysmon_loop(shell::Shell& shell);

}  // namespace sysmon
