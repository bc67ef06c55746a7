/*
 * Turns animated GIF and WebP images into one sheet of equal cells with a delay per kept frame,
 * and builds pet packages from a manifest and its sheet. A decoder behind FrameSource fixes the
 * frame count and delays on opening, then composes full canvases in order. convert_frames thins,
 * scales and crops those canvases and lays them out on a grid. load_manifest_package checks the
 * sheet's path, reads the bytes and hands them to convert_animation, which converts only a moving
 * image whose manifest has no layout yet. The decoders read the caller's bytes in place, so the
 * bytes must outlive them.
 */
#include "library/animation.h"

#include <gif_lib.h>
#include <sys/stat.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "library/analysis.h"
#include "library/errors.h"
#include "library/loader.h"
#include "library/source_file.h"
#include "library/text.h"

namespace library {

namespace {

// --- pictures ----------------------------------------------------------------

// RGBA pixels owned elsewhere (a decoder's canvas, a stored frame).
struct PixelView {
    const std::uint8_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // Rows are packed without padding at 4 bytes a pixel. The cast comes first so that the product
    // is computed in size_t and not in 32 bits.
    const std::uint8_t* row(std::uint32_t y) const { return data + static_cast<std::size_t>(y) * width * 4; }
};

// The view only borrows the pixels, so the picture must stay alive and keep its size while the
// view is used.
PixelView view_of(const image::Rgba& picture) { return {picture.pixels.data(), picture.width, picture.height}; }

// Every byte starts at 0, which is transparent black. The sheet relies on this: cells are filled
// only where a frame has something to show.
image::Rgba blank(std::uint32_t width, std::uint32_t height) {
    image::Rgba out;
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    return out;
}

// --- resampling ----------------------------------------------------------------

std::vector<std::uint32_t> nearest_map(std::uint32_t in, std::uint32_t out) {
    std::vector<std::uint32_t> map(out);
    const double ratio = static_cast<double>(in) / out;
    // Each output sample takes the input sample under its centre. Going from 4 to 2, the ratio is
    // 2 and the centres fall at 1.0 and 3.0, so inputs 1 and 3 are picked. The min keeps a
    // rounded-up result inside the input.
    for (std::uint32_t o = 0; o < out; ++o)
        map[o] = std::min(in - 1, static_cast<std::uint32_t>(std::floor((o + 0.5) * ratio)));
    return map;
}

// Copies whole pixels and never blends them, so the result holds no colour or alpha value that the
// source lacks. The column and row maps are worked out once and reused for every pixel.
image::Rgba nearest(PixelView src, std::uint32_t width, std::uint32_t height) {
    image::Rgba out = blank(width, height);
    const auto xs = nearest_map(src.width, width), ys = nearest_map(src.height, height);
    std::uint8_t* dst = out.pixels.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = src.row(ys[y]);
        for (std::uint32_t x = 0; x < width; ++x, dst += 4) std::memcpy(dst, row + xs[x] * 4, 4);
    }
    return out;
}

// Triangle filter weights of one axis: for each output sample, the first
// input sample it reads and the normalised weights from there.
struct Taps {
    std::uint32_t first = 0;
    std::vector<double> weights;
};

// Going from 4 samples to 2, the ratio and the scale are both 2 and the first centre is 1.0.
// Inputs 0, 1 and 2 then weigh 0.75, 0.75 and 0.25, and dividing by their sum of 1.75 gives about
// 0.43, 0.43 and 0.14.
std::vector<Taps> triangle_taps(std::uint32_t in, std::uint32_t out) {
    std::vector<Taps> taps(out);
    const double ratio = static_cast<double>(in) / out;
    // When enlarging, the ratio is below 1 and the scale stays at 1, so the kernel still reaches
    // the neighbouring input samples and blends between them.
    const double scale = std::max(ratio, 1.0);  // widen the kernel when shrinking
    for (std::uint32_t o = 0; o < out; ++o) {
        const double centre = (o + 0.5) * ratio;
        // The range is cut at both ends of the input, so samples near an edge have fewer weights.
        // Dividing by the sum below makes up for the missing part and keeps edges from turning
        // darker or more transparent.
        const auto left = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - scale)));
        const auto right = static_cast<std::int64_t>(std::min<double>(in, std::ceil(centre + scale)));
        Taps& t = taps[o];
        t.first = static_cast<std::uint32_t>(left);
        double sum = 0;
        for (std::int64_t i = left; i < right; ++i) {
            double w = std::max(0.0, 1.0 - std::abs((i + 0.5 - centre) / scale));
            t.weights.push_back(w);
            sum += w;
        }
        if (sum <= 0) {  // cannot happen for in >= 1, but never divide by zero
            t.first = std::min(in - 1, static_cast<std::uint32_t>(centre));
            t.weights.assign(1, 1.0);
            sum = 1;
        }
        // Weights that add up to 1 leave a flat area at its own value, whatever the number of
        // samples read.
        for (double& w : t.weights) w /= sum;
    }
    return taps;
}

// Rounds to the nearest value and clamps before the cast, because converting a double outside the
// range of a byte is undefined.
std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

