// Loading one pet folder into a library entry, and the sheet checks the
// import and the animation conversion share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "image/image.h"
#include "library/manifest.h"
#include "library/pet_library.h"

namespace library {

inline constexpr std::uint64_t kMaxSheetBytes = 40ull * 1024 * 1024;  // 41,943,040
inline constexpr std::uint32_t kSheetWidth = 1536;
inline constexpr std::uint32_t kSheetHeightV1 = 1872;
inline constexpr std::uint32_t kSheetHeightV2 = 2288;

// <folder>/.purrlocke, after moving a legacy <folder>/.glimmox there (when
// the move fails, the legacy folder is returned and a warning logged).
std::filesystem::path pet_private_dir(const std::filesystem::path& folder);

// Reads and checks pet.json, checks the sheet is a regular file inside the
// folder, reuses the cached analysis while the sheet's stamp matches (then
// only 32 bytes of the sheet are read) and otherwise checks and analyses the
// sheet anew. Does not touch any library map: insert the result yourself.
base::Result<LibraryPet> load_pet_folder(const std::filesystem::path& folder,
                                         const std::filesystem::path& private_dir, std::string_view key,
                                         PetSource source);

// A whole sheet file: regular files only ("spritesheet must be a regular
// file"), never more than kMaxSheetBytes + 1 read ("spritesheet is larger
// than 40 MB").
base::Result<std::string> read_sheet_file(const std::filesystem::path& path);

// "expected a WebP, PNG or GIF image" unless the first bytes name a format.
base::Result<SheetFormat> sniff_image_format(std::string_view head);

// Width and height from the image header alone.
base::Result<image::Size> read_sheet_size(std::string_view bytes, SheetFormat format);

// The sheet version of a 1536 × 1872 (1) or 1536 × 2288 (2) sheet, checked
// against the manifest's spriteVersionNumber.
base::Result<std::uint8_t> check_sheet_size(std::uint32_t width, std::uint32_t height,
                                            std::optional<std::uint8_t> sprite_version);

// "animation data in pet.json doesn't match its spritesheet" unless cells are
// 1..512 px, columns >= 1, frames 1..240 == delays, and the size fits.
base::Status check_animation_layout(const AnimationMeta& meta, std::uint32_t width, std::uint32_t height);

// columns × cellWidth by ceil(frames / columns) × cellHeight (32-bit
// arithmetic; columns >= 1).
image::Size animation_sheet_size(const AnimationMeta& meta);

}  // namespace library
