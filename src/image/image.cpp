/*
 * Turns the first picture of PNG, WebP or GIF data into RGBA pixels, and RGBA pixels into PNG. The
 * caller names the format, which sniff can find, and decode_first hands the data to that format's
 * decoder. The decoders pass the picture's size through check_limits before they size the pixel
 * buffer. libpng reports errors by a long jump, so its calls are kept in run_png and
 * run_png_write, which work through a job struct pointing at buffers in the calling function. The
 * WebP and GIF code checks return values instead and has to release its decoder on each way out.
 */
#include "image/image.h"

#include <csetjmp>
#include <cstring>
#include <string>

#include <gif_lib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

namespace image {
namespace {

std::string size_text(std::uint64_t w, std::uint64_t h) {
    return std::to_string(w) + "\u00D7" + std::to_string(h);
}

// --- PNG ------------------------------------------------------------------------

struct PngSource {
    Bytes data;
    // Never passes data.size(), because png_read_fn checks the length before it advances; the
    // subtraction there relies on this.
    std::size_t pos = 0;
};

// Carries the input, the limits and the results across libpng's C callbacks, which get it back as
// a plain pointer.
struct PngJob {
    PngSource source;
    Limits limits;
    Size size;
    std::vector<std::uint8_t>* pixels = nullptr;  // owned by the caller's frame
    std::vector<png_bytep>* rows = nullptr;
    std::string error;
};

// libpng requires that this function doesn't return. The first message is kept, and the temporary
// string is destroyed at the end of its statement, before the jump would skip its destructor.
void png_error_fn(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    if (job->error.empty()) job->error = std::string("PNG: ") + message;
    png_longjmp(png, 1);
}

// Drops warnings, which libpng would otherwise print to stderr.
void png_warning_fn(png_structp, png_const_charp) {}

// libpng expects exactly `length` bytes or no return at all. With 10 bytes of data and pos at 6, a
// request for 8 exceeds the 4 that are left, and png_error jumps out before the copy.
void png_read_fn(png_structp png, png_bytep out, png_size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    PngSource& src = job->source;
    if (length > src.data.size() - src.pos) png_error(png, "the data ends early");
    std::memcpy(out, src.data.data() + src.pos, length);
    src.pos += length;
}

// The libpng calls live here, where nothing with a destructor is created
// after setjmp; buffers belong to the caller's frame.
bool run_png(PngJob& job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, png_error_fn, png_warning_fn);
    if (!png) {
        job.error = "PNG: out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        job.error = "PNG: out of memory";
        return false;
    }
    // Returns zero when first called and non-zero when png_error_fn jumps back here. It must come
    // before the reading calls below, since any of them may jump. png and info aren't changed
    // after this point, so both can still be used for the cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, job.limits.max_width, job.limits.max_height);
    // These two bound what chunks other than the pixels may cost: how many are kept, and at most 8
    // MiB for one of them.
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 8u * 1024 * 1024);
    png_set_read_fn(png, &job, png_read_fn);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, &interlace, nullptr, nullptr);
    job.size = Size{width, height};
    if (auto st = check_limits(job.size, job.limits); !st.ok()) {
        job.error = st.error().message;
        // This exit doesn't go through the jump, so it has to free the structs itself.
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    // From here every colour type is brought to four 8-bit channels. Expanding turns palette
    // entries into RGB, small grey depths into 8 bits and tRNS into alpha. A 16-bit grey pixel
    // without tRNS goes from 2 bytes to 1, then to 3 as RGB and to 4 with alpha.
    png_set_expand(png);
    png_set_strip_16(png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Opaque alpha is added only if the file has none of its own; with a tRNS chunk, the expansion
    // above already produces it.
    if (!(color_type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the transforms to the row layout, so it must follow all of them and precede
    // png_get_rowbytes.
    png_read_update_info(png, info);
    // The row pointers below are width × 4 bytes apart, so a longer row would overrun its place
    // and, at the last row, the buffer.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "unexpected pixel layout");

    // Sized before the row pointers are taken, because a resize may move the block. At a width of
    // 10, row 3 starts at byte 120.
    job.pixels->resize(static_cast<std::size_t>(width) * height * 4);
    job.rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        (*job.rows)[y] = job.pixels->data() + static_cast<std::size_t>(y) * width * 4;
    png_read_image(png, job.rows->data());
    // Reads on to the end of the file, so data cut off after the pixels still counts as an error.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The size in the IHDR chunk, which must come first.
base::Result<Size> png_header_size(Bytes data) {
    // The minimum is 29 bytes: 8 of signature, 8 for the chunk's length and type, and 13 of
    // content. The type therefore stands at offset 12.
    if (data.size() < 8 + 8 + 13 || std::memcmp(data.data() + 12, "IHDR", 4) != 0)
        return base::fail("PNG: the header is missing");
    // Each byte is widened before the shift, so a high bit can't land in the sign of an int. The
    // bytes 00 00 01 40 give 320.
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) | (std::uint32_t(data[at + 2]) << 8) |
               std::uint32_t(data[at + 3]);
    };
    if (be32(8) != 13) return base::fail("PNG: the header is not valid");
    Size size{be32(16), be32(20)};
    // PNG allows sizes from 1 to 2^31 - 1.
    if (size.width == 0 || size.height == 0 || size.width > 0x7FFFFFFFu || size.height > 0x7FFFFFFFu)
        return base::fail("PNG: the header is not valid");
    return size;
}

base::Result<Rgba> decode_png(Bytes data, const Limits& limits) {
    // The header is checked against the limits before libpng runs; libpng's
    // own user limits then guard the same sizes while it decodes.
    Size header = TRY(png_header_size(data));
    TRY_STATUS(check_limits(header, limits));
    // The buffers live here rather than in run_png, so they are destroyed normally even when
    // libpng jumps out of its calls.
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    PngJob job;
    job.source.data = data;
    job.limits = limits;
    job.pixels = &pixels;
    job.rows = &rows;
    if (!run_png(job)) return base::fail(job.error.empty() ? "PNG: cannot decode" : job.error);
    Rgba out;
    out.width = job.size.width;
    out.height = job.size.height;
    out.pixels = std::move(pixels);
    return out;
}

struct PngSink {
    std::string bytes;
};

// May be called many times for one picture; the pieces are appended in order.
void png_write_fn(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->bytes.append(reinterpret_cast<const char*>(data), length);
}

// Has nothing to flush, but must be passed: without it libpng uses its own flush, which takes the
// io pointer for a FILE*.
void png_flush_fn(png_structp) {}

struct PngWriteJob {
    const Rgba* picture = nullptr;
    PngSink* sink = nullptr;
    std::vector<png_bytep>* rows = nullptr;
    std::string error;
};

// Separate from png_error_fn because the pointer behind the error handler is a PngWriteJob here,
// and the cast must match.
void png_write_error_fn(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngWriteJob*>(png_get_error_ptr(png));
    if (job->error.empty()) job->error = std::string("PNG: ") + message;
    png_longjmp(png, 1);
}

// Needs a picture whose pixel count matches its size, which encode_png checks first. It follows
// the same jump and cleanup pattern as run_png.
bool run_png_write(PngWriteJob& job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, png_write_error_fn, png_warning_fn);
    if (!png) {
        job.error = "PNG: out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        job.error = "PNG: out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const Rgba& p = *job.picture;
    png_set_write_fn(png, job.sink, png_write_fn, png_flush_fn);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    job.rows->resize(p.height);
    // libpng's row type isn't const, though writing without transforms only reads the rows; hence
    // the const_cast.
    for (std::uint32_t y = 0; y < p.height; ++y)
        (*job.rows)[y] = const_cast<png_bytep>(p.pixels.data() + static_cast<std::size_t>(y) * p.width * 4);
    png_write_image(png, job.rows->data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// --- WebP -----------------------------------------------------------------------

base::Result<Size> webp_size(Bytes data) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK)
        return base::fail("WebP: the header is not valid");
    if (features.width <= 0 || features.height <= 0) return base::fail("WebP: the header is not valid");
    return Size{static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height)};
}

base::Result<Rgba> decode_webp(Bytes data, const Limits& limits) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK || features.width <= 0 ||
        features.height <= 0)
        return base::fail("WebP: the header is not valid");
    Size size{static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height)};
    TRY_STATUS(check_limits(size, limits));

    Rgba out;
    out.width = size.width;
    out.height = size.height;
    if (!features.has_animation) {
        out.pixels.resize(static_cast<std::size_t>(size.width) * size.height * 4);
        // Gets the buffer's size as well as its stride, so the decoder refuses to write past the
        // end. It returns null on failure.
        if (!WebPDecodeRGBAInto(data.data(), data.size(), out.pixels.data(), out.pixels.size(),
                                static_cast<int>(size.width * 4)))
            return base::fail("WebP: the image data is damaged");
        return out;
    }

    // An animation: the first frame composed on the canvas. The decoder
    // allocates the canvas itself, which the check above has bounded.
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return base::fail("WebP: decoder version mismatch");
    // The same byte order as Rgba, with colours not multiplied by alpha, so the canvas can be
    // copied as it is.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPData webp_data{data.data(), data.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&webp_data, &options);
    if (!decoder) return base::fail("WebP: the animation is not valid");
    WebPAnimInfo info;
    // The copy below takes its length from `size`, so a canvas of another size must be refused
    // before it.
    if (!WebPAnimDecoderGetInfo(decoder, &info) || info.canvas_width != size.width ||
        info.canvas_height != size.height) {
        WebPAnimDecoderDelete(decoder);
        return base::fail("WebP: the animation is not valid");
    }
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderHasMoreFrames(decoder) || !WebPAnimDecoderGetNext(decoder, &frame, &timestamp) || !frame) {
        WebPAnimDecoderDelete(decoder);
        return base::fail("WebP: the animation has no readable frame");
    }
    // The frame belongs to the decoder, so it has to be copied before the decoder is deleted.
    out.pixels.assign(frame, frame + static_cast<std::size_t>(size.width) * size.height * 4);
    WebPAnimDecoderDelete(decoder);
    return out;
}