// The filter is separable, so each axis is done on its own: the cost per pixel is the sum of the
// two tap counts, not their product. The middle picture has the new width but still the old
// height, and stays in floats so that rounding happens once, at the end.
image::Rgba triangle(PixelView src, std::uint32_t width, std::uint32_t height) {
    const auto hx = triangle_taps(src.width, width), vy = triangle_taps(src.height, height);
    // Horizontal pass into floats, then the vertical pass into bytes.
    std::vector<float> mid(static_cast<std::size_t>(width) * src.height * 4);
    for (std::uint32_t y = 0; y < src.height; ++y) {
        const std::uint8_t* row = src.row(y);
        float* out = &mid[static_cast<std::size_t>(y) * width * 4];
        for (std::uint32_t x = 0; x < width; ++x, out += 4) {
            double acc[4] = {0, 0, 0, 0};
            const Taps& t = hx[x];
            const std::uint8_t* p = row + static_cast<std::size_t>(t.first) * 4;
            // The weights belong to consecutive pixels starting at t.first, so the pointer just
            // moves on by one pixel per weight. All four channels, alpha included, get the same
            // weights.
            for (double w : t.weights) {
                for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
                p += 4;
            }
            for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(acc[c]);
        }
    }
    image::Rgba out = blank(width, height);
    std::vector<double> acc(static_cast<std::size_t>(width) * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0);
        const Taps& t = vy[y];
        // Adds up whole weighted rows instead of walking down one column at a time, which reads
        // the middle picture in memory order.
        for (std::size_t k = 0; k < t.weights.size(); ++k) {
            const float* in = &mid[(static_cast<std::size_t>(t.first) + k) * width * 4];
            const double w = t.weights[k];
            for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += w * in[i];
        }
        std::uint8_t* dst = &out.pixels[static_cast<std::size_t>(y) * width * 4];
        for (std::size_t i = 0; i < acc.size(); ++i) dst[i] = to_byte(acc[i]);
    }
    return out;
}

// --- frame sources -------------------------------------------------------------

// Composes an animation's frames one by one on its canvas. The frame count
// and every delay are known before the first frame is decoded.
class FrameSource {
public:
    // Sources are destroyed through the base type as well, so the destructor has to be virtual for
    // the decoder handles to be released.
    virtual ~FrameSource() = default;
    image::Size canvas() const { return canvas_; }
    const std::vector<FrameDelay>& delays() const { return delays_; }
    // The next frame as the whole canvas; valid until the next call.
    virtual base::Result<PixelView> next() = 0;
    // Goes back to the start, so that the following next() gives the first frame again. The canvas
    // size and the delays stay as they were found on opening.
    virtual base::Status rewind() = 0;

protected:
    image::Size canvas_;
    std::vector<FrameDelay> delays_;
};

// GifErrorString returns null for a code it doesn't know, and building a string from null is
// undefined, hence the fallback text.
std::string gif_error(int code) {
    const char* text = GifErrorString(code);
    return std::string("could not decode the GIF: ") + (text ? text : "unknown error");
}

// The read position over bytes owned by the caller. giflib keeps a pointer to this object, so it
// must stay at the same address for as long as the GIF handle is open.
struct GifReader {
    std::string_view bytes;
    std::size_t at = 0;
};

// The callback giflib reads through. It hands out at most what is left, so `at` never passes the
// end of the bytes. Once they run out it returns fewer than asked for, which giflib reports as a
// failed read; ended_cleanly builds on that.
int gif_read(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<GifReader*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), reader->bytes.size() - reader->at);
    std::memcpy(out, reader->bytes.data() + reader->at, n);
    reader->at += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Opening reads the header and the screen description, so the position must go back to 0 first.
// That is also what makes the function usable for a rewind.
base::Result<GifHandle> open_gif(GifReader& reader) {
    reader.at = 0;
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, gif_read, &error);
    if (gif == nullptr) return base::fail(gif_error(error));
    return GifHandle(gif);
}

// Skips the rest of an image's compressed data.
bool skip_raster(GifFileType* gif) {
    // giflib hands over the data block by block and sets the pointer to null at the terminating
    // empty block. Reading up to there leaves the reader at the next record, which a following
    // DGifGetRecordType needs.
    int code_size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &code_size, &block) != GIF_OK) return false;
    while (block != nullptr)
        if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
    return true;
}

// The frames and delays of a GIF from its records alone (no pixel is
// decoded), stopping once `stop_after` frames were exceeded.
struct GifOutline {
    image::Size screen;
    std::vector<FrameDelay> delays;  // one per frame seen
    std::optional<std::string> error;
};

// A file that simply ends after a complete frame (no trailer) is read as
// ending there, as viewers do.
bool ended_cleanly(const GifFileType* gif, const GifReader& reader) {
    // Both conditions are needed: the read must have failed, and every byte must have been used.
    // Only the reading of a record type is excused this way; a file that ends within an image or
    // an extension is an error.
    return gif->Error == D_GIF_ERR_READ_FAILED && reader.at == reader.bytes.size();
}

