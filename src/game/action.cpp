/*
 * Turns the JSON of one action into a GameAction, or into the text of the first problem found.
 * parse_game_action picks the tag out of the object or array, read_tag turns it into an index, and
 * read_variant uses that index to choose the field list and the builder. read_fields first locates
 * the fields through Members, which hides the difference between the two forms, and only then
 * converts them with the small readers. Problems therefore surface in a fixed order: tag, missing
 * fields, surplus elements, then values from left to right.
 */
#include "game/action.h"

#include <array>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "json/fields.h"

namespace game {

namespace {

using json::Value;

// The position of a tag is its variant number, so this order must match kVariantNames, the cases
// of read_variant and the alternatives of GameAction: "lock" is 3 in each.
constexpr std::array<std::string_view, 10> kTags = {"equipItem",  "unequip",    "sell",     "lock",  "shopBuy",
                                                    "shopReroll", "pickPerk",   "setReserve", "setFx", "claimBounty"};

// serde-style descriptions of each alternative with fields, for a short array.
constexpr std::array<std::string_view, 10> kVariantNames = {"EquipItem",  "Unequip",  "Sell",       "Lock",  "ShopBuy",
                                                            "ShopReroll", "PickPerk", "SetReserve", "SetFx", "ClaimBounty"};

using json::invalid_type;
using json::missing_field;

// Quotes each name in backticks and joins them with commas, so {"a", "b"} gives "one of `a`, `b`".
std::string one_of(auto const& names) {
    std::string out = "one of ";
    bool first = true;
    for (std::string_view name : names) {
        if (!first) out += ", ";
        first = false;
        out += fmt::format("`{}`", name);
    }
    return out;
}

std::string elements(std::size_t n) { return n == 1 ? "1 element" : fmt::format("{} elements", n); }

// --- field readers --------------------------------------------------------------

base::Result<std::string> read_text(const Value& v) {
    if (!v.is_string()) return invalid_type(v, "a string");
    return v.get<std::string>();
}

// Null becomes an empty optional. Members::get also supplies a null for an omitted optional key,
// so both spellings end up here.
base::Result<std::optional<std::string>> read_opt_text(const Value& v) {
    if (v.is_null()) return std::optional<std::string>{};
    if (!v.is_string()) return invalid_type(v, "a string");
    return std::optional<std::string>(v.get<std::string>());
}

// A JSON integer without fraction or exponent, 0 to max.
base::Result<std::uint64_t> read_unsigned(const Value& v, std::uint64_t max, std::string_view name) {
    // Unsigned and signed storage are handled apart, so that a value above the signed 64-bit range
    // is still compared and printed correctly. A number such as 7.0 is a float and falls through
    // to the type failure.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > max) return base::fail(fmt::format("invalid value: integer `{}`, expected {}", u, name));
        return u;
    }
    if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        // The sign is tested first; otherwise the cast would turn -1 into a huge number and the
        // range test would judge the wrong value.
        if (i < 0 || static_cast<std::uint64_t>(i) > max)
            return base::fail(fmt::format("invalid value: integer `{}`, expected {}", i, name));
        return static_cast<std::uint64_t>(i);
    }
    return invalid_type(v, name);
}

base::Result<std::uint32_t> read_u32(const Value& v) {
    return static_cast<std::uint32_t>(TRY(read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32")));
}

base::Result<std::uint8_t> read_u8(const Value& v) {
    // Narrowing cannot lose bits, because the limit has already been applied: 255 passes and 256
    // fails.
    return static_cast<std::uint8_t>(TRY(read_unsigned(v, std::numeric_limits<std::uint8_t>::max(), "u8")));
}

base::Result<bool> read_bool(const Value& v) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    return v.get<bool>();
}

base::Result<std::vector<std::uint32_t>> read_u32_list(const Value& v) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    std::vector<std::uint32_t> out;
    out.reserve(v.size());
    // The first bad element ends the reading and its failure is returned for the whole list.
    for (const Value& e : v) out.push_back(TRY(read_u32(e)));
    return out;
}

