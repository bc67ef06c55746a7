/*
 * Turns pixel buffers into PNG, GIF and WebP bytes in memory, and writes bare headers that declare
 * a size without any picture data. The full encoders hand the work to libpng, giflib and libwebp,
 * with callbacks or returned buffers ending up in a string. The header builders put their bytes
 * together by hand through the small endian helpers, because a library would want real pixels.
 * Colours are 0xRRGGBBAA in pictures but 0xRRGGBB in GIF palettes.
 */
#include "image/builders.h"

#include <csetjmp>
#include <cstring>
#include <map>
#include <stdexcept>

#include <gif_lib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace image::testing {

Rgba solid(std::uint32_t w, std::uint32_t h, std::uint32_t rgba) {
    Rgba p;
    p.width = w;
    p.height = h;
    // The cast makes the product size_t from the first step, so it isn't limited to 32 bits.
    p.pixels.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) put(p, x, y, rgba);
    return p;
}

// Stores the channels by shifting, so the bytes are R, G, B, A on any byte order: 0x11223344
// becomes 11 22 33 44. The caller keeps x and y inside the picture. In a picture 3 wide, pixel (1,
// 1) starts at byte (1 * 3 + 1) * 4 = 16.
void put(Rgba& p, std::uint32_t x, std::uint32_t y, std::uint32_t rgba) {
    std::uint8_t* px = &p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 4];
    px[0] = static_cast<std::uint8_t>(rgba >> 24);
    px[1] = static_cast<std::uint8_t>(rgba >> 16);
    px[2] = static_cast<std::uint8_t>(rgba >> 8);
    px[3] = static_cast<std::uint8_t>(rgba);
}

std::uint32_t get(const Rgba& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* px = p.at(x, y);
    // The bytes are widened before shifting, since a byte of 0x80 or more shifted by 24 would not
    // fit in a signed int.
    return (std::uint32_t(px[0]) << 24) | (std::uint32_t(px[1]) << 16) | (std::uint32_t(px[2]) << 8) | px[3];
}

namespace {

void write_cb(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}
// The output is a string in memory, so there is nothing to flush.
void flush_cb(png_structp) {}
// libpng doesn't allow its error handler to return; throwing meets that and carries the message
// out.
void error_cb(png_structp, png_const_charp msg) { throw std::runtime_error(msg); }

// The rows must already be packed for the given colour type and depth. An empty palette or trns
// means that chunk is left out.
std::string write_png(std::uint32_t w, std::uint32_t h, int color_type, int depth, int interlace,
                      const std::vector<std::vector<std::uint8_t>>& rows, const std::vector<png_color>& palette,
                      const std::vector<png_byte>& trns) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, error_cb, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, write_cb, flush_cb);
    png_set_IHDR(png, info, w, h, depth, color_type, interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    png_write_info(png, info);
    std::vector<png_bytep> ptrs;
    // libpng takes non-const row pointers even for writing, hence the cast.
    for (auto& r : rows) ptrs.push_back(const_cast<png_bytep>(r.data()));
    // Takes full rows for interlaced output as well; libpng makes the Adam7 passes itself.
    png_write_image(png, ptrs.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The CRC that PNG chunks use, one bit at a time. When the low bit is set, 0u - 1 is all ones and
// lets the polynomial through; otherwise the mask is 0 and only the shift remains.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put_be32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_le16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low byte first: 0x012345 is written as 45 23 01.
void put_le24(std::string& s, std::uint32_t v) {
    put_le16(s, v & 0xFFFF);
    s.push_back(static_cast<char>((v >> 16) & 0xFF));
}
void put_le32(std::string& s, std::uint32_t v) {
    put_le16(s, v & 0xFFFF);
    put_le16(s, v >> 16);
}

int gif_write_cb(GifFileType* gif, const GifByteType* data, int n) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), n);
    // giflib compares this with the number of bytes it asked for, and a different number counts as
    // a failed write.
    return n;
}

}  // namespace