// The loop runs while the count is at most stop_after, so it returns up to stop_after + 1 frames
// and the caller can tell "exactly the limit" from "more". With stop_after 2 it reads at most 3
// frames. On an error the frames seen so far stay in the outline beside the message.
GifOutline outline_gif(std::string_view bytes, std::size_t stop_after) {
    GifOutline outline;
    GifReader reader{bytes};
    auto opened = open_gif(reader);
    if (!opened) {
        outline.error = opened.error().message;
        return outline;
    }
    GifFileType* gif = opened->get();
    outline.screen = {static_cast<std::uint32_t>(std::max(0, gif->SWidth)),
                      static_cast<std::uint32_t>(std::max(0, gif->SHeight))};
    // Holds the delay announced for the next image. It goes back to zero after each image, because
    // a graphics control extension applies only to the image that follows it.
    FrameDelay pending{0, 1};
    while (outline.delays.size() <= stop_after) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) {
            if (!ended_cleanly(gif, reader)) outline.error = gif_error(gif->Error);
            break;
        }
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) {
                outline.error = gif_error(gif->Error);
                break;
            }
            // The frame counts as soon as its descriptor is read, before its data is skipped. A
            // frame with cut-off data is therefore in the list, but the error is set as well.
            outline.delays.push_back(pending);
            pending = {0, 1};
            if (!skip_raster(gif)) {
                outline.error = gif_error(gif->Error);
                break;
            }
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) {
                outline.error = gif_error(gif->Error);
                break;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
                // GIF delays are in hundredths of a second, so a DelayTime of 7 becomes 70 ms.
                pending = {static_cast<std::uint32_t>(std::max(0, gcb.DelayTime)) * 10, 1};
            }
            // The sub-blocks of every extension, known or not, must be read to their end, or the
            // next record type would be read from the middle of the extension.
            while (ext != nullptr) {
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
                    outline.error = gif_error(gif->Error);
                    return outline;
                }
            }
        }
    }
    return outline;
}

// Composes GIF frames on a persistent canvas. Each next() first undoes the previous frame as that
// frame asked, then draws the new one over what remains, so frames can't be skipped or taken out
// of order.
class GifFrames final : public FrameSource {
public:
    static base::Result<std::unique_ptr<GifFrames>> open(std::string_view bytes, GifOutline outline,
                                                         const image::Limits& limits) {
        // The limits are checked before rewind() allocates the canvas, so an oversized screen is
        // refused without taking the memory for it.
        TRY_STATUS(image::check_limits(outline.screen, limits));
        if (outline.screen.width == 0 || outline.screen.height == 0)
            return base::fail("could not decode the GIF: its screen is empty");
        auto frames = std::unique_ptr<GifFrames>(new GifFrames(bytes, limits));
        frames->canvas_ = outline.screen;
        frames->delays_ = std::move(outline.delays);
        TRY_STATUS(frames->rewind());
        return frames;
    }

    // giflib can't seek backwards, so the file is opened anew. `last_` may keep its old value:
    // with the disposal mode reset, undo_previous has nothing to clear or restore.
    base::Status rewind() override {
        gif_ = TRY(open_gif(reader_));
        canvas_pixels_.assign(static_cast<std::size_t>(canvas_.width) * canvas_.height * 4, 0);
        saved_.clear();
        dispose_ = DISPOSAL_UNSPECIFIED;
        return {};
    }

    base::Result<PixelView> next() override {
        // Disposal waits until the next frame is asked for, because the caller still reads the
        // canvas after the previous call returned.
        undo_previous();
        // Starts afresh for each frame, so a transparent colour or disposal mode never carries
        // over from the frame before. Without a control extension every colour index is opaque.
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        GifFileType* gif = gif_.get();
        while (true) {
            GifRecordType type;
            if (DGifGetRecordType(gif, &type) != GIF_OK) return base::fail(gif_error(gif->Error));
            // The outline has already counted the frames and convert_frames asks for no more than
            // that, so reaching the trailer here is a failure and not a normal end.
            if (type == TERMINATE_RECORD_TYPE) return base::fail("could not decode the GIF: a frame is missing");
            if (type == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* ext = nullptr;
                if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return base::fail(gif_error(gif->Error));
                if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4)
                    DGifExtensionToGCB(ext[0], ext + 1, &gcb);
                while (ext != nullptr)
                    if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return base::fail(gif_error(gif->Error));
                continue;
            }
            if (type != IMAGE_DESC_RECORD_TYPE) continue;
            if (DGifGetImageDesc(gif) != GIF_OK) return base::fail(gif_error(gif->Error));
            TRY_STATUS(draw(gcb));
            return PixelView{canvas_pixels_.data(), canvas_.width, canvas_.height};
        }
    }

