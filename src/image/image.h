// PNG, GIF and WebP decoding under limits, and PNG encoding.
//
// Every decoder checks the header's width and height against `Limits` and
// the RGBA buffer (width × height × 4) against `max_bytes` before it
// allocates pixels, so a hostile or truncated file costs an error sentence,
// never a crash or an unbounded allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace image {

enum class Format : std::uint8_t { Webp, Png, Gif };

using Bytes = std::span<const std::uint8_t>;

// Recognises a format from a file's first bytes (up to 32 are looked at).
std::optional<Format> sniff(Bytes head);
// "webp", "png", "gif".
const char* format_name(Format format);

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

struct Limits {
    std::uint32_t max_width = 8192;
    std::uint32_t max_height = 8192;
    std::uint64_t max_bytes = 128ull * 1024 * 1024;  // one RGBA buffer
};

// 8-bit RGBA, rows top to bottom, no padding (stride = width × 4).
struct Rgba {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    std::uint8_t alpha(std::uint32_t x, std::uint32_t y) const {
        return pixels[(static_cast<std::size_t>(y) * width + x) * 4 + 3];
    }
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

// Fails when width or height exceeds the limits or the RGBA buffer would.
base::Status check_limits(Size size, const Limits& limits);

// Pixel size from the header alone (GIF: the logical screen).
base::Result<Size> read_size(Bytes data, Format format);

// The first (or only) image as RGBA. For an animated GIF or WebP that is the
// first frame composed on its canvas.
base::Result<Rgba> decode_first(Bytes data, Format format, const Limits& limits = {});

// The rectangle (x, y, w, h) of `src`; the caller keeps it inside.
Rgba crop(const Rgba& src, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);

// PNG, 8 bits per channel RGBA.
base::Result<std::string> encode_png(const Rgba& picture);

}  // namespace image