// --- GIF ------------------------------------------------------------------------

struct GifSource {
    Bytes data;
    std::size_t pos = 0;
};

// Near the end it hands over what is left: with 5 bytes remaining and 8 wanted it returns 5, and
// giflib treats the short count as a read error.
int gif_read_fn(GifFileType* gif, GifByteType* out, int length) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    if (length <= 0) return 0;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), src->data.size() - src->pos);
    std::memcpy(out, src->data.data() + src->pos, n);
    src->pos += n;
    return static_cast<int>(n);
}

// GifErrorString returns null for a code it doesn't know.
std::string gif_error(int code) {
    const char* text = GifErrorString(code);
    return std::string("GIF: ") + (text ? text : "cannot decode");
}

// Closes the handle on every return path, and does nothing if opening failed. It must not be
// copied, or the handle would be closed twice.
struct GifCloser {
    GifFileType* gif = nullptr;
    ~GifCloser() {
        if (gif) {
            int err = 0;
            DGifCloseFile(gif, &err);
        }
    }
};

// Opening already reads the logical screen, so no record has to be read. A screen of zero width or
// height is passed on unchanged.
base::Result<Size> gif_size(Bytes data) {
    GifSource src{data};
    int err = 0;
    GifCloser closer{DGifOpen(&src, gif_read_fn, &err)};
    if (!closer.gif) return base::fail(gif_error(err));
    return Size{static_cast<std::uint32_t>(closer.gif->SWidth), static_cast<std::uint32_t>(closer.gif->SHeight)};
}

