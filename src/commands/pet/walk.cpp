#include "commands/pet/walk.h"

namespace commands::pet {

Answer pet_walk(CommandContext&) { return base::fail("pets walk in their own pages here"); }

}  // namespace commands::pet
