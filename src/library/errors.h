// The sentences of the pet library's failures. Every library operation fails
// with a base::Error whose message is the sentence a command returns or an
// import report lists; these helpers make the carried kinds.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace library {

// "pet not found: <key>"
base::Error not_found(std::string_view key);
// "a pet with id \"<id>\" already exists"
base::Error exists(std::string_view id);
// The system's text followed by " (os error <n>)".
base::Error io_error(std::error_code code);
base::Error io_error(int errno_value);

}  // namespace library
