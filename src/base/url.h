// Percent-encoding of one URL path segment and its reverse.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Escapes every byte except the unreserved characters (A-Z a-z 0-9 - . _ ~)
// as %XX with upper-case hex digits, so any text (a space, "%", "#", "?",
// "/", non-ASCII letters) stays one path segment and comes back unchanged.
std::string percent_encode_segment(std::string_view text);

// Replaces each %XX (hex digits in either case) with its byte; a "%" not
// followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace base