private:
    GifFrames(std::string_view bytes, const image::Limits& limits) : reader_{bytes}, limits_(limits) {}

    struct Rect {
        std::uint32_t x = 0, y = 0, w = 0, h = 0;
    };

    // The frame's rectangle clipped to the canvas.
    Rect clip(const GifImageDesc& d) const {
        Rect r;
        auto left = static_cast<std::uint32_t>(std::max(0, d.Left)), top = static_cast<std::uint32_t>(std::max(0, d.Top));
        // A frame wholly outside the canvas gives an empty rectangle. This test also keeps the
        // subtractions below from wrapping.
        if (left >= canvas_.width || top >= canvas_.height) return r;
        r.x = left;
        r.y = top;
        // On a canvas 100 wide, a frame at 90 with width 30 is cut to 10. Only the right and
        // bottom are cut, so column 0 and row 0 of the frame are always those of the rectangle,
        // and draw() needs no source offset.
        r.w = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(0, d.Width)), canvas_.width - left);
        r.h = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(0, d.Height)), canvas_.height - top);
        return r;
    }

    std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
        return &canvas_pixels_[(static_cast<std::size_t>(y) * canvas_.width + x) * 4];
    }

    // What the previous frame asked to leave behind.
    void undo_previous() {
        if (last_.w == 0 || last_.h == 0) {
            // The previous frame covered nothing on the canvas.
        } else if (dispose_ == DISPOSE_BACKGROUND) {
            // Clears to transparent and not to the GIF's background colour, so the area around the
            // figure stays see-through.
            for (std::uint32_t y = 0; y < last_.h; ++y) std::memset(at(last_.x, last_.y + y), 0, last_.w * 4);
        } else if (dispose_ == DISPOSE_PREVIOUS && !saved_.empty()) {
            for (std::uint32_t y = 0; y < last_.h; ++y)
                std::memcpy(at(last_.x, last_.y + y), &saved_[static_cast<std::size_t>(y) * last_.w * 4], last_.w * 4);
        }
        // The saved area belongs to one frame only. Dropping it and the mode here means a disposal
        // is carried out at most once.
        saved_.clear();
        dispose_ = DISPOSAL_UNSPECIFIED;
    }

    // Decodes the current image onto the canvas. It expects that DGifGetImageDesc has just
    // succeeded and that the previous frame's disposal is done, since it overwrites `last_` and
    // `dispose_`.
    base::Status draw(const GraphicsControlBlock& gcb) {
        GifFileType* gif = gif_.get();
        const GifImageDesc& d = gif->Image;
        // A frame's own colour table takes precedence over the table shared by the whole file.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        const auto width = static_cast<std::uint32_t>(std::max(0, d.Width));
        const auto height = static_cast<std::uint32_t>(std::max(0, d.Height));
        const Rect r = clip(d);
        last_ = r;
        dispose_ = gcb.DisposalMode;
        // The copy must be made before any pixel is drawn; afterwards the old content would be
        // gone.
        if (dispose_ == DISPOSE_PREVIOUS && r.w > 0 && r.h > 0) {
            saved_.resize(static_cast<std::size_t>(r.w) * r.h * 4);
            for (std::uint32_t y = 0; y < r.h; ++y)
                std::memcpy(&saved_[static_cast<std::size_t>(y) * r.w * 4], at(r.x, r.y + y), r.w * 4);
        }
        if (width == 0 || height == 0) {
            // There is nothing to draw, but the data must still be consumed so that the next
            // record is found.
            if (!skip_raster(gif)) return base::fail(gif_error(gif->Error));
            return {};
        }
        // A frame is decoded line by line, so its own size only costs time;
        // still refuse one no sane canvas could show.
        if (static_cast<std::uint64_t>(width) * height * 4 > limits_.max_bytes)
            return base::fail("could not decode the GIF: a frame is too large");
        if (map == nullptr) return base::fail("could not decode the GIF: a frame has no colour table");
        line_.resize(width);
        // Interlaced rows arrive in four passes. For a height of 8 the order is 0, then 4, then 2
        // and 6, then 1, 3, 5 and 7.
        static constexpr std::uint32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        const int passes = d.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const std::uint32_t start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
            for (std::uint32_t row = start; row < height; row += step) {
                if (DGifGetLine(gif, line_.data(), static_cast<int>(width)) != GIF_OK)
                    return base::fail(gif_error(gif->Error));
                // Rows below the canvas are dropped only after decoding, because the compressed
                // data is one stream and the later rows depend on having read them.
                if (row >= r.h) continue;
                std::uint8_t* dst = at(r.x, r.y + row);
                for (std::uint32_t x = 0; x < r.w; ++x, dst += 4) {
                    const int index = line_[x];
                    // A transparent index leaves what earlier frames drew at this place. An index
                    // beyond the colour table is treated the same way, so the table is never read
                    // past its end.
                    if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
                    const GifColorType& c = map->Colors[index];
                    dst[0] = c.Red;
                    dst[1] = c.Green;
                    dst[2] = c.Blue;
                    dst[3] = 255;
                }
            }
        }
        return {};
    }

    // Declared before `gif_`, so it is destroyed after the handle that points to it. The object
    // itself lives on the heap, which keeps the reader's address fixed when the owning pointer is
    // moved.
    GifReader reader_;
    image::Limits limits_;
    GifHandle gif_;
    std::vector<std::uint8_t> canvas_pixels_;
    std::vector<std::uint8_t> saved_;  // the area a "restore previous" frame covers
    std::vector<GifPixelType> line_;
    Rect last_;
    int dispose_ = DISPOSAL_UNSPECIFIED;
};

struct DemuxCloser {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct AnimDecoderCloser {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Leaves the composing, with blending and disposal, to libwebp's animation decoder. The demuxer
// serves only to learn the canvas size, the frame count and the delays up front, and is gone once
// open() returns.
class WebpFrames final : public FrameSource {
public:
    static base::Result<std::unique_ptr<WebpFrames>> open(std::string_view bytes, const image::Limits& limits) {
        WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
        std::unique_ptr<WebPDemuxer, DemuxCloser> demux(WebPDemux(&data));
        if (!demux) return base::fail("could not decode the WebP animation: the file is damaged or cut short");
        image::Size canvas{WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH),
                           WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT)};
        TRY_STATUS(image::check_limits(canvas, limits));
        const std::uint32_t count = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
        if (count > kMaxReadFrames) return base::fail("the animation has too many frames");
        auto frames = std::unique_ptr<WebpFrames>(new WebpFrames());
        frames->canvas_ = canvas;
        WebPIterator iter;
        // libwebp numbers frames from 1, hence the bounds of this loop.
        for (std::uint32_t i = 1; i <= count; ++i) {
            if (!WebPDemuxGetFrame(demux.get(), static_cast<int>(i), &iter))
                return base::fail("could not decode the WebP animation: a frame is missing");
            frames->delays_.push_back({static_cast<std::uint32_t>(std::max(0, iter.duration)), 1});
            WebPDemuxReleaseIterator(&iter);
        }
        // Without frames there is no decoder. convert_frames turns down an empty delay list before
        // it calls next(), and next() itself fails when the decoder is null.
        if (count == 0) return frames;
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) return base::fail("could not decode the WebP animation");
        // Plain RGBA, without premultiplied alpha, has the same byte order and meaning as the GIF
        // canvas, so the code after the sources treats both alike.
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        frames->decoder_.reset(WebPAnimDecoderNew(&data, &options));
        if (!frames->decoder_) return base::fail("could not decode the WebP animation: the file is damaged");
        return frames;
    }

    base::Result<PixelView> next() override {
        std::uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (!decoder_ || !WebPAnimDecoderGetNext(decoder_.get(), &pixels, &timestamp))
            return base::fail("could not decode the WebP animation: a frame is damaged");
        // The pixels are the decoder's own canvas, which it reuses for the next frame and frees
        // when it is deleted.
        return PixelView{pixels, canvas_.width, canvas_.height};
    }

    base::Status rewind() override {
        if (decoder_) WebPAnimDecoderReset(decoder_.get());
        return {};
    }

