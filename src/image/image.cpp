#include "image/image.h"

namespace image {

std::optional<Format> sniff(Bytes) { return std::nullopt; }
const char* format_name(Format format) {
    switch (format) {
        case Format::Webp: return "webp";
        case Format::Png: return "png";
        case Format::Gif: return "gif";
    }
    return "png";
}
base::Status check_limits(Size, const Limits&) { return base::fail("not ready"); }
base::Result<Size> read_size(Bytes, Format) { return base::fail("not ready"); }
base::Result<Rgba> decode_first(Bytes, Format, const Limits&) { return base::fail("not ready"); }
Rgba crop(const Rgba&, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return {}; }
base::Result<std::string> encode_png(const Rgba&) { return base::fail("not ready"); }

}  // namespace image
