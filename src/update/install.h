// Installing a downloaded update on request.
#pragma once

#include "shell/shell.h"

namespace update {

// Installs the waiting update and restarts the program ("No update is
// waiting." when there is none); an error becomes a warning. Blocks: run it
// on a thread of its own.
void install_update_and_report(shell::Shell& shell);

}  // namespace update