private:
    WebpFrames() = default;
    // Reads the caller's bytes, which outlive it.
    std::unique_ptr<WebPAnimDecoder, AnimDecoderCloser> decoder_;
};

// --- the conversion ------------------------------------------------------------

// Stops at the first partly transparent pixel or the 257th opaque colour.
class PixelArtTest {
public:
    bool still_pixel_art() const { return pixel_art_; }
    // Colours add up over all frames looked at, so the limit holds for the animation and not for
    // one picture. Once the answer is no it stays no, and further calls return at once.
    void look_at(PixelView frame) {
        if (!pixel_art_) return;
        const std::size_t n = static_cast<std::size_t>(frame.width) * frame.height;
        const std::uint8_t* p = frame.data;
        for (std::size_t i = 0; i < n; ++i, p += 4) {
            // The colour bytes of a fully transparent pixel can't be seen, so they don't count as
            // a colour.
            if (p[3] == 0) continue;
            if (p[3] != 255) {
                pixel_art_ = false;
                return;
            }
            const std::uint32_t rgb = (static_cast<std::uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
            // Neighbouring pixels often share a colour, and this saves a set lookup for each
            // repeat.
            if (rgb == last_) continue;
            last_ = rgb;
            if (colours_.insert(rgb).second && colours_.size() > kPixelArtColours) {
                pixel_art_ = false;
                return;
            }
        }
    }

private:
    bool pixel_art_ = true;
    // No 24-bit colour has this value, so the first opaque pixel is never taken for a repeat.
    std::uint32_t last_ = 0xFFFFFFFF;
    std::unordered_set<std::uint32_t> colours_;
};

struct Box {
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;  // right, bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
    void add(const Box& other) {
        if (other.empty()) return;
        // An empty box must be replaced, not merged: its zeros would pull left and top to 0 and
        // make the cell start at the canvas corner.
        if (empty()) {
            *this = other;
            return;
        }
        left = std::min(left, other.left);
        top = std::min(top, other.top);
        right = std::max(right, other.right);
        bottom = std::max(bottom, other.bottom);
    }
};

// A kept frame reduced to the rectangle outside which every byte is zero:
// the sheet starts out zeroed, so nothing else of the frame can show.
struct StoredFrame {
    Box box;
    std::vector<std::uint8_t> pixels;  // box.right - box.left wide
};

struct FrameBoxes {
    Box nonzero;  // any byte of the pixel set
    Box visible;  // alpha above the cell threshold
};

// Finds both boxes in one pass. A visible pixel has a non-zero alpha, so the visible box always
// lies within the non-zero one.
FrameBoxes measure(PixelView frame) {
    FrameBoxes boxes;
    // The box starts inside out, with left and top at the far edge and right and bottom at 0, so
    // the first pixel sets all four sides. A pixel at x = 5 gives left 5 and right 6. A frame
    // without such pixels keeps an empty box.
    boxes.nonzero = {frame.width, frame.height, 0, 0};
    boxes.visible = boxes.nonzero;
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* p = frame.row(y);
        for (std::uint32_t x = 0; x < frame.width; ++x, p += 4) {
            std::uint32_t word;
            // Tests the four bytes at once. memcpy avoids an unaligned read, and comparing with 0
            // doesn't depend on the byte order.
            std::memcpy(&word, p, 4);
            if (word == 0) continue;
            Box& n = boxes.nonzero;
            n.left = std::min(n.left, x), n.right = std::max(n.right, x + 1);
            n.top = std::min(n.top, y), n.bottom = std::max(n.bottom, y + 1);
            if (p[3] > kCellAlphaThreshold) {
                Box& v = boxes.visible;
                v.left = std::min(v.left, x), v.right = std::max(v.right, x + 1);
                v.top = std::min(v.top, y), v.bottom = std::max(v.bottom, y + 1);
            }
        }
    }
    return boxes;
}

// Makes a copy, because the view points into a canvas or a scaled picture that is gone by the next
// frame. An empty box stores no pixels at all.
StoredFrame store(PixelView frame, const Box& box) {
    StoredFrame out;
    out.box = box;
    if (box.empty()) return out;
    const std::uint32_t w = box.right - box.left;
    out.pixels.resize(static_cast<std::size_t>(w) * (box.bottom - box.top) * 4);
    for (std::uint32_t y = box.top; y < box.bottom; ++y)
        std::memcpy(&out.pixels[static_cast<std::size_t>(y - box.top) * w * 4], frame.row(y) + box.left * 4, w * 4);
    return out;
}

