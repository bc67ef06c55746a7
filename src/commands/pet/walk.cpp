/*
 * Decodes a walk leg from JSON with strict types, then refuses to walk it. read_walk_leg checks
 * the outer shape through Fields, then fetches each value by name or position and gives it to a
 * small reader; the nested state goes the same way. The first error returns at once, so no
 * half-read leg gets out. decode_walk_leg wraps the result for the command table, which decodes
 * arguments apart from the commands themselves.
 */
#include "commands/pet/walk.h"

#include <array>
#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "json/fields.h"

namespace commands::pet {

namespace {

using json::invalid_type;

base::Result<double> read_f64(const json::Value& v) {
    // Integers count as numbers here, so 3 reads as 3.0; the text "3" is refused.
    if (!v.is_number()) return invalid_type(v, "f64");
    return v.get<double>();
}

base::Result<std::uint32_t> read_u32(const json::Value& v) {
    // A number stored as floating point is refused even when it is whole: 3.0 gives a type error,
    // 3 is accepted.
    if (v.is_number_unsigned() || v.is_number_integer()) {
        // Both integer kinds compare as signed 64-bit first: a negative
        // number never passes as a huge unsigned one.
        if (v.is_number_integer() && !v.is_number_unsigned()) {
            auto i = v.get<std::int64_t>();
            if (i < 0) return base::fail(fmt::format("invalid value: integer `{}`, expected u32", i));
        }
        // The value cannot be negative here, so reading it as unsigned keeps it. 4294967295 still
        // passes and 4294967296 is refused.
        auto u = v.get<std::uint64_t>();
        if (u > std::numeric_limits<std::uint32_t>::max())
            return base::fail(fmt::format("invalid value: integer `{}`, expected u32", u));
        return static_cast<std::uint32_t>(u);
    }
    return invalid_type(v, "u32");
}

base::Result<bool> read_bool(const json::Value& v) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    return v.get<bool>();
}

base::Result<std::optional<std::vector<double>>> read_delays(const json::Value& v) {
    // Null succeeds with an empty optional, which differs from an empty array: that gives a list
    // with no entries.
    if (v.is_null()) return std::optional<std::vector<double>>{};
    if (!v.is_array()) return invalid_type(v, "a sequence");
    std::vector<double> out;
    out.reserve(v.size());
    for (const auto& item : v) {
        auto d = read_f64(item);
        // One bad item fails the whole list; nothing is skipped or replaced.
        if (!d.ok()) return base::unexpected(std::move(d).error());
        out.push_back(*d);
    }
    return std::optional<std::vector<double>>(std::move(out));
}

// The fields of one struct, found by name in an object or by position in
// an array of exactly `names.size()` values.
template <std::size_t N>
class Fields {
public:
    // Keeps references to the value and the names, so both must outlive this object. The name
    // tables below are constants of the file and do.
    Fields(const json::Value& v, std::string_view type, const std::array<std::string_view, N>& names)
        : value_(v), type_(type), names_(names) {}

    // Must succeed before get is called: get indexes an array without testing its length and
    // treats any other value as an object. Fifteen values for a leg give "invalid length 15,
    // expected struct WalkLeg with 16 elements".
    base::Status check() const {
        if (value_.is_object()) return {};
        if (value_.is_array()) {
            if (value_.size() != N)
                return base::fail(fmt::format("invalid length {}, expected struct {} with {} elements", value_.size(),
                                              type_, N));
            return {};
        }
        return invalid_type(value_, fmt::format("struct {}", type_));
    }

