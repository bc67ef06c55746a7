// Edits of a pet's own record: a new display name, and which way an
// animation pet's frames face. Both rewrite the pet's pet.json (sorted keys,
// pretty, through pet.json.tmp), load the pet again and tell every page that
// shows it. Pets of the outside app's folder are never written to.
#pragma once

#include <any>
#include <string>

#include "base/result.h"
#include "commands/command.h"
#include "library/pet_library.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace commands::manager {

// The `faces` argument: "right" or "left".
base::Result<std::any> decode_facing(const json::Value& value);

// Rewrites `faces` of the pet's animation in its pet.json and reloads the pet
// into `library` (whose lock the caller holds); the pet's new view.
base::Result<library::PetView> write_pet_facing(library::PetLibrary& library, const std::string& key,
                                               library::Facing faces);

// Renames the pet in its pet.json and reloads it into `library` (locked by
// the caller); the pet's new view.
base::Result<library::PetView> write_pet_name(library::PetLibrary& library, const std::string& key,
                                             const std::string& name);

// Sends `reload` with the view to every window of the pet, then
// library-changed. The caller holds no lock of the state.
void push_pet_update(shell::Shell& shell, state::AppState& app, const library::PetView& view);

Answer rename_pet(CommandContext& context);
Answer set_pet_facing(CommandContext& context);

}  // namespace commands::manager
