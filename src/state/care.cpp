/*
 * Turns pets' needs and the care book into JSON and reads the care book back from text. Reading
 * goes from read_care_book, which parses the text and picks the object or the positional form,
 * through read_pets to read_needs; the first failure ends the read, so the caller gets a whole
 * book or an error. Writing goes through needs_to_value, whose five keys must stay the ones
 * read_needs asks for. No state is kept between calls.
 */
#include "state/care.h"

#include "json/fields.h"

namespace state {

json::Value needs_to_value(const Needs& n) {
    json::Value o = json::Value::object();
    o["food"] = n.food;
    o["energy"] = n.energy;
    o["fun"] = n.fun;
    o["bond"] = n.bond;
    o["asleep"] = n.asleep;
    return o;
}

void write_needs_compact(std::string& out, const Needs& needs) { out += json::write_compact(needs_to_value(needs)); }

json::Value needs_map_value(const NeedsMap& map) {
    json::Value o = json::Value::object();
    for (const auto& [key, needs] : map) o[key] = needs_to_value(needs);
    return o;
}

namespace {

// Both forms first fill `values` with pointers into `v` in the order of kKeys, so one set of
// conversions serves both. All five needs are required: a record with four fails, and the whole
// care book with it. Extra keys in an object are ignored.
base::Result<Needs> read_needs(const json::Value& v, const std::string& what) {
    static constexpr std::string_view kKeys[] = {"food", "energy", "fun", "bond", "asleep"};
    const json::Value* values[5] = {};
    if (v.is_object()) {
        for (std::size_t i = 0; i < 5; ++i) {
            auto it = v.find(std::string(kKeys[i]));
            if (it == v.end()) return base::fail(what + ": missing field `" + std::string(kKeys[i]) + "`");
            values[i] = &*it;
        }
    } else if (v.is_array()) {
        if (v.size() != 5) return base::fail(what + ": expected 5 values, got " + std::to_string(v.size()));
        for (std::size_t i = 0; i < 5; ++i) values[i] = &v[i];
    } else {
        return base::unexpected(json::type_error(what, "struct Needs", v));
    }
    Needs n;
    n.food = TRY(json::as_double(*values[0], what + ".food"));
    n.energy = TRY(json::as_double(*values[1], what + ".energy"));
    n.fun = TRY(json::as_double(*values[2], what + ".fun"));
    n.bond = TRY(json::as_double(*values[3], what + ".bond"));
    n.asleep = TRY(json::as_bool(*values[4], what + ".asleep"));
    return n;
}

base::Result<NeedsMap> read_pets(const json::Value& v) {
    if (!v.is_object()) return base::unexpected(json::type_error("pets", "a map of needs", v));
    NeedsMap map;
    for (auto it = v.begin(); it != v.end(); ++it) map[it.key()] = TRY(read_needs(it.value(), "pets." + it.key()));
    return map;
}

}  // namespace

base::Result<CareBook> read_care_book(std::string_view text) {
    json::ReadOptions options;
    options.duplicates = json::DuplicateKeys::Reject;
    // A repeat is refused in the root and in each needs record; other
    // objects (values of unknown keys) may repeat.
    options.allow_duplicate = [](const json::Path& path, std::string_view) {
        // In the positional form the pets map is element 0, so index 0 counts the same as the key
        // "pets". The path of one pet's record has two steps and refuses a repeat; anything deeper
        // may repeat.
        const bool in_pets = !path.empty() && (path[0].is("pets") || path[0].at(0));
        if (path.empty()) return false;
        if (in_pets && path.size() <= 2) return false;  // the pets map and each record
        return true;
    };
    auto parsed = json::read(text, options);
    if (!parsed.ok()) return base::fail(parsed.error().message);
    const json::Value& root = *parsed;
    CareBook book;
    if (root.is_object()) {
        // A part that is left out keeps its default, so {} and [] both read as a book with no pets
        // and a saved_at of 0.
        if (auto it = root.find("pets"); it != root.end()) book.pets = TRY(read_pets(*it));
        if (auto it = root.find("savedAt"); it != root.end())
            book.saved_at = TRY(json::as_uint<std::uint64_t>(*it, "savedAt"));
    } else if (root.is_array()) {
        if (root.size() > 2) return base::fail("expected at most 2 values, got " + std::to_string(root.size()));
        if (root.size() > 0) book.pets = TRY(read_pets(root[0]));
        if (root.size() > 1) book.saved_at = TRY(json::as_uint<std::uint64_t>(root[1], "savedAt"));
    } else {
        return base::unexpected(json::type_error("care book", "struct CareBook", root));
    }
    return book;
}

std::string care_book_pretty(const CareBook& book) {
    json::Value o = json::Value::object();
    json::Value pets = json::Value::object();
    for (const auto& [key, needs] : book.pets) pets[key] = needs_to_value(needs);
    o["pets"] = std::move(pets);
    o["savedAt"] = book.saved_at;
    return json::write_pretty(o);
}

}  // namespace state
