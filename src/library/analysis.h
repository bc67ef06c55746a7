// Sheet analysis and its caches: rows, boxes, run facing, thumbnail, and the
// analysis.json / thumb.png files in the pet's private folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "image/image.h"
#include "library/manifest.h"
#include "library/pet_library.h"

namespace library {

inline constexpr std::uint32_t kCellWidth = 192;
inline constexpr std::uint32_t kCellHeight = 208;
inline constexpr std::uint32_t kColumns = 8;
inline constexpr std::uint32_t kAnalysisFormat = 2;
inline constexpr std::uint8_t kVisibleAlpha = 9;

// The decoder limits of one analysis.
image::Limits sheet_decode_limits();

struct Analysis {
    std::optional<std::uint32_t> analysis;  // format number; 2 when written now
    std::string stamp;
    std::uint8_t version = 1;
    std::string hash;  // SHA-256 of the sheet bytes, 64 lower-case hex
    std::vector<RowInfo> rows;
    std::optional<RunFacing> run;
    bool operator==(const Analysis&) const = default;
};

struct CellOrigin {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

// Decodes the sheet (first image), measures its rows, decides the run facing,
// writes thumb.png then analysis.json into `private_dir` (each through a
// temporary file and a rename) and returns the record.
base::Result<Analysis> analyse_sheet(const std::filesystem::path& sheet_path, std::string_view bytes,
                                     SheetFormat format, std::uint8_t version,
                                     const std::optional<AnimationMeta>& animation,
                                     std::optional<Facing> run_facing,
                                     const std::filesystem::path& private_dir);

// The rows of a decoded sheet (no files, no facing).
std::vector<RowInfo> analyse_rows(const image::Rgba& sheet, const std::optional<AnimationMeta>& animation);

// The box of visible pixels (alpha >= 9) over the given cells.
RowInfo measure_rows(const image::Rgba& sheet, std::span<const CellOrigin> origins, std::uint32_t cell_w,
                     std::uint32_t cell_h, std::uint32_t frames);

// Frames of an empty Codex row, by row index.
std::uint32_t default_frames(std::size_t row);

// "<size>-<mtime in ns since 1970>" (0 for times before 1970).
std::string file_stamp(std::uint64_t size, std::int64_t mtime_ns);
// The stamp of a file's own metadata (links not followed when `follow` is false).
base::Result<std::string> file_stamp(const std::filesystem::path& path, bool follow);

// Reads analysis.json bytes; anything that is not an Analysis gives none.
std::optional<Analysis> read_analysis(std::optional<std::string_view> bytes);

// The cached record when it has format 2, the same stamp and a regular
// thumb.png beside it; otherwise none.
std::optional<Analysis> reuse_cached_analysis(std::optional<Analysis> cached, std::string_view stamp,
                                              const std::filesystem::path& private_dir);

// Compact JSON of the record.
std::string write_analysis(const Analysis& analysis);

// The run facing of a Codex sheet from its run rows' pixels, or none.
std::optional<RunFacing> detect_run_facing(const image::Rgba& sheet, const std::vector<RowInfo>& rows);

}  // namespace library
