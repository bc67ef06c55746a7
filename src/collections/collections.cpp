/*
 * Reads a JSON request into a typed action and applies it to the settings' list of collections.
 * Reading stops at the first missing or wrongly typed field, so apply_collection_action only gets
 * actions whose fields are complete. Every assignment goes through assign_to_collection, which
 * removes the key everywhere before adding it and so keeps it in at most one collection. Created
 * and renamed collections get their names from unique_collection_name. Nothing here locks or saves
 * the settings, which is left to the caller.
 */
#include "collections/collections.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "library/import.h"
#include "library/text.h"

namespace collections {

namespace {

using Object = json::Value;

// The pointer leads into `obj` and is good only while that object lives unchanged. A field that is
// present but null counts as found, and the callers' type checks then refuse it.
base::Result<const json::Value*> field(const Object& obj, std::string_view key) {
    auto it = obj.find(key);
    if (it == obj.end()) return base::fail(fmt::format("missing field `{}`", key));
    return &*it;
}

base::Result<std::string> string_field(const Object& obj, std::string_view key) {
    const json::Value* v = TRY(field(obj, key));
    if (!v->is_string()) return base::fail(fmt::format("`{}` must be a string, found {}", key, v->type_name()));
    return v->get<std::string>();
}

// Absent or null: none.
base::Result<std::optional<std::string>> optional_string_field(const Object& obj, std::string_view key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string()) return base::fail(fmt::format("`{}` must be a string or null, found {}", key, it->type_name()));
    return std::optional<std::string>(it->get<std::string>());
}

base::Result<bool> bool_field(const Object& obj, std::string_view key) {
    const json::Value* v = TRY(field(obj, key));
    if (!v->is_boolean()) return base::fail(fmt::format("`{}` must be a boolean, found {}", key, v->type_name()));
    return v->get<bool>();
}

base::Result<std::int32_t> i32_field(const Object& obj, std::string_view key) {
    const json::Value* v = TRY(field(obj, key));
    const auto bad = [&] {
        return base::fail(fmt::format("`{}` must be a whole number from -2147483648 to 2147483647", key));
    };
    // Must be tested first, because is_number_integer is also true for unsigned values. A number
    // above the 64-bit signed range would otherwise be read as a negative one and could pass the
    // range check.
    if (v->is_number_unsigned()) {
        if (v->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return bad();
        return static_cast<std::int32_t>(v->get<std::uint64_t>());
    }
    if (v->is_number_integer()) {
        const std::int64_t i = v->get<std::int64_t>();
        if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max()) return bad();
        return static_cast<std::int32_t>(i);
    }
    // Numbers with a fraction part end here, so 1.0 is refused just like 1.5, as are values that
    // are not numbers.
    return bad();
}

// One element that is not a string refuses the whole list, while an empty list is accepted.
base::Result<std::vector<std::string>> strings_field(const Object& obj, std::string_view key) {
    const json::Value* v = TRY(field(obj, key));
    if (!v->is_array()) return base::fail(fmt::format("`{}` must be a list of strings", key));
    std::vector<std::string> out;
    for (const json::Value& e : *v) {
        if (!e.is_string()) return base::fail(fmt::format("`{}` must be a list of strings", key));
        out.push_back(e.get<std::string>());
    }
    return out;
}

// ASCII letters compared without case, everything else byte for byte.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// The pointer leads into the vector, so adding or removing collections makes it invalid.
settings::Collection* find(std::vector<settings::Collection>& list, const std::string& id) {
    for (settings::Collection& c : list)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace

base::Result<CollectionAction> read_collection_action(const json::Value& value) {
    if (!value.is_object()) return base::fail(fmt::format("expected a collection action, found {}", value.type_name()));
    const std::string type = TRY(string_field(value, "type"));
    if (type == "create") {
        // Braces evaluate their fields from left to right, so when both are bad the error names
        // the first one.
        return CollectionAction{action::Create{TRY(string_field(value, "name")), TRY(optional_string_field(value, "petKey"))}};
    }
    if (type == "rename") {
        return CollectionAction{action::Rename{TRY(string_field(value, "id")), TRY(string_field(value, "name"))}};
    }
    if (type == "delete") return CollectionAction{action::Delete{TRY(string_field(value, "id"))}};
    if (type == "reorder") {
        return CollectionAction{action::Reorder{TRY(string_field(value, "id")), TRY(i32_field(value, "delta"))}};
    }
    if (type == "setCollapsed") {
        return CollectionAction{action::SetCollapsed{TRY(optional_string_field(value, "id")), TRY(bool_field(value, "collapsed"))}};
    }
    if (type == "assign") {
        return CollectionAction{
            action::Assign{TRY(string_field(value, "petKey")), TRY(optional_string_field(value, "collectionId"))}};
    }
    if (type == "assignMany") {
        return CollectionAction{
            action::AssignMany{TRY(strings_field(value, "petKeys")), TRY(optional_string_field(value, "collectionId"))}};
    }
    return base::fail(fmt::format(
        "unknown variant `{}`, expected one of `create`, `rename`, `delete`, `reorder`, `setCollapsed`, `assign`, "
        "`assignMany`",
        type));
}

std::string unique_collection_name(std::string_view asked, const std::vector<settings::Collection>& list,
                                   std::optional<std::size_t> excluded) {
    std::string base = library::clean_text(asked, library::kCollectionNameLimit);
    if (base.empty()) base = std::string(kDefaultName);
    std::string candidate = base;
    // The loop ends because the list is finite and each number gives a new candidate.
    for (std::uint64_t n = 2;; ++n) {
        bool clash = false;
        for (std::size_t i = 0; i < list.size() && !clash; ++i) {
            // A collection being renamed is not compared with itself, so keeping its name or
            // changing only the case of its letters adds no number.
            if (excluded && *excluded == i) continue;
            clash = same_name(candidate, list[i].name);
        }
        if (!clash) return candidate;
        // The number is added to the base, not to the last candidate: with "Cats" and "cats 2"
        // taken, "Cats" becomes "Cats 3". It comes after the length cut, so a name of 40
        // characters can be stored with 42.
        candidate = fmt::format("{} {}", base, n);
    }
}

void assign_to_collection(std::vector<settings::Collection>& list, const std::string& key,
                          const std::optional<std::string>& target) {
    // Runs even when the target already holds the key, which then moves to the end of that
    // collection.
    for (settings::Collection& c : list) std::erase(c.pets, key);
    if (!target) return;
    if (settings::Collection* c = find(list, *target)) c->pets.push_back(key);
}

std::optional<std::string> apply_collection_action(settings::Settings& settings, const CollectionAction& act,
                                                   const std::string& new_id) {
    auto& list = settings.collections;
    std::optional<std::string> created;
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, action::Create>) {
                settings::Collection c;
                c.id = new_id;
                // Worked out before the collection joins the list, so there is no entry of its own
                // to exclude.
                c.name = unique_collection_name(a.name, list, std::nullopt);
                list.push_back(std::move(c));
                // Must follow the push_back, because the new id is looked up in the list.
                if (a.pet_key) assign_to_collection(list, *a.pet_key, new_id);
                created = new_id;
            } else if constexpr (std::is_same_v<T, action::Rename>) {
                // Goes by index because unique_collection_name needs the position to leave out.
                for (std::size_t i = 0; i < list.size(); ++i) {
                    if (list[i].id != a.id) continue;
                    list[i].name = unique_collection_name(a.name, list, i);
                    break;
                }
            } else if constexpr (std::is_same_v<T, action::Delete>) {
                // The keys of a deleted collection go with it, and since no other collection holds
                // them, those pets become unsorted.
                std::erase_if(list, [&](const settings::Collection& c) { return c.id == a.id; });
            } else if constexpr (std::is_same_v<T, action::Reorder>) {
                auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.id == a.id; });
                // Leaves only the visitor. The function still returns, with no created id.
                if (it == list.end()) return;
                const std::int64_t i = it - list.begin();
                const std::int64_t last = static_cast<std::int64_t>(list.size()) - 1;
                // The sum is made in 64 bits, so an extreme delta cannot overflow before it is
                // clamped. In a list of four, index 1 with delta 5 goes to 3, and with delta -3 to
                // 0.
                const std::int64_t to = std::clamp<std::int64_t>(i + a.delta, 0, last);
                settings::Collection moved = std::move(*it);
                list.erase(it);
                // `to` counts positions in the list after the removal. With four collections, 3 is
                // then the end of the remaining three, so the moved one becomes last.
                list.insert(list.begin() + to, std::move(moved));
            } else if constexpr (std::is_same_v<T, action::SetCollapsed>) {
                if (!a.id) {
                    settings.unsorted_collapsed = a.collapsed;
                } else if (settings::Collection* c = find(list, *a.id)) {
                    c->collapsed = a.collapsed;
                }
            } else if constexpr (std::is_same_v<T, action::Assign>) {
                assign_to_collection(list, a.pet_key, a.collection_id);
            } else if constexpr (std::is_same_v<T, action::AssignMany>) {
                // Keys are appended in the order given. A key listed twice stays once, at its last
                // place: a, b, a ends as b, a.
                for (const std::string& key : a.pet_keys) assign_to_collection(list, key, a.collection_id);
            }
        },
        act);
    return created;
}

// The first 8 characters of a UUID stand before its first hyphen and, in version 4, are all random
// digits.
std::string new_collection_id() { return library::new_uuid_v4().substr(0, 8); }

}  // namespace collections