    // The value of field `index`; null when absent and `optional`.
    base::Result<const json::Value*> get(std::size_t index, bool optional = false) const {
        // Static, so that the pointer returned for an absent optional field stays valid after the
        // call.
        static const json::Value null_value;
        // In the array form every position exists once check has passed, so `optional` plays no
        // part; a null there goes to the field's reader.
        if (value_.is_array()) return &value_[index];
        auto it = value_.find(std::string(names_[index]));
        if (it == value_.end()) {
            if (optional) return &null_value;
            return base::fail(fmt::format("missing field `{}`", names_[index]));
        }
        return &*it;
    }

private:
    const json::Value& value_;
    std::string_view type_;
    const std::array<std::string_view, N>& names_;
};

// A name's place in this list is both its index for READ_FIELD and its position in the array form,
// so reordering the names changes what callers may send.
constexpr std::array<std::string_view, 7> kStateNames = {"ax", "speed", "stride", "frame", "frameTime", "loops",
                                                         "modeTime"};
// The same rule holds here: "delays" stands at index 8, the index read_walk_leg uses for it.
constexpr std::array<std::string_view, 16> kLegNames = {"id",     "state",  "target",   "dir",     "top",
                                                        "frames", "animated", "perFrame", "delays", "rowMs",
                                                        "left",   "right",  "extLeft",  "extRight", "halfW",
                                                        "y"};

// Reads field `index` with `reader` into `out`, or returns its error.
#define READ_FIELD(fields, index, reader, out, ...)                         \
    do {                                                                   \
        auto field_ = (fields).get(index __VA_OPT__(, ) __VA_ARGS__);      \
        if (!field_.ok()) return base::unexpected(std::move(field_).error()); \
        auto read_ = reader(**field_);                                     \
        if (!read_.ok()) return base::unexpected(std::move(read_).error()); \
        (out) = std::move(read_).value();                                  \
    } while (0)

base::Result<protocol::WalkState> read_walk_state(const json::Value& v) {
    Fields<7> f(v, "WalkState", kStateNames);
    // Stops any other shape or length before the first field is fetched.
    if (auto ok = f.check(); !ok.ok()) return base::unexpected(std::move(ok).error());
    protocol::WalkState s;
    READ_FIELD(f, 0, read_f64, s.ax);
    READ_FIELD(f, 1, read_f64, s.speed);
    READ_FIELD(f, 2, read_f64, s.stride);
    READ_FIELD(f, 3, read_u32, s.frame);
    READ_FIELD(f, 4, read_f64, s.frame_time);
    READ_FIELD(f, 5, read_u32, s.loops);
    READ_FIELD(f, 6, read_f64, s.mode_time);
    return s;
}

}  // namespace

base::Result<WalkLeg> read_walk_leg(const json::Value& v) {
    Fields<16> f(v, "WalkLeg", kLegNames);
    if (auto ok = f.check(); !ok.ok()) return base::unexpected(std::move(ok).error());
    WalkLeg leg;
    // Fields are read in index order and the first failure is the one reported: a leg without both
    // `id` and `y` complains about `id`.
    READ_FIELD(f, 0, read_u32, leg.id);
    // The nested state picks its own form, so a leg given as an object may hold its state as an
    // array of seven values.
    READ_FIELD(f, 1, read_walk_state, leg.state);
    READ_FIELD(f, 2, read_f64, leg.target);
    READ_FIELD(f, 3, read_f64, leg.dir);
    READ_FIELD(f, 4, read_f64, leg.top);
    READ_FIELD(f, 5, read_u32, leg.frames);
    READ_FIELD(f, 6, read_bool, leg.animated);
    READ_FIELD(f, 7, read_f64, leg.per_frame);
    // The only field read as optional. When it is absent, get supplies a null, which read_delays
    // turns into an empty optional.
    READ_FIELD(f, 8, read_delays, leg.delays, true);
    READ_FIELD(f, 9, read_f64, leg.row_ms);
    READ_FIELD(f, 10, read_f64, leg.left);
    READ_FIELD(f, 11, read_f64, leg.right);
    READ_FIELD(f, 12, read_f64, leg.ext_left);
    READ_FIELD(f, 13, read_f64, leg.ext_right);
    READ_FIELD(f, 14, read_f64, leg.half_w);
    READ_FIELD(f, 15, read_f64, leg.y);
    return leg;
}

#undef READ_FIELD

base::Result<std::any> decode_walk_leg(const json::Value& value) {
    auto leg = read_walk_leg(value);
    if (!leg.ok()) return base::unexpected(std::move(leg).error());
    // The any holds a WalkLeg by value, and any_cast must name exactly that type to get it out.
    return std::any(std::move(leg).value());
}

// Takes nothing from the context: a leg that fails to decode is reported by the decoder, and a
// good one meets this refusal.
Answer pet_walk(CommandContext&) { return base::fail("pets walk in their own pages here"); }

// Succeeds instead of failing like pet_walk, so a page may ask for a stop at any time.
Answer pet_walk_stop(CommandContext&) { return json::Value(nullptr); }

}  // namespace commands::pet