// Whether `frames` cells of `cell`'s size already hold more RGBA bytes than
// `max_bytes`: the least any sheet of them needs.
bool kept_cells_exceed(std::size_t frames, const Box& cell, std::uint64_t max_bytes) {
    // The sides are unsigned, so the cell must not be empty; the caller tests that first. As an
    // example, 10 frames of a 100 by 100 cell need at least 400,000 bytes.
    const std::uint64_t cell_bytes = static_cast<std::uint64_t>(cell.right - cell.left) * (cell.bottom - cell.top) * 4;
    return static_cast<std::uint64_t>(frames) * cell_bytes > max_bytes;
}

// Takes a source that stands at its first frame. All frames are decoded, even those that get
// dropped, since later frames build on them. The cell is the union of the visible boxes of the
// kept frames, so the figure keeps its place from cell to cell.
base::Result<AnimationSheet> convert_frames(FrameSource& source, bool gif, const image::Limits& limits) {
    const std::size_t count = source.delays().size();
    if (count == 0) return base::fail("the animation has no frames");

    std::vector<std::uint32_t> delays_ms;
    delays_ms.reserve(count);
    // Delays are cleaned up before frames are dropped, so the sums made by decimate are built from
    // the values that will really be shown.
    for (FrameDelay d : source.delays()) delays_ms.push_back(frame_delay_ms(d));
    const Decimation decimation = decimate(delays_ms);
    std::vector<bool> keep(count, false);
    for (std::uint32_t i : decimation.kept) keep[i] = true;

    // Every frame covers the whole canvas, so the first frame's size is the
    // canvas size.
    const image::Size canvas = source.canvas();
    const std::uint32_t longest = std::max(canvas.width, canvas.height);
    const bool scale = longest > kMaxFrameSide;
    std::uint32_t width = canvas.width, height = canvas.height;
    if (scale) {
        const double factor = static_cast<double>(kMaxFrameSide) / longest;
        // Both sides shrink by the same factor: a canvas twice as long as the limit and 300 high
        // becomes 150 high. The lower bound of 1 keeps a very thin canvas from losing a side
        // entirely.
        width = static_cast<std::uint32_t>(std::max(1L, std::lround(canvas.width * factor)));
        height = static_cast<std::uint32_t>(std::max(1L, std::lround(canvas.height * factor)));
    }

    // The filter depends on every kept frame, so a WebP that must shrink is
    // looked at once before its frames are scaled.
    PixelArtTest art;
    // GIFs don't need this pass, as they are always scaled by nearest neighbour. The loop ends
    // early once the answer is no, and the rewind is then needed just the same.
    if (!gif && scale) {
        for (std::size_t i = 0; i < count && art.still_pixel_art(); ++i) {
            PixelView frame = TRY(source.next());
            if (keep[i]) art.look_at(frame);
        }
        TRY_STATUS(source.rewind());
    }

    std::vector<StoredFrame> frames;
    frames.reserve(decimation.kept.size());
    Box cell;
    for (std::size_t i = 0; i < count; ++i) {
        PixelView frame = TRY(source.next());
        if (!keep[i]) continue;
        if (!gif && !scale) art.look_at(frame);
        // Declared outside the branch below, because `frame` points into it until store() has
        // copied the pixels.
        image::Rgba scaled;
        if (scale) {
            scaled = (gif || art.still_pixel_art()) ? nearest(frame, width, height) : triangle(frame, width, height);
            frame = view_of(scaled);
        }
        FrameBoxes boxes = measure(frame);
        // Measured after scaling, so the cell is in the coordinates of the frames as they are
        // stored.
        cell.add(boxes.visible);
        // The cell only grows, and every kept frame takes one: once the
        // frames seen so far make the sheet too large, the rest cannot
        // make it fit, so stop before decoding and keeping them.
        if (!cell.empty() && kept_cells_exceed(decimation.kept.size(), cell, limits.max_bytes))
            return base::fail("the animation is too large");
        // Stores the non-zero box and not the visible one: the final cell isn't known yet, and
        // faint pixels of this frame may fall inside it through the visible area of another frame.
        frames.push_back(store(frame, boxes.nonzero));
    }
    const bool pixelated = gif || art.still_pixel_art();

    // Pixels at or below the alpha threshold don't count, so an animation of nothing but very
    // faint pixels ends here too.
    if (cell.empty()) return base::fail("the animation is fully transparent");
    const std::uint32_t cell_w = cell.right - cell.left, cell_h = cell.bottom - cell.top;
    const auto n = static_cast<std::uint32_t>(frames.size());
    const SheetPlan plan = TRY(plan_animation_sheet(n, cell_w, cell_h, limits.max_bytes));

    AnimationSheet out;
    out.pixels = blank(plan.width, plan.height);
    image::Rgba& sheet = out.pixels;
    for (std::uint32_t i = 0; i < n; ++i) {
        StoredFrame& f = frames[i];
        // Cells fill row by row. With 3 columns and cells of 10 by 10, frame 4 goes to x = 10, y =
        // 10.
        const std::uint32_t ox = (i % plan.columns) * cell_w, oy = (i / plan.columns) * cell_h;
        // Only the overlap of the stored box and the cell is copied. A frame stored as empty has
        // left beyond right, so the loop below never runs and its cell stays transparent.
        const std::uint32_t left = std::max(f.box.left, cell.left), right = std::min(f.box.right, cell.right);
        const std::uint32_t top = std::max(f.box.top, cell.top), bottom = std::min(f.box.bottom, cell.bottom);
        const std::uint32_t stride = f.box.right - f.box.left;
        for (std::uint32_t y = top; left < right && y < bottom; ++y) {
            const std::uint8_t* src = &f.pixels[(static_cast<std::size_t>(y - f.box.top) * stride + (left - f.box.left)) * 4];
            std::uint8_t* dst =
                &sheet.pixels[(static_cast<std::size_t>(oy + y - cell.top) * sheet.width + ox + (left - cell.left)) * 4];
            std::memcpy(dst, src, static_cast<std::size_t>(right - left) * 4);
        }
        f.pixels = {};  // give memory back while the sheet fills
    }

    out.meta.cell_width = cell_w;
    out.meta.cell_height = cell_h;
    out.meta.columns = plan.columns;
    out.meta.frames = n;
    out.meta.delays = decimation.delays;
    // The pixels don't tell which way the figure looks, so a converted animation is always entered
    // as facing right.
    out.meta.faces = Facing::Right;
    out.meta.pixelated = pixelated;
    return out;
}

