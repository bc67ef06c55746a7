// Every import route ends here: a manifest and the bytes of its sheet become
// a `PetPackage`. A still Codex sheet or a sheet the manifest already lays
// out as an animation goes in unchanged; an animated GIF or WebP becomes a
// PNG grid of equal cells, one frame per cell.
//
// Conversion is bounded: the canvas obeys the sheet decoder's limits, the
// frames are counted before any is decoded, only the frames that survive
// decimation are kept, each already scaled and cropped to its drawn pixels,
// and the sheet itself obeys the analysis limits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "image/image.h"
#include "library/manifest.h"
#include "library/pet_library.h"

namespace library {

inline constexpr std::uint32_t kMaxReadFrames = 1920;
inline constexpr std::uint32_t kMaxSheetFrames = 240;
inline constexpr std::uint32_t kShortestDelayMs = 20;
inline constexpr std::uint32_t kReplacementDelayMs = 100;
inline constexpr std::uint32_t kLongestDelayMs = 10'000;
inline constexpr std::uint32_t kMaxFrameSide = 512;
inline constexpr std::uint32_t kMaxAnimationSheetSide = 8192;
inline constexpr std::uint8_t kCellAlphaThreshold = 8;  // visible: alpha above this
inline constexpr std::size_t kPixelArtColours = 256;

// One pet ready to be written into the library.
struct PetPackage {
    PetManifest manifest;
    std::string sheet;  // the sheet file's bytes
    std::optional<AnimationMeta> animation;
    SheetFormat format = SheetFormat::Png;
    std::uint8_t version = 1;  // 1 or 2; animation sheets count as 1
};

// A frame's display time as a fraction of milliseconds.
struct FrameDelay {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 1;
};

// Whole milliseconds: denominator 0 or under 20 ms gives 100, over 10 s 10 s.
std::uint32_t frame_delay_ms(FrameDelay delay);

// Which frames stay on the sheet, and their delays: above 240 frames every
// step-th frame (step = ceil(n / 240)) stays and takes over the delays of
// the frames dropped after it, capped at 10 s.
struct Decimation {
    std::vector<std::uint32_t> kept;    // frame indices, ascending
    std::vector<std::uint32_t> delays;  // ms, one per kept frame
};
Decimation decimate(const std::vector<std::uint32_t>& delays_ms);

// Nearest-neighbour and triangle (linear) resampling of RGBA pictures.
image::Rgba resize_nearest(const image::Rgba& src, std::uint32_t width, std::uint32_t height);
image::Rgba resize_triangle(const image::Rgba& src, std::uint32_t width, std::uint32_t height);

// Whether sheet bytes hold an animation: a WebP whose extended header has
// the animation flag, a GIF with at least two frames; never a PNG.
bool is_animated(std::string_view bytes, SheetFormat format);

// The grid of an animation sheet: ceil(sqrt(frames)) columns, but no more
// than fit 8,192 px. Fails with "the animation is too large" when a side
// would pass 8,192 px or the RGBA pixels `max_bytes`.
struct SheetPlan {
    std::uint32_t columns = 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const SheetPlan&) const = default;
};
base::Result<SheetPlan> plan_animation_sheet(std::uint32_t frames, std::uint32_t cell_width, std::uint32_t cell_height,
                                             std::uint64_t max_bytes);

struct AnimationSheet {
    image::Rgba pixels;
    AnimationMeta meta;  // faces right
};

// Decodes an animated GIF or WebP and lays its frames out as a sheet, under
// the sheet analysis's decoder limits (or tighter ones).
base::Result<AnimationSheet> build_animation_sheet(std::string_view bytes, SheetFormat format);
base::Result<AnimationSheet> build_animation_sheet(std::string_view bytes, SheetFormat format,
                                                  const image::Limits& limits);

struct ConvertedSheet {
    std::string png;
    AnimationMeta meta;  // faces right
};

// `build_animation_sheet`, encoded as PNG (at most 40 MiB, or "the
// animation is too large").
base::Result<ConvertedSheet> convert_animated(std::string_view bytes, SheetFormat format);

// Chooses the route (animation sheet as laid out, still sheet, or
// conversion) and makes the package.
base::Result<PetPackage> convert_animation(PetManifest manifest, std::string sheet);

// A pet folder (or a dropped manifest's folder) with its manifest's text:
// finds the sheet the manifest names, inside the folder and regular, reads
// it and hands both to `convert_animation`.
base::Result<PetPackage> load_manifest_package(const std::filesystem::path& folder, std::string_view manifest_text);

}  // namespace library
