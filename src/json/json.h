// JSON value tree and the program's own writer and strict reader.
//
// The value tree is nlohmann's ordered_json (keys keep insertion order).
// Its own dump() is never used for output: the writer here produces the
// exact number, escape and key-order forms every data file, event and
// channel message uses.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace json {

using Value = nlohmann::ordered_json;

// --- writing --------------------------------------------------------------

// Appends the shortest round-trip form of `d`: plain notation when the
// decimal exponent of its first digit is within -5..15 (whole numbers keep
// ".0"), otherwise mantissa + "e" + signed exponent (1e+16, 2.5e-7).
// Non-finite values become null.
void append_number(std::string& out, double d);
// Appends a quoted string, escaping only '"', '\\' and controls below U+0020.
void append_string(std::string& out, std::string_view s);

std::string write_compact(const Value& v);
// Two-space indented form of the data files.
std::string write_pretty(const Value& v);

// --- reading --------------------------------------------------------------

enum class DuplicateKeys { Allow /* last value wins */, Reject };

// One step from the root towards a value: an object's member or an array's
// element. A member named "0" and the element at index 0 are different steps.
struct PathStep {
    std::string member;                // the member's name; empty for an element
    std::optional<std::size_t> index;  // the element's index

    bool is(std::string_view name) const { return !index && member == name; }
    bool at(std::size_t i) const { return index == i; }
};
using Path = std::vector<PathStep>;

struct ReadOptions {
    DuplicateKeys duplicates = DuplicateKeys::Allow;
    std::size_t max_depth = 128;
    // With Reject: asked for each repeated key; true lets it through (last
    // value counts). `path` leads from the root to the object holding the key.
    std::function<bool(const Path& path, std::string_view key)> allow_duplicate;
};

struct ParseError {
    std::size_t offset = 0;  // byte offset of the fault
    std::size_t line = 1;    // 1-based
    std::size_t column = 1;  // 1-based, in bytes
    std::string message;     // e.g. "expected ',' or '}' at line 3 column 5"
};

// Strict reader: exactly one value surrounded only by JSON whitespace; a
// byte-order mark, trailing content, invalid UTF-8 in strings, comments and
// depth beyond `max_depth` are errors. Numbers without fraction or exponent
// that fit 64 bits stay integers (unsigned when not negative); all others
// are doubles. A repeated key keeps its first position and its last value
// unless `duplicates` is Reject.
base::Result<Value, ParseError> read(std::string_view text, ReadOptions options = {});

// `read` with the fault as a plain error whose message carries the position.
base::Result<Value> parse(std::string_view text, ReadOptions options = {});

}  // namespace json
