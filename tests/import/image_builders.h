// Small encoders for test fixtures: GIFs (through giflib, every frame's
// rectangle, delay, disposal and transparency under control), animated
// WebPs (lossless, through libwebp's animation encoder) and a PNG reader.
#pragma once

#include <gif_lib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/image.h"

namespace testimg {

using Colour = std::array<std::uint8_t, 3>;

// One frame for make_gif. The rectangle is in screen coordinates and may cover just part of the
// screen. A default frame has a 1×1 rectangle but no indices, so it has to be filled before it is
// encoded.
struct GifFrame {
    int x = 0, y = 0, width = 1, height = 1;
    // make_gif copies whole rows out of this by offset without checking its size, so it must hold
    // at least width × height entries.
    std::vector<std::uint8_t> indices;  // width × height palette indices
    int delay_cs = 10;                  // hundredths of a second; -1: no control block
    // Disposal and transparency travel in the control block, so both are lost when delay_cs is -1.
    int disposal = DISPOSE_DO_NOT;
    int transparent = NO_TRANSPARENT_COLOR;
    bool interlace = false;
};

// Initialises the fields by position, so their order in GifFrame matters here; disposal,
// transparency and interlace keep their defaults.
inline GifFrame filled(int x, int y, int width, int height, std::uint8_t index, int delay_cs = 10) {
    return {x, y, width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, index), delay_cs};
}

// giflib's output callback: UserData is the string handed to EGifOpen, and returning the full
// length reports that the whole block was written.
inline int write_to_string(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    return length;
}

// A GIF of a `width` × `height` screen with a 256-entry palette whose entry
// i is `palette[i]` (black beyond the list).
inline std::string make_gif(int width, int height, const std::vector<Colour>& palette, const std::vector<GifFrame>& frames) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write_to_string, &error);
    if (!gif) throw std::runtime_error("EGifOpen");
    // GIF colour tables have a power-of-two size, hence the padding to 256 whatever the length of
    // `palette`.
    std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette.size() && i < 256; ++i) colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    // Selects GIF89a, which the control blocks need. It has to come before the screen descriptor,
    // since the version is written with it.
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_OK) throw std::runtime_error("screen");
    for (const GifFrame& f : frames) {
        // A control block applies to the image that follows it, so it goes out ahead of the image
        // descriptor.
        if (f.delay_cs >= 0) {
            GraphicsControlBlock gcb{f.disposal, false, f.delay_cs, f.transparent};
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        }
        // With no local colour map, the frame's indices refer to the screen's palette.
        if (EGifPutImageDesc(gif, f.x, f.y, f.width, f.height, f.interlace, nullptr) != GIF_OK)
            throw std::runtime_error("image desc");
        // EGifPutLine takes a mutable row while the frames are const, so each row is copied here
        // first.
        std::vector<GifPixelType> row(static_cast<std::size_t>(f.width));
        auto put_row = [&](int r) {
            std::memcpy(row.data(), &f.indices[static_cast<std::size_t>(r) * f.width], row.size());
            if (EGifPutLine(gif, row.data(), f.width) != GIF_OK) throw std::runtime_error("line");
        };
        // giflib writes rows in the order they arrive, so interlacing is done by ordering them
        // here. For a height of 10 the passes send rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7,
        // 9.
        if (f.interlace) {
            const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int r = start[pass]; r < f.height; r += step[pass]) put_row(r);
        } else {
            for (int r = 0; r < f.height; ++r) put_row(r);
        }
    }
    // giflib keeps its own copy of the map from the screen descriptor call, so this one is freed
    // separately.
    GifFreeMapObject(map);
    // Closing writes the trailer through the callback, so `out` is a complete GIF only after this
    // call.
    EGifCloseFile(gif, &error);
    return out;
}

// Zeroed RGBA, so each pixel starts as transparent black. The width is widened before multiplying
// so that the byte count isn't computed in 32 bits.
inline image::Rgba blank(std::uint32_t w, std::uint32_t h) {
    image::Rgba out;
    out.width = w;
    out.height = h;
    out.pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
    return out;
}

// No bounds check: an x past the width lands in the next row, and a y past the height writes
// outside the buffer.
inline void put(image::Rgba& img, std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 4> rgba) {
    std::memcpy(&img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4], rgba.data(), 4);
}

inline std::array<std::uint8_t, 4> pixel(const image::Rgba& img, std::uint32_t x, std::uint32_t y) {
    std::array<std::uint8_t, 4> p;
    std::memcpy(p.data(), &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4], 4);
    return p;
}

// Pictures in one list must share a size, because make_webp takes the canvas and the row stride
// from the first.
struct WebpFrame {
    image::Rgba picture;
    int duration_ms = 100;
};

// A lossless animated WebP; frames must differ from their neighbours (the
// encoder merges equal ones).
inline std::string make_webp(const std::vector<WebpFrame>& frames) {
    // at() throws on an empty list, before any encoder exists.
    const int w = static_cast<int>(frames.at(0).picture.width), h = static_cast<int>(frames.at(0).picture.height);
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    // Without mixing, the encoder can't pick lossy compression for a frame, so `config` below
    // decides.
    options.allow_mixed = 0;
    options.minimize_size = 0;
    options.kmax = 1;  // every frame a key frame: decoded exactly as given
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(w, h, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    config.exact = 1;  // keep colours under transparent pixels
    int timestamp = 0;
    for (const WebpFrame& f : frames) {
        WebPPicture pic;
        WebPPictureInit(&pic);
        pic.use_argb = 1;
        pic.width = w;
        pic.height = h;
        WebPPictureImportRGBA(&pic, f.picture.pixels.data(), w * 4);
        // The timestamp is a frame's start; its duration follows from the next call. Durations 100
        // and 40 give starts 0 and 100 and an end of 140.
        if (!WebPAnimEncoderAdd(encoder, &pic, timestamp, &config)) throw std::runtime_error("webp add");
        WebPPictureFree(&pic);
        timestamp += f.duration_ms;
    }
    // The null frame closes the list and gives the last frame its duration.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder, &data)) throw std::runtime_error("webp assemble");
    std::string out(reinterpret_cast<const char*>(data.bytes), data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

// A still lossless WebP (simple format, no extended header).
inline std::string make_still_webp(const image::Rgba& picture) {
    std::uint8_t* out = nullptr;
    // The simple encoder uses default settings, so unlike in make_webp the colours under fully
    // transparent pixels may change.
    std::size_t size = WebPEncodeLosslessRGBA(picture.pixels.data(), static_cast<int>(picture.width),
                                              static_cast<int>(picture.height), static_cast<int>(picture.width * 4), &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

// Decodes an 8-bit RGBA PNG (what the converter writes).
inline image::Rgba read_png(const std::string& bytes) {
    png_image img;
    // libpng wants the struct zeroed and its version set before the header is read.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) throw std::runtime_error("png header");
    // Set between the two read calls, this makes libpng deliver four bytes per pixel; the row
    // stride of 0 below means tightly packed rows, as blank() lays them out.
    img.format = PNG_FORMAT_RGBA;
    image::Rgba out = blank(img.width, img.height);
    if (!png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr)) throw std::runtime_error("png pixels");
    return out;
}

}  // namespace testimg