base::Result<Rgba> decode_gif(Bytes data, const Limits& limits) {
    GifSource src{data};
    int err = 0;
    GifCloser closer{DGifOpen(&src, gif_read_fn, &err)};
    GifFileType* gif = closer.gif;
    if (!gif) return base::fail(gif_error(err));
    Size canvas{static_cast<std::uint32_t>(gif->SWidth), static_cast<std::uint32_t>(gif->SHeight)};
    TRY_STATUS(check_limits(canvas, limits));

    // Palette indexes run from 0 to 255, so -1 matches none and every pixel counts as opaque.
    int transparent = -1;
    // Walks the records up to the first image, remembering the transparent index from a graphics
    // control extension on the way. The loop ends by returning.
    while (true) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return base::fail(gif_error(gif->Error));
        if (type == TERMINATE_RECORD_TYPE) return base::fail("GIF: the file holds no image");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return base::fail(gif_error(gif->Error));
            if (code == GRAPHICS_EXT_FUNC_CODE && ext) {
                GraphicsControlBlock gcb;
                // The first byte of the block is its length and the content follows, hence ext +
                // 1.
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks must be read off before the next record can be; the end is
            // marked by a null ext.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return base::fail(gif_error(gif->Error));
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(gif) == GIF_ERROR) return base::fail(gif_error(gif->Error));
        const GifImageDesc& desc = gif->Image;
        if (desc.Width <= 0 || desc.Height <= 0) return base::fail("GIF: the first image is empty");
        Size frame{static_cast<std::uint32_t>(desc.Width), static_cast<std::uint32_t>(desc.Height)};
        // The frame has a size of its own, which sets the length of `line` and `order`, so the
        // check of the canvas doesn't cover it.
        TRY_STATUS(check_limits(frame, limits));
        // The image's own colour table takes precedence over the shared one.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map) return base::fail("GIF: the image has no colour table");

        Rgba out;
        out.width = canvas.width;
        out.height = canvas.height;
        // Starts fully transparent, and pixels that the frame doesn't cover or marks as
        // transparent stay that way.
        out.pixels.assign(static_cast<std::size_t>(canvas.width) * canvas.height * 4, 0);
        std::vector<GifPixelType> line(frame.width);

        // Interlaced images come in four passes of rows.
        std::vector<std::uint32_t> order;
        order.reserve(frame.height);
        if (desc.Interlace) {
            // For a height of 10 the passes give rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5,
            // 7 and 9.
            static constexpr std::uint32_t kStart[] = {0, 4, 2, 1};
            static constexpr std::uint32_t kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (std::uint32_t y = kStart[pass]; y < frame.height; y += kStep[pass]) order.push_back(y);
        } else {
            for (std::uint32_t y = 0; y < frame.height; ++y) order.push_back(y);
        }
        for (std::uint32_t row : order) {
            // Rows outside the canvas are read too, because the compressed data is one stream and
            // later rows depend on it.
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return base::fail(gif_error(gif->Error));
            std::int64_t cy = static_cast<std::int64_t>(desc.Top) + row;
            if (cy < 0 || cy >= canvas.height) continue;
            for (std::uint32_t x = 0; x < frame.width; ++x) {
                // Clips the frame to the canvas: at Left 90 on a canvas 100 wide, x from 0 to 9 is
                // drawn and the rest skipped.
                std::int64_t cx = static_cast<std::int64_t>(desc.Left) + x;
                if (cx < 0 || cx >= canvas.width) continue;
                int index = line[x];
                // An index past the end of the colour table is skipped as well, which keeps the
                // lookup below within the table.
                if (index == transparent || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                std::uint8_t* px = &out.pixels[(static_cast<std::size_t>(cy) * canvas.width + cx) * 4];
                px[0] = c.Red;
                px[1] = c.Green;
                px[2] = c.Blue;
                px[3] = 255;
            }
        }
        return out;
    }
}

}  // namespace

