// Web addresses parsed the way browsers parse them: scheme and host
// lower-cased, default ports dropped, dot segments resolved, characters
// outside each component's safe set percent-encoded, IPv4 and IPv6 hosts
// in their canonical forms and international domain names in their ASCII
// ("xn--") form. Only absolute addresses are parsed; there is no base.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace net {

struct Url {
    std::string scheme;    // lower case, without ":"
    std::string username;  // percent-encoded
    std::string password;  // percent-encoded
    std::optional<std::string> host;  // serialized: domain, dotted IPv4, [IPv6] or opaque
    std::optional<std::uint16_t> port;  // absent when it is the scheme's default
    bool opaque_path = false;         // "mailto:x": the path is one text, not segments
    std::vector<std::string> path;    // segments, percent-encoded (opaque: one element)
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    bool special() const;
    // The whole address in its normal form.
    std::string href() const;
    // "/a/b" for segments, the text itself for an opaque path.
    std::string pathname() const;
    // scheme://host[:port] (no userinfo, path or query).
    std::string origin() const;
};

// Parses an absolute address. The error names the first problem found.
base::Result<Url> parse_url(std::string_view input);

// A Unicode domain label in its "xn--" form (RFC 3492), without the prefix;
// none when a code point cannot be encoded.
std::optional<std::string> punycode_encode(std::u32string_view label);

}  // namespace net
