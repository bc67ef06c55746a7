// Typed reads of single JSON values for the program's strict record readers.
// Each names the value in its error ("launchAtLogin: expected a boolean, got
// null") so a rejected file says where it went wrong.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/json.h"

namespace json {

// "null", "a boolean", "an integer", "a number", "a string", "an array", "an object".
std::string_view kind_name(const Value& v);

base::Error type_error(std::string_view what, std::string_view expected, const Value& got);

// How the tagged-record readers name a value they did not expect, in their
// "invalid type: {found}, expected {what}" texts: null, boolean `true`,
// integer `5`, floating point `1.5`, string "x", sequence, map.
std::string found_text(const Value& v);

// The tagged-record readers' errors: "invalid type: {found}, expected {what}",
// "invalid value: {found}, expected {what}" and "missing field `{key}`".
base::Unexpected<base::Error> invalid_type(const Value& v, std::string_view expected);
base::Unexpected<base::Error> invalid_value(const Value& v, std::string_view expected);
base::Unexpected<base::Error> missing_field(std::string_view key);

base::Result<bool> as_bool(const Value& v, std::string_view what);
base::Result<double> as_double(const Value& v, std::string_view what);  // any number
base::Result<std::string> as_string(const Value& v, std::string_view what);
base::Result<std::vector<std::string>> as_string_list(const Value& v, std::string_view what);

// A JSON integer without fraction or exponent, not negative, at most `max`.
base::Result<std::uint64_t> as_unsigned(const Value& v, std::string_view what, std::uint64_t max);

template <typename UInt>
base::Result<UInt> as_uint(const Value& v, std::string_view what) {
    auto r = as_unsigned(v, what, std::numeric_limits<UInt>::max());
    if (!r.ok()) return base::unexpected(std::move(r).error());
    return static_cast<UInt>(*r);
}

// An enumeration's name: the string itself, or an object whose single member
// is the name with the value null ({"dark":null}). Returns the name.
base::Result<std::string> as_variant_name(const Value& v, std::string_view what);

// The written forms of the two shapes the readers above take back: an array
// of strings, and a string or null.
Value string_list(const std::vector<std::string>& list);
Value optional_string(const std::optional<std::string>& text);

}  // namespace json
