// Pet care: how needs change over time, and the `care` thread.
#pragma once

#include "settings/settings.h"
#include "shell/shell.h"
#include "state/care.h"

namespace care {

// Where the pet spends the time: out on the desktop or at home (the
// program was not running).
enum class NeedsMode { Out, AtHome };

// Changes one pet's needs for `hours` of elapsed time.
void step_needs(state::Needs& needs, double hours, NeedsMode mode, settings::CarePace pace);

// The `care` thread's body; runs until the process ends.
[[noreturn]] void run_care_loop(shell::Shell& shell);

}  // namespace care