std::string png(const Rgba& p) {
    std::vector<std::vector<std::uint8_t>> rows(p.height);
    for (std::uint32_t y = 0; y < p.height; ++y)
        rows[y].assign(p.at(0, y), p.at(0, y) + static_cast<std::size_t>(p.width) * 4);
    return write_png(p.width, p.height, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_NONE, rows, {}, {});
}

std::string png_of_kind(const Rgba& p, PngKind kind) {
    std::vector<std::vector<std::uint8_t>> rows(p.height);
    switch (kind) {
        case PngKind::Grey8:
            for (std::uint32_t y = 0; y < p.height; ++y)
                for (std::uint32_t x = 0; x < p.width; ++x) rows[y].push_back(p.at(x, y)[0]);
            return write_png(p.width, p.height, PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, rows, {}, {});
        case PngKind::Rgb16Interlaced:
            for (std::uint32_t y = 0; y < p.height; ++y)
                for (std::uint32_t x = 0; x < p.width; ++x)
                    for (int c = 0; c < 3; ++c) {
                        // 16-bit PNG samples are stored high byte first, so 0x80 becomes 0x8000.
                        rows[y].push_back(p.at(x, y)[c]);
                        rows[y].push_back(0x00);
                    }
            return write_png(p.width, p.height, PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_ADAM7, rows, {}, {});
        case PngKind::PaletteTrns: {
            // Maps a colour, alpha included, to its palette index in order of first appearance;
            // pixels A, B, A give the row 0, 1, 0. Indices are one byte, which is why the picture
            // may hold at most 256 distinct colours.
            std::map<std::uint32_t, std::uint8_t> index;
            std::vector<png_color> palette;
            std::vector<png_byte> trns;
            for (std::uint32_t y = 0; y < p.height; ++y)
                for (std::uint32_t x = 0; x < p.width; ++x) {
                    std::uint32_t c = get(p, x, y);
                    auto it = index.find(c);
                    if (it == index.end()) {
                        it = index.emplace(c, static_cast<std::uint8_t>(palette.size())).first;
                        palette.push_back(png_color{static_cast<png_byte>(c >> 24), static_cast<png_byte>(c >> 16),
                                                    static_cast<png_byte>(c >> 8)});
                        // Grows in step with the palette, so entry i holds the alpha of colour i.
                        trns.push_back(static_cast<png_byte>(c));
                    }
                    rows[y].push_back(it->second);
                }
            return write_png(p.width, p.height, PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, rows, palette, trns);
        }
    }
    return {};
}

std::string png_header_only(std::uint32_t width, std::uint32_t height) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string chunk = "IHDR";
    put_be32(chunk, width);
    put_be32(chunk, height);
    // The explicit length keeps the zero bytes, at which a plain literal would end. The five bytes
    // are depth 8, colour type 6 (RGBA), then compression, filter and no interlacing.
    chunk += std::string("\x08\x06\x00\x00\x00", 5);
    // The length counts only the data, 4 + 4 + 5 = 13, while the CRC below also covers the type.
    // That is why the chunk string starts with "IHDR".
    put_be32(out, 13);
    out += chunk;
    put_be32(out, crc32(chunk));
    return out;
}

