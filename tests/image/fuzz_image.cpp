// Image decoders: any bytes, read as each format, give a picture or a
// sentence within the limits; a decoded picture survives a PNG round trip.
#include <cstdint>

#include "image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const image::Bytes bytes(data, size);
    const image::Limits limits{2048, 2048, 16u * 1024 * 1024};
    (void)image::sniff(bytes);
    for (image::Format format : {image::Format::Png, image::Format::Gif, image::Format::Webp}) {
        (void)image::read_size(bytes, format);
        auto picture = image::decode_first(bytes, format, limits);
        if (!picture.ok()) continue;
        if (picture->width > limits.max_width || picture->height > limits.max_height ||
            picture->pixels.size() != static_cast<std::size_t>(picture->width) * picture->height * 4)
            __builtin_trap();
        auto png = image::encode_png(*picture);
        if (!png.ok()) __builtin_trap();
        auto back = image::decode_first(image::Bytes(reinterpret_cast<const std::uint8_t*>(png->data()), png->size()),
                                        image::Format::Png, limits);
        if (!back.ok() || back->pixels != picture->pixels) __builtin_trap();
    }
    return 0;
}
