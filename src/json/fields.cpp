/*
 * Converts parsed JSON values to C++ types and words the errors for those that don't fit. The as_
 * functions look at the stored type before they read the value, and a mismatch goes through
 * type_error, which names the kind of value found. invalid_type and invalid_value use found_text
 * instead, which shows scalar values themselves. string_list and optional_string go the other way,
 * from C++ to JSON.
 */
#include "json/fields.h"

namespace json {

std::string_view kind_name(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: return "null";
        case Value::value_t::boolean: return "a boolean";
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned: return "an integer";
        // The parser's spelling decides: 2.0 and 1e3 are both stored as floats.
        case Value::value_t::number_float: return "a number with a fraction or exponent";
        case Value::value_t::string: return "a string";
        case Value::value_t::array: return "an array";
        case Value::value_t::object: return "an object";
        default: return "an unknown value";
    }
}

// Arrays and objects are only named, so the message doesn't grow with their contents.
std::string found_text(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: return "null";
        case Value::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Value::value_t::string: {
            std::string quoted = "string ";
            append_string(quoted, v.get_ref<const std::string&>());
            return quoted;
        }
        case Value::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        // Kept apart from the signed case because values above the int64 range, such as
        // 18446744073709551615, would come out wrong there.
        case Value::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case Value::value_t::number_float: {
            std::string text = "floating point `";
            append_number(text, v.get<double>());
            return text + "`";
        }
        case Value::value_t::array: return "sequence";
        case Value::value_t::object: return "map";
        default: return "value";
    }
}

// For a value of the wrong type; invalid_value is worded for a value that isn't accepted. `true`
// where "a string" is expected gives "invalid type: boolean `true`, expected a string".
base::Unexpected<base::Error> invalid_type(const Value& v, std::string_view expected) {
    return base::fail("invalid type: " + found_text(v) + ", expected " + std::string(expected));
}

base::Unexpected<base::Error> invalid_value(const Value& v, std::string_view expected) {
    return base::fail("invalid value: " + found_text(v) + ", expected " + std::string(expected));
}

base::Unexpected<base::Error> missing_field(std::string_view key) {
    return base::fail("missing field `" + std::string(key) + "`");
}

// Returns a plain Error, which callers wrap in base::unexpected.
base::Error type_error(std::string_view what, std::string_view expected, const Value& got) {
    std::string text(what);
    text += ": expected ";
    text += expected;
    text += ", got ";
    text += kind_name(got);
    return base::Error(std::move(text));
}

base::Result<bool> as_bool(const Value& v, std::string_view what) {
    if (!v.is_boolean()) return base::unexpected(type_error(what, "a boolean", v));
    return v.get<bool>();
}

// Accepts integers too; beyond 2^53 they may be rounded.
base::Result<double> as_double(const Value& v, std::string_view what) {
    if (v.is_number_float()) return v.get<double>();
    // Tested before the signed case, because is_number_integer is also true for unsigned values.
    if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
    return base::unexpected(type_error(what, "a number", v));
}

base::Result<std::string> as_string(const Value& v, std::string_view what) {
    if (!v.is_string()) return base::unexpected(type_error(what, "a string", v));
    return v.get<std::string>();
}

base::Result<std::vector<std::string>> as_string_list(const Value& v, std::string_view what) {
    if (!v.is_array()) return base::unexpected(type_error(what, "an array of strings", v));
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& e : v) {
        // One wrong element fails the whole list, and the error names that element's kind: ["a",
        // 3] ends in "got an integer".
        if (!e.is_string()) return base::unexpected(type_error(what, "an array of strings", e));
        out.push_back(e.get<std::string>());
    }
    return out;
}

base::Result<std::uint64_t> as_unsigned(const Value& v, std::string_view what, std::uint64_t max) {
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        // The maximum itself is allowed: 255 passes with a max of 255, and 256 fails.
        if (n > max)
            return base::fail(std::string(what) + ": " + std::to_string(n) + " is out of range (at most " +
                              std::to_string(max) + ")");
        return n;
    }
    // The parser stores integers from zero up as unsigned, so a parsed value that gets here is
    // negative.
    if (v.is_number_integer())
        return base::fail(std::string(what) + ": " + std::to_string(v.get<std::int64_t>()) +
                          " is out of range (must not be negative)");
    return base::unexpected(type_error(what, "a whole number", v));
}

base::Result<std::string> as_variant_name(const Value& v, std::string_view what) {
    if (v.is_string()) return v.get<std::string>();
    // Accepts {"Name": null} as well as "Name". The size is checked before begin() is read, which
    // an empty object couldn't provide.
    if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) return v.begin().key();
    return base::unexpected(type_error(what, "a name", v));
}

Value string_list(const std::vector<std::string>& list) {
    // Starts as an array so that an empty list becomes [] and not null.
    Value a = Value::array();
    for (const auto& s : list) a.push_back(s);
    return a;
}

// An absent text becomes null, while an empty one stays an empty string.
Value optional_string(const std::optional<std::string>& text) { return text ? Value(*text) : Value(nullptr); }

}  // namespace json