std::string gif(int screen_w, int screen_h, const std::vector<std::uint32_t>& palette,
                const std::vector<GifFrame>& frames) {
    std::string out;
    int err = 0;
    GifFileType* g = EGifOpen(&out, gif_write_cb, &err);
    // A GIF colour table holds a power of two of entries, at least 2. Five colours give a table of
    // 8, with the spare entries left black.
    int size = 2;
    while (size < static_cast<int>(palette.size())) size *= 2;
    std::vector<GifColorType> colors(size);
    for (std::size_t i = 0; i < palette.size(); ++i)
        colors[i] = GifColorType{static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>(palette[i] >> 8),
                                 static_cast<GifByteType>(palette[i])};
    ColorMapObject* map = GifMakeMapObject(size, colors.data());
    // Has to come before the screen descriptor, which writes the file header with the version in
    // it. The graphics control extension belongs to GIF89a.
    EGifSetGifVersion(g, true);
    EGifPutScreenDesc(g, screen_w, screen_h, 8, 0, map);
    for (const GifFrame& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        // In hundredths of a second, so 10 means 100 ms. A transparent index of -1 is giflib's
        // value for none.
        gcb.DelayTime = f.delay_cs;
        gcb.TransparentColor = f.transparent;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        // Goes before the image descriptor because it applies to the image that follows it.
        EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(g, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
        // EGifPutLine takes a non-const pointer, so it gets a copy and the caller's frame stays
        // untouched.
        std::vector<GifPixelType> rows(f.indices.begin(), f.indices.end());
        if (f.interlaced) {
            // giflib stores lines in the order given, so the interlaced order is made here. For a
            // height of 8 the passes write rows 0, then 4, then 2 and 6, then 1, 3, 5 and 7.
            static constexpr int kStart[] = {0, 4, 2, 1};
            static constexpr int kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < f.height; y += kStep[pass])
                    EGifPutLine(g, rows.data() + static_cast<std::size_t>(y) * f.width, f.width);
        } else {
            for (int y = 0; y < f.height; ++y) EGifPutLine(g, rows.data() + static_cast<std::size_t>(y) * f.width, f.width);
        }
    }
    // Writes the trailer, so the string is complete only after this. The encoder made its own copy
    // of the colour map, which leaves ours to be freed separately.
    EGifCloseFile(g, &err);
    GifFreeMapObject(map);
    return out;
}

std::string gif_header_only(std::uint16_t width, std::uint16_t height) {
    std::string out = "GIF89a";
    put_le16(out, width);
    put_le16(out, height);
    out += std::string("\x00\x00\x00", 3);  // no global colour table
    return out;
}

std::string webp(const Rgba& p) {
    std::uint8_t* data = nullptr;
    std::size_t n = WebPEncodeLosslessRGBA(p.pixels.data(), static_cast<int>(p.width), static_cast<int>(p.height),
                                           static_cast<int>(p.width * 4), &data);
    std::string out(reinterpret_cast<char*>(data), n);
    // libwebp allocated the buffer, so it is released with its own function once the bytes have
    // been copied.
    WebPFree(data);
    return out;
}

std::string animated_webp(const std::vector<Rgba>& frames, int delay_ms) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    // The first frame sets the canvas, so the list must not be empty and the other frames must
    // have the same size; their pixels are read with this width as the stride.
    const int w = static_cast<int>(frames.front().width), h = static_cast<int>(frames.front().height);
    WebPAnimEncoder* enc = WebPAnimEncoderNew(w, h, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const Rgba& f : frames) {
        WebPPicture pic;
        WebPPictureInit(&pic);
        // Lossless encoding works on ARGB, so this is set before the pixels are imported.
        pic.use_argb = 1;
        pic.width = w;
        pic.height = h;
        WebPPictureImportRGBA(&pic, f.pixels.data(), w * 4);
        WebPAnimEncoderAdd(enc, &pic, timestamp, &config);
        WebPPictureFree(&pic);
        timestamp += delay_ms;
    }
    // Each timestamp is a frame's start, so the last frame needs an end. Three frames at 100 ms
    // start at 0, 100 and 200, and this closing call at 300 gives the third its duration.
    WebPAnimEncoderAdd(enc, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(enc, &data);
    std::string out(reinterpret_cast<const char*>(data.bytes), data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(enc);
    return out;
}

std::string webp_header_only(std::uint32_t width, std::uint32_t height) {
    std::string chunk = "VP8X";
    // The payload is 4 bytes of flags and reserved bits plus two 3-byte sizes.
    put_le32(chunk, 10);
    chunk += std::string("\x10\x00\x00\x00", 4);  // alpha flag
    // VP8X stores each side less one, so a width of 1 is written as 0. Sides start at 1; a 0 would
    // wrap round to the largest 24-bit value.
    put_le24(chunk, width - 1);
    put_le24(chunk, height - 1);
    std::string out = "RIFF";
    // The RIFF size leaves out the tag and the size field itself: 4 for "WEBP" plus 18 for the
    // chunk makes 22, in a file of 30 bytes.
    put_le32(out, static_cast<std::uint32_t>(4 + chunk.size()));
    out += "WEBP";
    return out + chunk;
}

}  // namespace image::testing