// Each comparison is preceded by its own length check, so short input gives no format instead of a
// read past the end.
std::optional<Format> sniff(Bytes head) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const std::size_t n = head.size();
    if (n >= 8 && std::memcmp(head.data(), kPng, 8) == 0) return Format::Png;
    if (n < 6) return std::nullopt;
    if (std::memcmp(head.data(), "GIF87a", 6) == 0 || std::memcmp(head.data(), "GIF89a", 6) == 0) return Format::Gif;
    // Bytes 4 to 7 hold the RIFF size and aren't compared. WebP therefore needs 12 bytes to be
    // recognised.
    if (n >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WEBP", 4) == 0)
        return Format::Webp;
    return std::nullopt;
}

const char* format_name(Format format) {
    switch (format) {
        case Format::Webp: return "webp";
        case Format::Png: return "png";
        case Format::Gif: return "gif";
    }
    return "png";
}

base::Status check_limits(Size size, const Limits& limits) {
    if (size.width == 0 || size.height == 0) return base::fail("the image has no pixels");
    if (size.width > limits.max_width || size.height > limits.max_height)
        return base::fail("the image is too large (" + size_text(size.width, size.height) + "; at most " +
                          size_text(limits.max_width, limits.max_height) + ")");
    // Computed in 64 bits so that large sizes don't wrap. With the default limits, 8192×4096 needs
    // exactly 128 MiB and passes, while 8192×8192 needs 256 MiB and is refused although both sides
    // are allowed.
    if (static_cast<std::uint64_t>(size.width) * size.height * 4 > limits.max_bytes)
        return base::fail("the image is too large (" + size_text(size.width, size.height) + " needs more than " +
                          std::to_string(limits.max_bytes / (1024 * 1024)) + " MiB)");
    return {};
}