base::Result<state::GearSlot> slot_named(const std::string& name) {
    if (auto slot = state::gear_slot_named(name)) return *slot;
    return base::fail(fmt::format("unknown variant `{}`, expected {}", name, one_of(state::kGearSlotNames)));
}

// A slot by name, or as a one-key map {"ring": null}; never by index.
base::Result<state::GearSlot> read_slot(const Value& v) {
    if (v.is_string()) return slot_named(v.get<std::string>());
    if (v.is_object()) {
        // The size test also guards the begin() below, which must not be dereferenced on an empty
        // object.
        if (v.size() != 1) return base::fail("invalid value: map, expected map with a single key");
        auto it = v.begin();
        state::GearSlot slot = TRY(slot_named(it.key()));
        const Value& unit = it.value();
        // The value beside the slot name carries no data: null or {} is accepted, while {"ring":
        // 1} fails.
        if (!unit.is_null() && !(unit.is_object() && unit.empty())) return invalid_type(unit, "unit");
        return slot;
    }
    return invalid_type(v, "string or map");
}

// --- the fields of one alternative ------------------------------------------------

// The members after the tag: the object's other members by key, or the
// array's further elements by position.
class Members {
public:
    // Keeps a reference, so the JSON value must outlive this object.
    Members(const Value& v, std::size_t variant) : value_(v), variant_(variant) {}

    // Checks what can be known before the fields are read; an array must
    // hold at least `count` elements after the tag. Reading then goes field
    // by field with `get`, and `finish` checks for surplus elements.
    const Value* get(std::size_t index, std::string_view name, bool optional, base::Status& status) const {
        // Static so that the returned pointer stays valid after the call.
        static const Value null_value;
        if (value_.is_array()) {
            std::size_t after_tag = value_.size() - 1;
            // Position decides here and the optional flag is not looked at: ["setReserve"] fails,
            // although {"type": "setReserve"} reads as no key.
            if (index >= after_tag) {
                status = base::fail(fmt::format("invalid length {}, expected struct variant GameAction::{} with {}",
                                                after_tag, kVariantNames[variant_], elements(field_count_)));
                return nullptr;
            }
            // Element 0 is the tag, so field 0 sits at element 1: in ["lock", 7, true] the field
            // `locked` has index 1 and is element 2.
            return &value_[index + 1];
        }
        auto it = value_.find(std::string(name));
        if (it == value_.end()) {
            if (optional) return &null_value;
            status = missing_field(name);
            return nullptr;
        }
        return &*it;
    }

    // Has to run before get and finish, which both use the count.
    void expect(std::size_t field_count) { field_count_ = field_count; }

    base::Status finish() const {
        // Only arrays are checked for surplus. Unknown keys of an object pass unnoticed, and its
        // "type" key is always one of them.
        if (value_.is_array() && value_.size() - 1 > field_count_)
            return base::fail(fmt::format("invalid length {}, expected {} in sequence", value_.size() - 1,
                                          elements(field_count_)));
        return {};
    }

    bool is_array() const { return value_.is_array(); }

private:
    const Value& value_;
    std::size_t variant_;
    std::size_t field_count_ = 0;
};

// Finds the alternative's fields in declaration order, then reads them. A
// missing field (or a short array) is reported before any value is read.
struct FieldSpec {
    std::string_view name;
    bool optional = false;
};

// N gives the number of fields to Members, and build receives the pointers in the order of specs.
// None of them is null by then, since a failed lookup has already returned.
template <std::size_t N, typename Build>
base::Result<GameAction> read_fields(Members& members, const std::array<FieldSpec, N>& specs, Build build) {
    members.expect(N);
    std::array<const Value*, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        base::Status status;
        values[i] = members.get(i, specs[i].name, specs[i].optional, status);
        if (!status.ok()) return base::unexpected(std::move(status).error());
    }
    TRY_STATUS(members.finish());
    return build(values);
}

// Works only inside a builder whose parameter is called `values`. TRY makes the builder return the
// reader's failure at once.
#define FIELD(reader, index) TRY(reader(*values[index]))

