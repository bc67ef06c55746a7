// Publishing the care book: the one way a change of any pet's needs becomes
// visible to the pet pages, the card, the manager page and care.json.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"
#include "state/app_state.h"

namespace care {

// After a change of the book (made and released by the caller):
// 1. each pet window of a pet named in `keys` gets its `needs` message (null
//    while care is off or the pet has no entry), every window of that pet;
// 2. the card refreshes the needs it shows;
// 3. the manager gets "care-changed" with the whole book;
// 4. care.json is queued to the saver with a fresh savedAt.
// Takes the settings, care and instances locks one at a time; the caller
// must hold none of them.
void save_care_book(shell::Shell& shell, const std::vector<std::string>& keys);

}  // namespace care
