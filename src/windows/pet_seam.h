// Pet windows at their least: enough to bring pets out and restore them.
// The desktop presence's pet windows replace this file.
#pragma once

#include <string>

#include "base/result.h"
#include "shell/shell.h"
#include "state/instance.h"

namespace windows {

// Registers the instance as out and builds its window ("pet-<id>",
// pet.html); the table entry is removed again when the build fails.
base::Status create_pet_window(shell::Shell& shell, state::Instance instance);

// Adds a new instance of the pet and opens its window, then announces the
// change.
base::Status bring_pet_out(shell::Shell& shell, const std::string& pet_key);

}  // namespace windows
