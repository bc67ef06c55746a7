// The tray icon "main" with its menu.
#pragma once

#include "shell/shell.h"

namespace tray {

// Adds the tray icon on the main thread; false when it could not be added
// (the failure is logged here).
bool create_tray(shell::Shell& shell);

}  // namespace tray
