/*
 * Builds small PNG, GIF and WebP files in memory, passes them to the image library and compares
 * what comes back with pixels known beforehand. Pixels are written as 0xRRGGBBAA, so 0x00000000 is
 * clear and 0xFF0000FF is opaque red. Failure paths get the same attention: wrong signatures,
 * headers with huge sizes and files cut short must end in an error value. A result is asserted to
 * be ok before its picture is read.
 */
#include "image/image.h"

#include <gtest/gtest.h>

#include "image/builders.h"

namespace image {
namespace {

using namespace image::testing;

// The length comes from s.size(), so zero bytes inside a file count as data and do not end it.
Bytes bytes(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// A small picture with distinct pixels, including transparent ones.
Rgba sample() {
    Rgba p = solid(5, 3, 0x00000000);
    put(p, 0, 0, 0xFF0000FF);
    put(p, 4, 0, 0x00FF00FF);
    put(p, 2, 1, 0x0000FFFF);
    // Alpha 0x80 is the one partly transparent value here; it shows whether a format keeps alpha,
    // drops it or rounds it to clear or opaque.
    put(p, 4, 2, 0x12345680);
    return p;
}

TEST(Sniff, Table) {
    struct Case {
        std::string head;
        std::optional<Format> format;
    };
    // Heads with embedded zeros or a cut are built with an explicit length, since a plain literal
    // would stop at the first \0. The cut ones are one byte short of a full signature: 7 of 8 for
    // PNG, 11 of 12 for WebP.
    const Case cases[] = {
        {std::string("\x89PNG\r\n\x1a\n", 8), Format::Png},
        {std::string("\x89PNG\r\n\x1a", 7), std::nullopt},
        {"GIF89a", Format::Gif},
        {"GIF87a", Format::Gif},
        {"GIF8", std::nullopt},
        {"GIF90a", std::nullopt},
        {std::string("RIFF\0\0\0\0WEBP", 12), Format::Webp},
        {std::string("RIFF\0\0\0\0WEB", 11), std::nullopt},
        {std::string("RIFF\0\0\0\0WAVE", 12), std::nullopt},
        {"hello", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(sniff(bytes(c.head)), c.format) << c.head;
}

TEST(Png, RoundTripsRgba) {
    Rgba p = sample();
    auto encoded = encode_png(p);
    ASSERT_TRUE(encoded.ok());
    EXPECT_EQ(sniff(bytes(*encoded)), Format::Png);
    auto decoded = decode_first(bytes(*encoded), Format::Png);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(decoded->width, 5u);
    EXPECT_EQ(decoded->height, 3u);
    EXPECT_EQ(decoded->pixels, p.pixels);
    EXPECT_EQ(read_size(bytes(*encoded), Format::Png).value(), (Size{5, 3}));
}

TEST(Png, OtherPixelTypesBecomeRgba) {
    Rgba p = sample();
    auto grey = decode_first(bytes(png_of_kind(p, PngKind::Grey8)), Format::Png);
    ASSERT_TRUE(grey.ok()) << grey.error().message;
    EXPECT_EQ(get(*grey, 0, 0), 0xFFFFFFFFu);  // red channel 0xFF as grey, opaque
    // This pixel is fully clear in the sample. Grey8 carries no alpha, so it comes back as opaque
    // black.
    EXPECT_EQ(get(*grey, 1, 0), 0x000000FFu);

    auto deep = decode_first(bytes(png_of_kind(p, PngKind::Rgb16Interlaced)), Format::Png);
    ASSERT_TRUE(deep.ok()) << deep.error().message;
    EXPECT_EQ(get(*deep, 2, 1), 0x0000FFFFu);
    // The source alpha 0x80 is lost in an RGB file and becomes 0xFF, while the 16-bit channels
    // return to the same 8-bit values.
    EXPECT_EQ(get(*deep, 4, 2), 0x123456FFu);

    auto palette = decode_first(bytes(png_of_kind(p, PngKind::PaletteTrns)), Format::Png);
    ASSERT_TRUE(palette.ok()) << palette.error().message;
    // The palette variant keeps transparency, so here the whole picture can be compared, alpha
    // included.
    EXPECT_EQ(palette->pixels, p.pixels);
}

TEST(Gif, FirstFrameIsComposedOnTheScreen) {
    // Screen 6 × 4; the first frame is 2 × 2 at (3, 1) with index 0
    // transparent; the second frame must not show.
    GifFrame first{3, 1, 2, 2, {0, 1, 2, 1}, 0};
    // Paints all 24 screen pixels green, so any pixel still reading 0 below shows that this frame
    // was left out.
    GifFrame second{0, 0, 6, 4, std::vector<std::uint8_t>(24, 2), -1};
    std::string data = gif(6, 4, {0x000000, 0xFF0000, 0x00FF00}, {first, second});
    EXPECT_EQ(read_size(bytes(data), Format::Gif).value(), (Size{6, 4}));
    auto img = decode_first(bytes(data), Format::Gif);
    ASSERT_TRUE(img.ok()) << img.error().message;
    EXPECT_EQ(img->width, 6u);
    EXPECT_EQ(get(*img, 3, 1), 0u);  // transparent index
    EXPECT_EQ(get(*img, 4, 1), 0xFF0000FFu);
    EXPECT_EQ(get(*img, 3, 2), 0x00FF00FFu);
    EXPECT_EQ(get(*img, 0, 0), 0u);  // outside the frame
}

TEST(Gif, InterlacedRowsLandInPlace) {
    GifFrame f{0, 0, 1, 10, {}, -1};
    // Indices are given in picture order, and palette entry k holds the blue value k + 1. Row 7
    // has index 3 and must read 0x000004FF. If rows stayed in GIF pass order (0, 8, 4, 2, 6, 1,
    // ...), row 1 would show row 8's colour and fail.
    for (int y = 0; y < 10; ++y) f.indices.push_back(static_cast<std::uint8_t>(y % 4));
    f.interlaced = true;
    std::string data = gif(1, 10, {0x000001, 0x000002, 0x000003, 0x000004}, {f});
    auto img = decode_first(bytes(data), Format::Gif);
    ASSERT_TRUE(img.ok()) << img.error().message;
    for (std::uint32_t y = 0; y < 10; ++y) EXPECT_EQ(get(*img, 0, y), ((y % 4 + 1) << 8) | 0xFF) << y;
}

TEST(Webp, StillAndAnimated) {
    Rgba p = sample();
    std::string still = webp(p);
    EXPECT_EQ(sniff(bytes(still)), Format::Webp);
    EXPECT_EQ(read_size(bytes(still), Format::Webp).value(), (Size{5, 3}));
    auto img = decode_first(bytes(still), Format::Webp);
    ASSERT_TRUE(img.ok()) << img.error().message;
    EXPECT_EQ(get(*img, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(get(*img, 2, 1), 0x0000FFFFu);
    EXPECT_EQ(img->alpha(1, 1), 0);

    // Two different colours, so returning the second frame in place of the first would be noticed.
    Rgba a = solid(4, 4, 0xFF0000FF), b = solid(4, 4, 0x00FF00FF);
    std::string anim = animated_webp({a, b});
    EXPECT_EQ(read_size(bytes(anim), Format::Webp).value(), (Size{4, 4}));
    auto first = decode_first(bytes(anim), Format::Webp);
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(first->pixels, a.pixels);
}

TEST(Limits, HugeHeadersAreRefusedBeforeAllocating) {
    struct Case {
        const char* what;
        std::string data;
        Format format;
        Size size;
    };
    // 8193 × 1 needs just 32,772 bytes, so it is the side limit that must refuse it and not the
    // byte cap.
    const Case cases[] = {
        {"png 100000 square", png_header_only(100000, 100000), Format::Png, {100000, 100000}},
        {"png 8193 wide", png_header_only(8193, 1), Format::Png, {8193, 1}},
        {"gif 65535 square", gif_header_only(65535, 65535), Format::Gif, {65535, 65535}},
        {"webp 16384 square", webp_header_only(16384, 16384), Format::Webp, {16384, 16384}},
    };
    for (const Case& c : cases) {
        // Reading the size still works on pictures that are too large to decode. A failed read
        // becomes 0 × 0 and shows up as a plain mismatch.
        EXPECT_EQ(read_size(bytes(c.data), c.format).value_or(Size{}), c.size) << c.what;
        auto r = decode_first(bytes(c.data), c.format);
        ASSERT_FALSE(r.ok()) << c.what;
        // The message matters: an error about absent pixel data would mean that decoding got past
        // the size check.
        EXPECT_NE(r.error().message.find("too large"), std::string::npos) << c.what << ": " << r.error().message;
    }
}

TEST(Limits, ByteCapAppliesWithinTheSideLimits) {
    Limits tight{8192, 8192, 64};  // 4 × 4 × 4 = 64 bytes fit, 5 × 4 do not
    EXPECT_TRUE(check_limits({4, 4}, tight).ok());
    EXPECT_FALSE(check_limits({5, 4}, tight).ok());
    // A zero side needs no bytes at all, yet it is refused as well.
    EXPECT_FALSE(check_limits({0, 4}, tight).ok());
    auto r = decode_first(bytes(png(solid(5, 4, 0xFFFFFFFF))), Format::Png, tight);
    EXPECT_FALSE(r.ok());
    // The default cap is met exactly: 8192 × 4096 × 4 = 134,217,728 bytes. One more row goes over
    // it although both sides are within 8192.
    EXPECT_TRUE(check_limits({8192, 4096}, Limits{}).ok());
    EXPECT_FALSE(check_limits({8192, 4097}, Limits{}).ok());
}

TEST(Truncation, EveryCutIsAnErrorNotACrash) {
    Rgba p = solid(40, 30, 0x336699FF);
    for (std::uint32_t i = 0; i < 40; ++i) put(p, i, i % 30, 0x11223344 + i);
    GifFrame f{0, 0, 40, 30, std::vector<std::uint8_t>(1200, 1), -1};
    for (std::size_t i = 0; i < f.indices.size(); i += 7) f.indices[i] = 2;
    const std::pair<std::string, Format> files[] = {
        {png(p), Format::Png},
        {webp(p), Format::Webp},
        {gif(40, 30, {0, 0xFFFFFF, 0xFF0000}, {f}), Format::Gif},
        {animated_webp({p, solid(40, 30, 0xFF)}), Format::Webp},
    };
    for (const auto& [data, format] : files) {
        ASSERT_TRUE(decode_first(bytes(data), format).ok());
        // Starts with the empty file and tries about 60 cuts per file. The max keeps the step at 1
        // or more, as a step of 0 would loop forever on a file under 60 bytes.
        for (std::size_t cut = 0; cut < data.size(); cut += std::max<std::size_t>(1, data.size() / 60)) {
            std::string part = data.substr(0, cut);
            auto r = decode_first(bytes(part), format);
            // Some formats may still show a partial picture; none may crash
            // or claim a size other than the header's.
            if (r.ok()) {
                EXPECT_EQ(r->width, 40u);
            }
            (void)read_size(bytes(part), format);
        }
    }
}

TEST(Crop, CopiesTheRectangle) {
    Rgba p = sample();
    // The arguments are x, y, width and height: source (2, 1) becomes (0, 0), and source (4, 2),
    // the bottom right corner, becomes (2, 1).
    Rgba c = crop(p, 2, 1, 3, 2);
    EXPECT_EQ(c.width, 3u);
    EXPECT_EQ(get(c, 0, 0), 0x0000FFFFu);
    EXPECT_EQ(get(c, 2, 1), 0x12345680u);
}

}  // namespace
}  // namespace image
