// The `buddy` thread: reminders, focus rounds, routines and presence.
#pragma once

#include "shell/shell.h"

namespace buddy {

// The thread's body; runs until the process ends.
[[noreturn]] void run_buddy_loop(shell::Shell& shell);

}  // namespace buddy
