// The display layout: monitors with their work areas, in layout pixels.
#pragma once

#include "shell/shell.h"
#include "state/displays.h"

namespace displays {

// The current layout, read from the shell (main thread or not).
state::DisplayLayout list_monitors(shell::Shell& shell);

}  // namespace displays
