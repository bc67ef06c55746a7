// Installing the downloaded update that waits: from the manager page's
// command, from the tray item, and at the final exit.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "shell/shell.h"
#include "update/status.h"

namespace update {

// Takes the waiting update out, shows "installing", saves the pets that are
// out and installs; on success the program restarts. A failure puts the
// update back as ready and answers the user's sentence ("No update is
// waiting." when none waits).
base::Status install_waiting_update(shell::Shell& shell);

// Reads the saved package, verifies it again and puts it in place of this
// copy. The package file is deleted after a successful installation.
base::Status install_saved_update(shell::Shell& shell, const UpdateDetails& details,
                                  const std::filesystem::path& package_path);

// The tray's road: installs, and a failure becomes a warning. Blocks: run it
// on a thread of its own.
void install_update_and_report(shell::Shell& shell);

// The final exit: a waiting update is installed unless this copy belongs to
// the system's package manager (deb, rpm). Only logged; no status, no event.
void install_at_exit(shell::Shell& shell);

}  // namespace update
