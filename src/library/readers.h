// Typed readers of the manifest's parts, shared by pet.json and
// analysis.json. Each reads one value at the cursor; null gives none where
// the value is optional.
#pragma once

#include <optional>

#include "library/json_cursor.h"
#include "library/manifest.h"

namespace library {

struct PurrlockeExt {
    std::optional<AnimationMeta> animation;
    std::optional<Facing> run_facing;
};

jsonc::R<Facing> parse_facing(jsonc::Cursor& c);
jsonc::R<std::optional<AnimationMeta>> read_animation_meta(jsonc::Cursor& c);
jsonc::R<std::optional<PurrlockeExt>> read_purrlocke_ext(jsonc::Cursor& c);
jsonc::R<std::optional<RunFacing>> read_run_facing(jsonc::Cursor& c);

}  // namespace library
