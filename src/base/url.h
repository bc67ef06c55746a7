// Percent-decoding of URL paths.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Replaces each %XX (hex digits in either case) with its byte; a "%" not
// followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace base