base::Result<GameAction> read_variant(std::size_t variant, Members& m) {
    switch (variant) {
        case 0:
            return read_fields<2>(m, {{{"key"}, {"item"}}}, [](auto& values) -> base::Result<GameAction> {
                // Braces evaluate their items from left to right, so a bad key is reported before
                // a bad item.
                return GameAction{act::EquipItem{FIELD(read_text, 0), FIELD(read_u32, 1)}};
            });
        case 1:
            return read_fields<2>(m, {{{"key"}, {"slot"}}}, [](auto& values) -> base::Result<GameAction> {
                return GameAction{act::Unequip{FIELD(read_text, 0), FIELD(read_slot, 1)}};
            });
        case 2:
            return read_fields<1>(m, {{{"items"}}}, [](auto& values) -> base::Result<GameAction> {
                return GameAction{act::Sell{FIELD(read_u32_list, 0)}};
            });
        case 3:
            return read_fields<2>(m, {{{"item"}, {"locked"}}}, [](auto& values) -> base::Result<GameAction> {
                return GameAction{act::Lock{FIELD(read_u32, 0), FIELD(read_bool, 1)}};
            });
        case 4:
            return read_fields<1>(m, {{{"index"}}}, [](auto& values) -> base::Result<GameAction> {
                return GameAction{act::ShopBuy{FIELD(read_u32, 0)}};
            });
        case 5:
            // With no fields, any element after the tag is surplus: ["shopReroll", 1] fails with
            // "invalid length 1, expected 0 elements in sequence".
            return read_fields<0>(m, {}, [](auto&) -> base::Result<GameAction> { return GameAction{act::ShopReroll{}}; });
        case 6:
            return read_fields<3>(m, {{{"key"}, {"row"}, {"choice"}}}, [](auto& values) -> base::Result<GameAction> {
                return GameAction{act::PickPerk{FIELD(read_text, 0), FIELD(read_u32, 1), FIELD(read_u8, 2)}};
            });
        case 7:
            return read_fields<1>(m, {{{"key", true}}}, [](auto& values) -> base::Result<GameAction> {
                // An absent or null key is a valid request: it clears the reserve.
                return GameAction{act::SetReserve{FIELD(read_opt_text, 0)}};
            });
        case 8:
            return read_fields<2>(m, {{{"key"}, {"fx", true}}}, [](auto& values) -> base::Result<GameAction> {
                return GameAction{act::SetFx{FIELD(read_text, 0), FIELD(read_opt_text, 1)}};
            });
        case 9:
            return read_fields<1>(m, {{{"id"}}}, [](auto& values) -> base::Result<GameAction> {
                return GameAction{act::ClaimBounty{FIELD(read_u32, 0)}};
            });
    }
    // Not reached with an index from read_tag, which has a case for each of its values; the
    // function still needs a return here.
    return base::fail("unknown variant");
}

#undef FIELD

base::Result<std::size_t> read_tag(const Value& tag) {
    if (!tag.is_string()) return invalid_type(tag, "variant identifier");
    const auto& name = tag.get_ref<const std::string&>();
    // The comparison is exact, so "Lock" is not accepted for "lock".
    for (std::size_t i = 0; i < kTags.size(); ++i) {
        if (kTags[i] == name) return i;
    }
    return base::fail(fmt::format("unknown variant `{}`, expected {}", name, one_of(kTags)));
}

}  // namespace

base::Result<GameAction> parse_game_action(const Value& value) {
    const Value* tag = nullptr;
    if (value.is_object()) {
        auto it = value.find("type");
        if (it == value.end()) return missing_field("type");
        tag = &*it;
    } else if (value.is_array()) {
        // An empty array has no element 0 to read, so it is reported like an object without its
        // tag.
        if (value.empty()) return missing_field("type");
        tag = &value[0];
    } else {
        return invalid_type(value, "internally tagged enum GameAction");
    }
    std::size_t variant = TRY(read_tag(*tag));
    Members members(value, variant);
    return read_variant(variant, members);
}

}  // namespace game
