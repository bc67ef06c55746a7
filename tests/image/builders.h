// Builds small PNG, GIF and WebP files from pixels in code, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace image::testing {

// A w × h picture filled with one colour.
Rgba solid(std::uint32_t w, std::uint32_t h, std::uint32_t rgba = 0);
// Sets one pixel (0xRRGGBBAA).
void put(Rgba& picture, std::uint32_t x, std::uint32_t y, std::uint32_t rgba);
std::uint32_t get(const Rgba& picture, std::uint32_t x, std::uint32_t y);

// PNG of RGBA pixels (through libpng directly, 8-bit RGBA).
std::string png(const Rgba& picture);
// PNG of another pixel type: 8-bit grey, 16-bit RGB (optionally
// interlaced), or a palette with a tRNS entry. Values come from `picture`
// (grey takes the red channel; palette entries are the picture's first
// distinct colours, at most 256).
enum class PngKind { Grey8, Rgb16Interlaced, PaletteTrns };
std::string png_of_kind(const Rgba& picture, PngKind kind);
// Only a PNG signature and IHDR chunk (valid CRC) declaring this size.
std::string png_header_only(std::uint32_t width, std::uint32_t height);

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;  // width × height palette indices
    int transparent = -1;
    int delay_cs = 10;
    bool interlaced = false;
};
// A GIF with a global palette of RGB triples (0xRRGGBB).
std::string gif(int screen_w, int screen_h, const std::vector<std::uint32_t>& palette,
                const std::vector<GifFrame>& frames);
// Only the header and logical screen descriptor of this size.
std::string gif_header_only(std::uint16_t width, std::uint16_t height);

// Lossless WebP of RGBA pixels.
std::string webp(const Rgba& picture);
// Animated WebP; every frame covers the whole canvas.
std::string animated_webp(const std::vector<Rgba>& frames, int delay_ms = 100);
// A VP8X header claiming a canvas of this size and nothing else.
std::string webp_header_only(std::uint32_t width, std::uint32_t height);

}  // namespace image::testing