bool webp_has_animation_flag(std::string_view bytes) {
    // In an extended WebP file the first chunk name stands at offset 12 and its flags byte at
    // offset 20, where bit 2 marks an animation. The simple formats have no VP8X chunk and so
    // can't be animated. The length test covers the read of byte 20.
    return bytes.size() > 20 && bytes.substr(12, 4) == "VP8X" && (static_cast<unsigned char>(bytes[20]) & 2) != 0;
}

}  // namespace

std::uint32_t frame_delay_ms(FrameDelay delay) {
    // Delays come as fractions, so a zero denominator has to be caught before the division.
    if (delay.denominator == 0) return kReplacementDelayMs;
    const std::uint32_t ms = delay.numerator / delay.denominator;
    // A delay that is too short is replaced by the standard one and not raised to the minimum,
    // while a delay that is too long is cut to the maximum. The division drops the remainder:
    // 100/3 counts as 33 ms.
    if (ms < kShortestDelayMs) return kReplacementDelayMs;
    return std::min(ms, kLongestDelayMs);
}

Decimation decimate(const std::vector<std::uint32_t>& delays_ms) {
    Decimation out;
    const std::size_t n = delays_ms.size();
    // Rounds up, so that one frame over the limit already gives a step of 2 and the number kept
    // never exceeds the limit.
    const std::size_t step = n > kMaxSheetFrames ? (n + kMaxSheetFrames - 1) / kMaxSheetFrames : 1;
    for (std::size_t i = 0; i < n; i += step) {
        std::uint64_t sum = 0;
        // A kept frame also takes over the time of the frames dropped after it, so the animation
        // keeps its speed. With a step of 2, delays of 40, 60 and 50 keep frames 0 and 2 with 100
        // and 50, as long as no sum passes the longest delay.
        for (std::size_t k = i; k < std::min(n, i + step); ++k) sum += delays_ms[k];
        out.kept.push_back(static_cast<std::uint32_t>(i));
        out.delays.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, kLongestDelayMs)));
    }
    return out;
}

// The source must be at least 1 by 1, because the index clamp subtracts 1 from its size.
image::Rgba resize_nearest(const image::Rgba& src, std::uint32_t width, std::uint32_t height) {
    return nearest(view_of(src), width, height);
}

image::Rgba resize_triangle(const image::Rgba& src, std::uint32_t width, std::uint32_t height) {
    return triangle(view_of(src), width, height);
}

bool is_animated(std::string_view bytes, SheetFormat format) {
    switch (format) {
        case SheetFormat::Webp: return webp_has_animation_flag(bytes);
        case SheetFormat::Gif: {
            // Any error in the outline is ignored here: with two frames seen the file counts as
            // animated, and build_animation_sheet reports the damage when it reads the file in
            // full.
            GifOutline outline = outline_gif(bytes, 2);
            return outline.delays.size() >= 2;
        }
        case SheetFormat::Png: return false;
    }
    return false;
}

base::Result<SheetPlan> plan_animation_sheet(std::uint32_t frames, std::uint32_t cell_width,
                                             std::uint32_t cell_height, std::uint64_t max_bytes) {
    // Counting up in integers avoids rounding a floating square root. For 10 frames it stops at 4,
    // as 3 * 3 = 9 is too few.
    std::uint32_t square = 0;  // ceil(sqrt(frames)), exactly
    while (static_cast<std::uint64_t>(square) * square < frames) ++square;
    SheetPlan plan;
    // Wide cells may allow fewer columns than the square. A cell wider than the side limit makes
    // the division 0, which is raised to one column so that the row count can be computed; the
    // width test below then refuses it.
    plan.columns = std::max<std::uint32_t>(1, std::min(square, kMaxAnimationSheetSide / std::max<std::uint32_t>(1, cell_width)));
    // Rounds up so that a part-filled last row counts: 10 frames in 4 columns need 3 rows.
    const std::uint64_t rows = (static_cast<std::uint64_t>(frames) + plan.columns - 1) / plan.columns;
    const std::uint64_t width = static_cast<std::uint64_t>(plan.columns) * cell_width;
    const std::uint64_t height = rows * cell_height;
    // The analysis decodes the sheet under the same limits: a sheet it
    // could not read must not be written.
    if (width > kMaxAnimationSheetSide || height > kMaxAnimationSheetSide || width * height * 4 > max_bytes)
        return base::fail("the animation is too large");
    plan.width = static_cast<std::uint32_t>(width);
    plan.height = static_cast<std::uint32_t>(height);
    return plan;
}

