// libFuzzer target: any bytes as an animated GIF or WebP (the first byte
// picks the format), decoded and laid out under small limits so the fuzzer
// spends its time on the decoders' logic rather than on huge canvases.
#include <cstdint>
#include <string_view>

#include "library/animation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto format = (data[0] & 1) ? library::SheetFormat::Gif : library::SheetFormat::Webp;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const image::Limits limits{1024, 1024, 4u << 20};
    (void)library::is_animated(bytes, format);
    (void)library::build_animation_sheet(bytes, format, limits);
    return 0;
}
