// edit_collections: the one command that changes the collections.
#pragma once

#include <any>

#include "commands/command.h"

namespace commands::manager {

// The `action` argument: std::any holding a collections::CollectionAction.
base::Result<std::any> decode_collection_action(const json::Value& value);

// Applies the action under the settings lock, then saves and announces the
// settings (also when nothing changed). Answers the new id for a create,
// else null.
Answer edit_collections(CommandContext& context);

}  // namespace commands::manager