base::Result<AnimationSheet> build_animation_sheet(std::string_view bytes, SheetFormat format) {
    return build_animation_sheet(bytes, format, sheet_decode_limits());
}

base::Result<AnimationSheet> build_animation_sheet(std::string_view bytes, SheetFormat format,
                                                  const image::Limits& limits) {
    if (format == SheetFormat::Gif) {
        GifOutline outline = outline_gif(bytes, kMaxReadFrames);
        // Tested before the error, as the outline stops reading one frame past the limit.
        if (outline.delays.size() > kMaxReadFrames) return base::fail("the animation has too many frames");
        // Damage anywhere in the file refuses the whole GIF, even when earlier frames could be
        // read.
        if (outline.error) return base::fail(*outline.error);
        auto frames = TRY(GifFrames::open(bytes, std::move(outline), limits));
        return convert_frames(*frames, true, limits);
    }
    if (format == SheetFormat::Webp) {
        auto frames = TRY(WebpFrames::open(bytes, limits));
        return convert_frames(*frames, false, limits);
    }
    return base::fail("expected an animated GIF or WebP image");
}

base::Result<ConvertedSheet> convert_animated(std::string_view bytes, SheetFormat format) {
    AnimationSheet sheet = TRY(build_animation_sheet(bytes, format));
    ConvertedSheet out;
    out.png = TRY(image::encode_png(sheet.pixels));
    // Only the PNG is needed from here on, so the raw sheet gives its memory back early.
    sheet.pixels = {};
    // The sheet must load again later like any other.
    if (out.png.size() > kMaxSheetBytes) return base::fail("the animation is too large");
    out.meta = std::move(sheet.meta);
    return out;
}

// Three cases: a manifest that already describes an animation has its layout checked against the
// sheet, a still image is checked as an ordinary sheet, and a moving image is converted. In the
// first two cases the sheet bytes are kept as they are.
base::Result<PetPackage> convert_animation(PetManifest manifest, std::string sheet) {
    // The format is read from the first 32 bytes of the data, so the file's extension plays no
    // part.
    const SheetFormat format = TRY(sniff_image_format(std::string_view(sheet).substr(0, 32)));
    if (manifest.animation) {
        const image::Size size = TRY(read_sheet_size(sheet, format));
        TRY_STATUS(check_animation_layout(*manifest.animation, size.width, size.height));
        PetPackage package{std::move(manifest), std::move(sheet), std::nullopt, format, 1};
        package.animation = package.manifest.animation;
        return package;
    }
    if (!is_animated(sheet, format)) {
        const image::Size size = TRY(read_sheet_size(sheet, format));
        const std::uint8_t version = TRY(check_sheet_size(size.width, size.height, manifest.sprite_version));
        return PetPackage{std::move(manifest), std::move(sheet), std::nullopt, format, version};
    }
    ConvertedSheet converted = TRY(convert_animated(sheet, format));
    sheet = {};
    manifest.animation = converted.meta;
    // The sheet is now a grid of animation cells, so a sprite version given for the old image no
    // longer applies.
    manifest.sprite_version.reset();
    return PetPackage{std::move(manifest), std::move(converted.png), std::move(converted.meta), SheetFormat::Png, 1};
}

namespace {

// Whether `inner` lies inside `outer`, compared part by part.
bool lies_under(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace

base::Result<PetPackage> load_manifest_package(const std::filesystem::path& folder, std::string_view manifest_text) {
    PetManifest manifest = TRY(parse_manifest(manifest_text));
    // This first check works on the text of the path alone, before the disk is touched. An absent
    // result means the path is refused.
    const std::optional<std::filesystem::path> relative = normalize_sheet_path(manifest.spritesheet_path);
    if (!relative) return base::fail("spritesheetPath must stay inside the pet folder");
    const std::filesystem::path sheet = folder / *relative;
    struct stat st {};
    // lstat doesn't follow a link in the last part of the path, so a sheet that is itself a link
    // shows up as one and is refused below.
    if (::lstat(sheet.c_str(), &st) != 0) return base::fail("missing spritesheet " + manifest.spritesheet_path);
    // Folders, links, FIFOs and devices are no sheets.
    if (!S_ISREG(st.st_mode)) return base::fail("spritesheet must be a regular file");
    std::error_code ec;
    // A folder on the way to the sheet can still be a link that leads elsewhere. Both paths are
    // resolved before they are compared, since the pet folder may itself be reached through a
    // link.
    const std::filesystem::path real_folder = std::filesystem::canonical(folder, ec);
    if (ec) return base::unexpected(io_error(ec.value()));
    const std::filesystem::path real_sheet = std::filesystem::canonical(sheet, ec);
    if (ec) return base::unexpected(io_error(ec.value()));
    if (!lies_under(real_sheet, real_folder)) return base::fail("spritesheetPath must stay inside the pet folder");
    // Reading comes after all the path checks, and the size limit keeps a huge file from being
    // loaded whole.
    std::string bytes = TRY(read_file_limited(sheet, kMaxSheetBytes));
    return convert_animation(std::move(manifest), std::move(bytes));
}

}  // namespace library
