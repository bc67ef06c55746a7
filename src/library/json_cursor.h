// A pull reader over JSON text for typed records (pet.json, analysis.json):
// the caller walks members and elements in order and every failure carries
// the byte offset of its cause, so messages can say "at line L column C".
// Strict: only JSON white space around values, no byte-order mark, strings
// must be valid UTF-8, nesting limited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace library::jsonc {

struct ReadError {
    std::string text;  // e.g. "duplicate field `id`"
    std::size_t offset = 0;
};

template <typename T>
using R = base::Result<T, ReadError>;
using RStatus = base::Result<void, ReadError>;

enum class Kind { Null, Bool, Number, String, Array, Object };

struct Number {
    std::string_view text;      // as written
    bool integer = false;       // no fraction and no exponent
    bool negative = false;
    std::optional<std::uint64_t> unsigned_value;  // integer in u64 range
    std::optional<std::int64_t> signed_value;     // negative integer in i64 range
    double value = 0;
};

class Cursor {
public:
    explicit Cursor(std::string_view text, unsigned max_depth = 127) : text_(text), max_depth_(max_depth) {}

    std::size_t offset() const { return pos_; }
    ReadError error(std::string text) const { return {std::move(text), pos_}; }
    ReadError error_at(std::string text, std::size_t offset) const { return {std::move(text), offset}; }

    // Skips white space and tells what the next value is; a byte that starts
    // no value gives "expected value", the end "EOF while parsing a value".
    R<Kind> peek();
    // After the top-level value: only white space may follow.
    RStatus finish();

    R<std::string> read_string();
    R<Number> read_number();
    R<bool> read_bool();
    RStatus read_null();
    // Reads past any value (depth-limited).
    RStatus skip_value();

    // Objects: begin_object consumes "{"; next_key gives each key (after its
    // ":") or none after consuming the closing "}".
    RStatus begin_object();
    R<std::optional<std::string>> next_key();
    // Where the key that next_key returned last starts.
    std::size_t key_offset() const { return key_offset_; }
    // Arrays: begin_array consumes "["; next_element tells whether an element
    // follows, or consumes "]" and answers false.
    RStatus begin_array();
    R<bool> next_element();

    // How the value at the cursor looks in a type error ("string \"2\"",
    // "integer `7`", "floating point `2.0`", "boolean `true`", "null",
    // "sequence", "map"); consumes nothing.
    std::string describe_next();

private:
    void skip_ws();
    RStatus enter();
    R<std::string> parse_string_body();

    std::string_view text_;
    std::size_t pos_ = 0;
    unsigned depth_ = 0;
    unsigned max_depth_;
    std::size_t key_offset_ = 0;
    bool first_ = true;  // no member/element read yet in the innermost container
};

// "<text> at line L column C" for an error in `source` (1-based, bytes).
std::string describe(const ReadError& error, std::string_view source);

// Typed helpers with the usual wording.
R<std::uint64_t> read_unsigned(Cursor& c, std::uint64_t max, std::string_view expected);
R<std::string> read_string_value(Cursor& c, std::string_view expected = "a string");
R<bool> read_boolean(Cursor& c);
// Null reads as none.
R<std::optional<std::string>> read_optional_string(Cursor& c);

}  // namespace library::jsonc
