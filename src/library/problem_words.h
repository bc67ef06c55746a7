// What the manager tells a person about a pet folder the library could not
// load: which folder, why in plain words, and what they can do. The
// library's own sentence (with the parser's or the system's details) stays
// in the log.
#pragma once

#include <string>
#include <string_view>

#include "library/pet_library.h"

namespace library {

// The reason a folder did not load, in a person's words, from the sentence
// the loader failed with: "its pet.json is damaged", "it can't be read:
// permission denied", "its picture is too large" ... A sentence of no known
// kind gives "its files don't make a pet Purrlocke can show".
std::string plain_reason(std::string_view sentence);

// The folder's own name, as the notice names the pet.
std::string problem_folder_name(const LibraryProblem& problem);

// The notice: "Purrlocke couldn't load the pet in the folder “<name>”:
// <reason>. …", ending in what the person can do about it.
std::string problem_notice(const LibraryProblem& problem);

// Why removing a folder failed, from the library's input-output sentence:
// "permission denied" for "Permission denied (os error 13)".
std::string plain_system_text(std::string_view sentence);

}  // namespace library