// Applies no limits, so a caller who goes on to allocate from the result has to call check_limits.
base::Result<Size> read_size(Bytes data, Format format) {
    switch (format) {
        case Format::Png: {
            if (!sniff(data.first(std::min<std::size_t>(data.size(), 8))))
                return base::fail("PNG: the signature is missing");
            return png_header_size(data);
        }
        case Format::Webp: return webp_size(data);
        case Format::Gif: return gif_size(data);
    }
    return base::fail("unknown image format");
}

// The format is taken as given and not compared with sniff's answer.
base::Result<Rgba> decode_first(Bytes data, Format format, const Limits& limits) {
    switch (format) {
        case Format::Png: return decode_png(data, limits);
        case Format::Webp: return decode_webp(data, limits);
        case Format::Gif: return decode_gif(data, limits);
    }
    return base::fail("unknown image format");
}

// Copies row by row, since the two pictures have different strides. From a source 10 wide, a crop
// 2 wide at (3, 1) starts at byte (1 × 10 + 3) × 4 = 52 and copies 8 bytes per row.
Rgba crop(const Rgba& src, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    Rgba out;
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::uint32_t row = 0; row < h; ++row)
        std::memcpy(&out.pixels[static_cast<std::size_t>(row) * w * 4], src.at(x, y + row), static_cast<std::size_t>(w) * 4);
    return out;
}

base::Result<std::string> encode_png(const Rgba& picture) {
    // The row pointers are computed from width and height alone, so a pixel buffer of another
    // length would be read out of bounds.
    if (picture.width == 0 || picture.height == 0 ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
        return base::fail("PNG: nothing to encode");
    PngSink sink;
    std::vector<png_bytep> rows;
    PngWriteJob job;
    job.picture = &picture;
    job.sink = &sink;
    job.rows = &rows;
    if (!run_png_write(job)) return base::fail(job.error.empty() ? "PNG: cannot encode" : job.error);
    // The move is needed because a member isn't moved out implicitly on return.
    return std::move(sink.bytes);
}

}  // namespace image
