// Collections: named, ordered, foldable groups of pets kept in the settings.
// Each pet key sits in at most one collection; a key in none is "Unsorted".
// The keys are not checked against the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "json/json.h"
#include "settings/settings.h"

namespace collections {

inline constexpr std::string_view kDefaultName = "New collection";

namespace action {
struct Create {
    std::string name;
    std::optional<std::string> pet_key;
};
struct Rename {
    std::string id;
    std::string name;
};
struct Delete {
    std::string id;
};
struct Reorder {
    std::string id;
    std::int32_t delta = 0;
};
struct SetCollapsed {
    std::optional<std::string> id;  // none: the "Unsorted" group
    bool collapsed = false;
};
struct Assign {
    std::string pet_key;
    std::optional<std::string> collection_id;
};
struct AssignMany {
    std::vector<std::string> pet_keys;
    std::optional<std::string> collection_id;
};
}  // namespace action

// The argument of edit_collections, tagged by `type` in JSON.
using CollectionAction = std::variant<action::Create, action::Rename, action::Delete, action::Reorder,
                                      action::SetCollapsed, action::Assign, action::AssignMany>;

// Reads a CollectionAction; the error says what is wrong with the value.
base::Result<CollectionAction> read_collection_action(const json::Value& value);

// The name to store for `asked`: cleaned and cut to 40 characters ("New
// collection" when nothing is left), then " 2", " 3", ... appended until no
// other collection (`excluded` aside) has the same name, ASCII letters
// compared without case.
std::string unique_collection_name(std::string_view asked, const std::vector<settings::Collection>& list,
                                   std::optional<std::size_t> excluded);

// Takes `key` out of every collection, then appends it to the first
// collection with the target id (none, or an unknown id: the key stays
// unsorted).
void assign_to_collection(std::vector<settings::Collection>& list, const std::string& key,
                          const std::optional<std::string>& target);

// Applies `action` to the settings' collections (and unsortedCollapsed).
// `new_id` gives a create its id. Returns the new id for a create.
std::optional<std::string> apply_collection_action(settings::Settings& settings, const CollectionAction& action,
                                                   const std::string& new_id);

// A fresh collection id: 8 lower-case hexadecimal digits.
std::string new_collection_id();

}  // namespace collections
