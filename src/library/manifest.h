// pet.json: the checked manifest, its reader, the sheet-path rule, the fresh
// form an import writes and the in-place edits (rename, facing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "library/pet_library.h"

namespace library {

inline constexpr std::size_t kMaxManifestBytes = 65536;

// The "animation" entry of the extension object: an animation grid.
struct AnimationMeta {
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;
    std::uint32_t columns = 0;
    std::uint32_t frames = 0;
    std::vector<std::uint32_t> delays;
    Facing faces = Facing::Right;
    bool pixelated = false;
    bool operator==(const AnimationMeta&) const = default;
};

// A checked manifest.
struct PetManifest {
    std::string id;                // slug: a-z 0-9 - (_ if already valid), 1..64
    std::string display_name;      // cleaned, <= 64, never empty
    std::string description;       // cleaned, <= 400
    std::string spritesheet_path;  // trimmed text as written (passed normalize_sheet_path)
    std::optional<std::string> kind;  // cleaned, <= 32, absent when empty
    std::optional<AnimationMeta> animation;
    std::optional<std::uint8_t> sprite_version;  // 1 or 2
    std::optional<Facing> run_facing;
    bool operator==(const PetManifest&) const = default;
};

// The layout a pet view shows for this animation entry.
AnimationLayout layout_of(const AnimationMeta& meta);

// Parses pet.json bytes. Failures are one sentence each:
//   "pet.json is larger than 64 KB"
//   "pet.json is not valid JSON: <description> at line L column C"
//   "pet.json needs an id or a displayName"
//   "spriteVersionNumber must be 1 or 2"
//   "spritesheetPath must be a relative path inside the pet"
base::Result<PetManifest> parse_manifest(std::string_view bytes);

// The lexical sheet-path rule: "/" and "\" separate, "." is skipped; a drive,
// UNC/device prefix, root or ".." anywhere refuses; so does nothing left.
// The result is relative, to be joined to the pet folder.
std::optional<std::filesystem::path> normalize_sheet_path(std::string_view text);

// "right" / "left"; anything else is none.
std::optional<Facing> parse_facing(std::string_view word);

// The fresh pet.json an import writes: pretty JSON, members id, displayName,
// description, spritesheetPath ("spritesheet.<format>"), spriteVersionNumber
// (2, only for a version 2 Codex sheet), kind, purrlocke {animation,
// runFacing}. No line break after the closing brace.
std::string write_fresh_manifest(const PetManifest& manifest, SheetFormat format,
                                 std::uint8_t sheet_version);

// The two edits of an existing pet.json.
struct RenameEdit {
    std::string display_name;  // already cleaned and not empty
};
struct FacingEdit {
    Facing faces;
};
using PetEdit = std::variant<RenameEdit, FacingEdit>;

// Reads <folder>/pet.json into a generic value, moves a legacy "glimmox"
// member to "purrlocke", applies the edit, writes every object's members
// sorted by name as pretty JSON to pet.json.tmp and renames it over pet.json.
// A facing edit without purrlocke.animation object fails with
// "only GIF/WebP pets have a facing"; every failure leaves pet.json as it was.
base::Status rewrite_pet_json(const std::filesystem::path& folder, const PetEdit& edit);

// Names a bare image: the file's stem without copy numbers, or its folder's
// name for generic stems, or "New pet"; the id is slug_from_name of it.
PetManifest guess_pet_name(const std::filesystem::path& path);

}  // namespace library
