#include "buddy/action.h"

#include <array>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "json/fields.h"

namespace buddy {

std::string_view routine_kind_name(RoutineKind kind) { return kind == RoutineKind::Evening ? "evening" : "morning"; }

namespace {

using json::Value;

constexpr std::size_t kVariants = std::variant_size_v<BuddyAction>;

template <std::size_t... I>
constexpr std::array<std::string_view, kVariants> wire_names(std::index_sequence<I...>) {
    return {std::variant_alternative_t<I, BuddyAction>::kWire...};
}
constexpr std::array<std::string_view, kVariants> kWireNames = wire_names(std::make_index_sequence<kVariants>{});

using json::invalid_type;
using json::invalid_value;
using json::missing_field;

template <std::size_t N>
std::string one_of(const std::array<std::string_view, N>& names, std::string_view joiner) {
    std::string out;
    for (std::size_t i = 0; i < N; ++i) {
        if (i) out += joiner;
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

base::Result<std::uint64_t> read_unsigned(const Value& v, std::uint64_t max, std::string_view expected) {
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > max) return invalid_value(v, expected);
        return v.get<std::uint64_t>();
    }
    if (v.is_number_integer()) {
        // A signed whole number: values built in the program are signed even
        // when not negative ("-0" reads as 0).
        const std::int64_t n = v.get<std::int64_t>();
        if (n < 0 || static_cast<std::uint64_t>(n) > max) return invalid_value(v, expected);
        return static_cast<std::uint64_t>(n);
    }
    return invalid_type(v, expected);
}

base::Status read_field(const Value& v, std::string& out) {
    if (!v.is_string()) return invalid_type(v, "a string");
    out = v.get<std::string>();
    return {};
}
base::Status read_field(const Value& v, std::uint32_t& out) {
    out = static_cast<std::uint32_t>(TRY(read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32")));
    return {};
}
base::Status read_field(const Value& v, std::uint64_t& out) {
    out = TRY(read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64"));
    return {};
}
base::Status read_field(const Value& v, bool& out) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    out = v.get<bool>();
    return {};
}
base::Status read_field(const Value& v, std::optional<std::uint32_t>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    std::uint32_t n = 0;
    TRY_STATUS(read_field(v, n));
    out = n;
    return {};
}

constexpr std::array<std::string_view, 2> kRoutines{"morning", "evening"};

base::Result<RoutineKind> routine_named(const std::string& name) {
    if (name == "morning") return RoutineKind::Morning;
    if (name == "evening") return RoutineKind::Evening;
    return base::fail(fmt::format("unknown variant `{}`, expected {}", name, one_of(kRoutines, " or ")));
}

base::Status read_field(const Value& v, RoutineKind& out) {
    if (v.is_string()) {
        out = TRY(routine_named(v.get<std::string>()));
        return {};
    }
    // Also the one-key object form, {"evening": null}.
    if (v.is_object()) {
        if (v.size() != 1) return invalid_value(v, "map with a single key");
        const auto& inner = v.begin().value();
        const RoutineKind kind = TRY(routine_named(v.begin().key()));
        if (!inner.is_null() && !(inner.is_object() && inner.empty()))
            return invalid_type(inner, "unit variant");
        out = kind;
        return {};
    }
    return invalid_type(v, "string or map");
}

template <typename T>
bool is_optional_field(const T*) { return false; }
template <typename T>
bool is_optional_field(const std::optional<T>*) { return true; }

// Reads the fields of `S` from the object's keys, in the object's order; the
// first bad value refuses, then a required field that never came.
template <typename S>
base::Result<BuddyAction> read_variant(const Value& object) {
    S out{};
    constexpr auto fields = S::fields();
    constexpr std::size_t n = std::tuple_size_v<decltype(fields)>;
    std::array<bool, n> seen{};
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        base::Status status;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (([&] {
                 if (!status.ok() || std::get<I>(fields).key != key) return;
                 seen[I] = true;
                 status = read_field(it.value(), out.*(std::get<I>(fields).member));
             }()),
             ...);
        }(std::make_index_sequence<n>{});
        if (!status.ok()) return base::unexpected(std::move(status).error());
    }
    base::Status missing;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (([&] {
             if (!missing.ok() || seen[I]) return;
             if (!is_optional_field(&(out.*(std::get<I>(fields).member))))
                 missing = missing_field(std::get<I>(fields).key);
         }()),
         ...);
    }(std::make_index_sequence<n>{});
    if (!missing.ok()) return base::unexpected(std::move(missing).error());
    return BuddyAction{std::move(out)};
}

using Reader = base::Result<BuddyAction> (*)(const Value&);
template <std::size_t... I>
constexpr std::array<Reader, kVariants> readers(std::index_sequence<I...>) {
    return {&read_variant<std::variant_alternative_t<I, BuddyAction>>...};
}

void write_field(Value& o, std::string_view key, const std::string& v) { o[std::string(key)] = v; }
void write_field(Value& o, std::string_view key, std::uint32_t v) { o[std::string(key)] = v; }
void write_field(Value& o, std::string_view key, std::uint64_t v) { o[std::string(key)] = v; }
void write_field(Value& o, std::string_view key, bool v) { o[std::string(key)] = v; }
void write_field(Value& o, std::string_view key, const std::optional<std::uint32_t>& v) {
    o[std::string(key)] = v ? Value(*v) : Value(nullptr);
}
void write_field(Value& o, std::string_view key, RoutineKind v) { o[std::string(key)] = std::string(routine_kind_name(v)); }

}  // namespace

std::string_view buddy_action_name(const BuddyAction& action) { return kWireNames[action.index()]; }

base::Result<BuddyAction> parse_buddy_action(const Value& value) {
    if (!value.is_object()) return invalid_type(value, "internally tagged enum BuddyAction");
    auto tag = value.find("type");
    if (tag == value.end()) return missing_field("type");
    if (!tag->is_string()) return invalid_type(*tag, "variant identifier");
    const std::string& name = tag->get_ref<const std::string&>();
    static constexpr auto kReaders = readers(std::make_index_sequence<kVariants>{});
    for (std::size_t i = 0; i < kVariants; ++i)
        if (kWireNames[i] == name) return kReaders[i](value);
    return base::fail(fmt::format("unknown variant `{}`, expected one of {}", name, one_of(kWireNames, ", ")));
}

Value buddy_action_to_value(const BuddyAction& action) {
    return std::visit(
        [](const auto& a) {
            using S = std::decay_t<decltype(a)>;
            Value o = Value::object();
            o["type"] = std::string(S::kWire);
            std::apply([&](const auto&... f) { (write_field(o, f.key, a.*(f.member)), ...); }, S::fields());
            return o;
        },
        action);
}

}  // namespace buddy
