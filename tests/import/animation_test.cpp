/*
 * Checks how an animated GIF or WebP becomes one sheet of equal cells plus the data needed to play
 * it. The first tests take single steps: correcting delays, thinning out frames, resampling and
 * planning the grid. Later ones send whole files through build_animation_sheet, where frames are
 * composed on a canvas, shrunk, cropped to a shared box and laid out row by row. The last group
 * goes through convert_animation, which decides from the manifest and the file whether to keep the
 * bytes as they are or to build a new PNG sheet. Expected sizes and pixels are worked out by hand,
 * apart from one random test that builds its own reference sheet.
 */
#include "library/animation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "import/child_peak.h"
#include "import/image_builders.h"
#include "support/temp_dir.h"

namespace library {
namespace {

using testimg::Colour;
using testimg::GifFrame;
using Pixel = std::array<std::uint8_t, 4>;

// Entries 1 to 4 match kRed, kGreen, kBlue and kYellow, so tests can cycle through visible colours
// with 1 + i % 4. Changing their order breaks the expected pixels. Index 0 often serves as the
// transparent one.
const std::vector<Colour> kPalette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {9, 9, 9}};
const Pixel kClear = {0, 0, 0, 0};
const Pixel kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255}, kYellow = {255, 255, 0, 255};

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure the
// test goes on with an empty sheet, and the decoder's message is already logged.
AnimationSheet sheet_of(const std::string& bytes, SheetFormat format) {
    auto sheet = build_animation_sheet(bytes, format);
    EXPECT_TRUE(sheet.ok()) << sheet.error().message;
    return sheet.ok() ? std::move(*sheet) : AnimationSheet{};
}

// Success gives an empty string, so comparing with an expected message also fails when the file
// was wrongly accepted.
std::string error_of(const std::string& bytes, SheetFormat format) {
    auto sheet = build_animation_sheet(bytes, format);
    return sheet.ok() ? "" : sheet.error().message;
}

// The pixel at (x, y) of cell i of a sheet.
Pixel cell_pixel(const AnimationSheet& s, std::uint32_t i, std::uint32_t x, std::uint32_t y) {
    // With 3 columns, cell 4 is column 1, row 1. i may lie past the last frame as long as the grid
    // has that cell, which is how the empty cells are checked.
    const std::uint32_t col = i % s.meta.columns, row = i / s.meta.columns;
    return testimg::pixel(s.pixels, col * s.meta.cell_width + x, row * s.meta.cell_height + y);
}

// --- delays and decimation -----------------------------------------------------

TEST(AnimationDelays, ShortMissingAndLongDelaysAreCorrected) {
    struct Case {
        FrameDelay delay;
        std::uint32_t ms;
    };
    // Delays are fractions of milliseconds. Anything under 20 ms becomes 100 ms, and the test is
    // made on the exact fraction: 199/10 is 19.9 and too short, 200/10 is 20 and stays. A zero
    // denominator also gives 100, and 10,000 is the ceiling.
    const Case cases[] = {
        {{0, 1}, 100},      {{10, 1}, 100},      {{19, 1}, 100},       {{20, 1}, 20},   {{199, 10}, 100},
        {{200, 10}, 20},    {{60'000, 1}, 10'000}, {{10'000, 1}, 10'000}, {{50, 0}, 100}, {{333, 1}, 333},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_delay_ms(c.delay), c.ms) << c.delay.numerator << "/" << c.delay.denominator;
}

TEST(AnimationDecimation, UpTo240FramesAllStay) {
    const Decimation d = decimate(std::vector<std::uint32_t>(240, 40));
    EXPECT_EQ(d.kept.size(), 240u);
    EXPECT_EQ(d.delays, std::vector<std::uint32_t>(240, 40));
}

TEST(AnimationDecimation, KeptFramesTakeOverTheDelaysOfDroppedOnes) {
    std::vector<std::uint32_t> delays(241);
    // Each delay is different, so a sum shows exactly which frames went into it.
    for (std::size_t i = 0; i < delays.size(); ++i) delays[i] = static_cast<std::uint32_t>(20 + i);
    const Decimation d = decimate(delays);
    // 241 frames are one too many, so every second one stays: 0, 2, ... 240, which makes 121. A
    // kept frame is shown for its own time plus that of the frames dropped after it, so the
    // playing time stays the same unless a cap applies.
    ASSERT_EQ(d.kept.size(), 121u);
    EXPECT_EQ(d.kept[1], 2u);
    EXPECT_EQ(d.delays[0], 20u + 21u);
    EXPECT_EQ(d.delays[1], 22u + 23u);
    EXPECT_EQ(d.delays.back(), 260u);  // frame 240 alone

    // 1920 frames need a step of 8 to come down to 240. The sum is 72,000 ms, so the ceiling has
    // to be applied after adding as well as before.
    const Decimation most = decimate(std::vector<std::uint32_t>(1920, 9'000));
    ASSERT_EQ(most.kept.size(), 240u);
    EXPECT_EQ(most.kept[1], 8u);
    EXPECT_EQ(most.delays[0], 10'000u);  // 8 × 9 s, capped again
}

// --- resampling ------------------------------------------------------------------

TEST(AnimationResize, NearestPicksTheSampleUnderEachCentre) {
    image::Rgba src = testimg::blank(4, 1);
    for (std::uint8_t x = 0; x < 4; ++x) testimg::put(src, x, 0, {static_cast<std::uint8_t>(x * 10), 0, 0, 255});
    const image::Rgba half = resize_nearest(src, 2, 1);
    // Halving puts the centre of target pixel 0 at source position 1.0, which is sample 1, and
    // that of pixel 1 at 3.0, sample 3. Averaging would give 5 and 25 instead.
    EXPECT_EQ(testimg::pixel(half, 0, 0)[0], 10);
    EXPECT_EQ(testimg::pixel(half, 1, 0)[0], 30);
    const image::Rgba wide = resize_nearest(src, 8, 1);
    EXPECT_EQ(testimg::pixel(wide, 0, 0)[0], 0);
    // Target pixel 7 has its centre at 3.75, so it reads sample 3 and stays within the source row.
    EXPECT_EQ(testimg::pixel(wide, 7, 0)[0], 30);
}

TEST(AnimationResize, TriangleAveragesNeighboursAndKeepsFlatAreasFlat) {
    image::Rgba flat = testimg::blank(10, 6);
    for (std::uint32_t y = 0; y < 6; ++y)
        for (std::uint32_t x = 0; x < 10; ++x) testimg::put(flat, x, y, {12, 34, 56, 200});
    // Neither size divides evenly, so weights differ from pixel to pixel. They must still add up
    // to one, at the borders too, or the flat colour would drift.
    const image::Rgba small = resize_triangle(flat, 3, 2);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) EXPECT_EQ(testimg::pixel(small, x, y), (Pixel{12, 34, 56, 200}));

    image::Rgba stripes = testimg::blank(2, 1);
    testimg::put(stripes, 0, 0, {0, 0, 0, 255});
    testimg::put(stripes, 1, 0, {200, 100, 50, 255});
    // The single target centre lies midway between both samples, so they weigh the same: (0 + 200)
    // / 2 = 100.
    EXPECT_EQ(testimg::pixel(resize_triangle(stripes, 1, 1), 0, 0), (Pixel{100, 50, 25, 255}));
}

// --- GIF -------------------------------------------------------------------------

TEST(AnimationGif, FramesFillAGridRowByRowWithEmptyCellsTransparent) {
    std::vector<GifFrame> frames;
    // GIF delays count hundredths of a second, so 5 to 9 become 50 to 90 ms. The fifth frame
    // starts the colour cycle again with red.
    for (int i = 0; i < 5; ++i) frames.push_back(testimg::filled(0, 0, 4, 3, static_cast<std::uint8_t>(1 + i % 4), 5 + i));
    const AnimationSheet s = sheet_of(testimg::make_gif(4, 3, kPalette, frames), SheetFormat::Gif);
    EXPECT_EQ(s.meta.cell_width, 4u);
    EXPECT_EQ(s.meta.cell_height, 3u);
    // Columns are the square root of the frame count rounded up: 5 frames give 3 columns and 2
    // rows, a sheet of 12 × 6 with one cell to spare.
    EXPECT_EQ(s.meta.columns, 3u);
    EXPECT_EQ(s.meta.frames, 5u);
    EXPECT_EQ(s.meta.delays, (std::vector<std::uint32_t>{50, 60, 70, 80, 90}));
    EXPECT_EQ(s.meta.faces, Facing::Right);
    EXPECT_TRUE(s.meta.pixelated);
    EXPECT_EQ(s.pixels.width, 12u);
    EXPECT_EQ(s.pixels.height, 6u);
    EXPECT_EQ(cell_pixel(s, 0, 0, 0), kRed);
    EXPECT_EQ(cell_pixel(s, 1, 3, 2), kGreen);
    EXPECT_EQ(cell_pixel(s, 3, 0, 0), kYellow);
    EXPECT_EQ(cell_pixel(s, 4, 1, 1), kRed);
    EXPECT_EQ(cell_pixel(s, 5, 2, 2), kClear);  // the sixth cell
}

TEST(AnimationGif, OneCellBoundsEveryFrameAndEachKeepsItsPlace) {
    // Visible parts at different places of a 100 × 80 canvas; each frame
    // clears its area afterwards so frames do not pile up.
    std::vector<GifFrame> frames = {testimg::filled(10, 20, 2, 2, 1), testimg::filled(40, 5, 3, 1, 2),
                                    testimg::filled(20, 50, 1, 4, 3)};
    for (GifFrame& f : frames) f.disposal = DISPOSE_BACKGROUND;
    const AnimationSheet s = sheet_of(testimg::make_gif(100, 80, kPalette, frames), SheetFormat::Gif);
    // Box: x 10..43, y 5..54.
    EXPECT_EQ(s.meta.cell_width, 33u);
    EXPECT_EQ(s.meta.cell_height, 49u);
    // Cell positions are canvas positions minus the box corner (10, 5). Frame 0 at (10, 20) lands
    // at (0, 15), frame 1 at (40, 5) at (30, 0), and frame 2 covers rows 45 to 48 of column 10.
    EXPECT_EQ(cell_pixel(s, 0, 0, 15), kRed);
    EXPECT_EQ(cell_pixel(s, 0, 1, 16), kRed);
    EXPECT_EQ(cell_pixel(s, 0, 30, 0), kClear);
    EXPECT_EQ(cell_pixel(s, 1, 30, 0), kGreen);
    EXPECT_EQ(cell_pixel(s, 1, 32, 0), kGreen);
    EXPECT_EQ(cell_pixel(s, 1, 0, 15), kClear);
    EXPECT_EQ(cell_pixel(s, 2, 10, 48), kBlue);
}

TEST(AnimationGif, FramesAreComposedOnTheCanvas) {
    // 4 × 1 canvas. Frame 0 paints red everywhere; frame 1 paints index 0 as
    // transparent except x=1 green, and asks to be restored; frame 2 sees
    // red again and puts blue at x=2, cleared to nothing after it; frame 3
    // adds yellow at x=3 over what is left; frame 4 reaches past the canvas.
    GifFrame restore = testimg::filled(0, 0, 4, 1, 0);
    restore.indices[1] = 2;
    restore.transparent = 0;
    restore.disposal = DISPOSE_PREVIOUS;
    GifFrame background = testimg::filled(2, 0, 1, 1, 3);
    background.disposal = DISPOSE_BACKGROUND;
    // Five pixels wide from x = 3 on a canvas of 4: one pixel lands, and the other four must be
    // dropped without wrapping or widening the cell.
    GifFrame outside = testimg::filled(3, 0, 5, 1, 2);
    std::vector<GifFrame> frames = {testimg::filled(0, 0, 4, 1, 1), restore, background, testimg::filled(3, 0, 1, 1, 4),
                                    outside};
    const AnimationSheet s = sheet_of(testimg::make_gif(4, 1, kPalette, frames), SheetFormat::Gif);
    ASSERT_EQ(s.meta.frames, 5u);
    // Frame 0 fills the canvas, so the cell equals the canvas and cell coordinates can be read as
    // canvas coordinates below.
    ASSERT_EQ(s.meta.cell_width, 4u);
    auto row = [&](std::uint32_t i) {
        return std::vector<Pixel>{cell_pixel(s, i, 0, 0), cell_pixel(s, i, 1, 0), cell_pixel(s, i, 2, 0), cell_pixel(s, i, 3, 0)};
    };
    EXPECT_EQ(row(0), (std::vector<Pixel>{kRed, kRed, kRed, kRed}));
    // Disposal takes effect before the next frame is drawn, not in the frame that asks for it. The
    // green pixel is therefore visible here and gone in row 2.
    EXPECT_EQ(row(1), (std::vector<Pixel>{kRed, kGreen, kRed, kRed}));
    EXPECT_EQ(row(2), (std::vector<Pixel>{kRed, kRed, kBlue, kRed}));
    EXPECT_EQ(row(3), (std::vector<Pixel>{kRed, kRed, kClear, kYellow}));
    EXPECT_EQ(row(4), (std::vector<Pixel>{kRed, kRed, kClear, kGreen}));
}

TEST(AnimationGif, InterlacedFramesLandOnTheirRows) {
    GifFrame a = testimg::filled(0, 0, 1, 10, 1), b = testimg::filled(0, 0, 1, 10, 2);
    for (int r = 0; r < 10; ++r) a.indices[r] = static_cast<std::uint8_t>(1 + r % 4);
    a.interlace = true;
    const AnimationSheet s = sheet_of(testimg::make_gif(1, 10, kPalette, {a, b}), SheetFormat::Gif);
    // The red channel alone tells the rows apart well enough: it runs 255, 0, 0, 255 and repeats.
    // With rows left in pass order, row 1 would hold row 8's 255 where 0 is expected.
    for (std::uint32_t r = 0; r < 10; ++r) EXPECT_EQ(cell_pixel(s, 0, 0, r)[0], kPalette[1 + r % 4][0]) << r;
}

TEST(AnimationGif, DelaysFromControlBlocks) {
    std::vector<GifFrame> frames = {testimg::filled(0, 0, 1, 1, 1, 0), testimg::filled(0, 0, 1, 1, 2, 1),
                                    testimg::filled(0, 0, 1, 1, 1, 2), testimg::filled(0, 0, 1, 1, 2, 6000),
                                    testimg::filled(0, 0, 1, 1, 1, -1)};
    const AnimationSheet s = sheet_of(testimg::make_gif(1, 1, kPalette, frames), SheetFormat::Gif);
    // The inputs are hundredths of a second: 1 is 10 ms and too short, 2 is 20 ms and the shortest
    // that stays, 6000 is a minute and gets capped. The frame made with -1 ends up at 100 ms like
    // the one with 0.
    EXPECT_EQ(s.meta.delays, (std::vector<std::uint32_t>{100, 100, 20, 10'000, 100}));
}

std::string gif_of_frames(int count, int side = 1) {
    std::vector<GifFrame> frames;
    // A delay of 2 is 20 ms, the smallest that is not corrected, so sums over dropped frames stay
    // easy to check.
    for (int i = 0; i < count; ++i) frames.push_back(testimg::filled(0, 0, side, side, static_cast<std::uint8_t>(1 + i % 4), 2));
    return testimg::make_gif(side, side, kPalette, frames);
}

TEST(AnimationGif, AtMost1920FramesAreRead) {
    const AnimationSheet s = sheet_of(gif_of_frames(1920), SheetFormat::Gif);
    EXPECT_EQ(s.meta.frames, 240u);
    EXPECT_EQ(s.meta.delays.front(), 160u);  // 8 frames of 20 ms
    // One frame more is an error. The extra frame is not silently cut off.
    EXPECT_EQ(error_of(gif_of_frames(1921), SheetFormat::Gif), "the animation has too many frames");
}

TEST(AnimationGif, LargeFramesShrinkTo512BeforeCropping) {
    // 1024 × 512 with a 4 × 4 block at (100, 200): becomes a 2 × 2 cell.
    GifFrame block = testimg::filled(100, 200, 4, 4, 1);
    GifFrame other = testimg::filled(100, 200, 4, 4, 2);
    const AnimationSheet s = sheet_of(testimg::make_gif(1024, 512, kPalette, {block, other}), SheetFormat::Gif);
    // Halving the canvas moves the block to (50, 100) and makes it 2 × 2. Cropping first would
    // leave a 4 × 4 cell that needs no shrinking. The even coordinates let the block halve without
    // touching its clear surroundings.
    EXPECT_EQ(s.meta.cell_width, 2u);
    EXPECT_EQ(s.meta.cell_height, 2u);
    EXPECT_TRUE(s.meta.pixelated);
    EXPECT_EQ(cell_pixel(s, 0, 1, 1), kRed);
    EXPECT_EQ(cell_pixel(s, 1, 0, 0), kGreen);
}

TEST(AnimationGif, NothingVisibleIsRefused) {
    GifFrame a = testimg::filled(0, 0, 2, 2, 1), b = testimg::filled(0, 0, 2, 2, 1);
    // Every pixel uses index 1, which is now the transparent one, so no box can be drawn around
    // anything.
    a.transparent = b.transparent = 1;
    EXPECT_EQ(error_of(testimg::make_gif(2, 2, kPalette, {a, b}), SheetFormat::Gif), "the animation is fully transparent");
}

TEST(AnimationGif, HugeScreenIsRefusedBeforeAnythingIsAllocated) {
    const std::string gif = testimg::make_gif(65535, 65535, kPalette,
                                              {testimg::filled(0, 0, 1, 1, 1), testimg::filled(0, 0, 1, 1, 2)});
    // A canvas of this size would take about 16 GiB at four bytes a pixel, so the peak shows
    // whether one was filled. The result is above zero when the lambda returns true, which is why
    // it checks for the error as well.
    const long peak = testing_support::child_peak_kib([&] {
        return error_of(gif, SheetFormat::Gif).find("65535") != std::string::npos;
    });
    ASSERT_GT(peak, 0) << "the screen was not refused";
    // The refusal is asserted either way; the memory bound is checked just where resident size
    // says something about the code.
    if (testing_support::kResidentSetIsMeaningful) {
        EXPECT_LT(peak, 64 * 1024);
    }
    EXPECT_EQ(error_of(gif, SheetFormat::Gif), "the image is too large (65535×65535; at most 8192×8192)");
}

TEST(AnimationGif, SheetBeyondTheAnalysisLimitIsRefused) {
    // 130 frames of 512 × 512 (two opaque corners each) need a 6144 × 5632
    // sheet: 138 MB of pixels, above the 128 MiB the analysis may decode.
    std::vector<GifFrame> frames;
    for (int i = 0; i < 130; ++i) {
        GifFrame f = testimg::filled(0, 0, 512, 512, 0);
        f.transparent = 0;
        f.disposal = DISPOSE_BACKGROUND;
        // The first and last index are the top left and bottom right corners. Together they
        // stretch the box to the full 512 × 512 while the rest of the frame stays clear.
        f.indices.front() = static_cast<std::uint8_t>(1 + i % 4);
        f.indices.back() = 2;
        frames.push_back(std::move(f));
    }
    EXPECT_EQ(error_of(testimg::make_gif(512, 512, kPalette, frames), SheetFormat::Gif), "the animation is too large");
}

TEST(AnimationGif, OversizedSheetIsRefusedBeforeTheOtherFramesAreDecoded) {
    // 240 opaque frames of 512 × 512 would make an 8192 × 7680 sheet (240 MiB
    // of pixels); the first frame's cell already shows it cannot fit, so the
    // other 239 frames are neither decoded nor kept.
    const std::vector<GifFrame> frames(240, testimg::filled(0, 0, 512, 512, 1));
    const std::string gif = testimg::make_gif(512, 512, kPalette, frames);
    // The exact message is compared inside the measured run, so a different error cannot pass as
    // the early refusal.
    const long peak = testing_support::child_peak_kib([&] { return error_of(gif, SheetFormat::Gif) == "the animation is too large"; });
    ASSERT_GT(peak, 0) << "the animation was not refused";
    if (testing_support::kResidentSetIsMeaningful) {
        // One canvas is 512 × 512 × 4 bytes, or 1 MiB. Keeping all 240 would need 240 MiB, far
        // above this bound. Refusing early is sound because the shared box can only grow as more
        // frames are added.
        EXPECT_LT(peak, 32 * 1024);
    }
}

TEST(AnimationPlan, ColumnsAndTheSheetLimits) {
    constexpr std::uint64_t kLimit = 134'217'728;
    struct Case {
        std::uint32_t frames, cell_w, cell_h;
        std::optional<SheetPlan> plan;
    };
    // A plan lists columns, width and height. For 240 cells of 600 × 10, 16 columns would be 9600
    // wide, so 8192 / 600 = 13 are used; 240 frames then need 19 rows, 190 high. The 120-frame
    // case uses 11 × 11 cells, and 5632 × 5632 × 4 = 126,877,696 bytes stays just under the limit.
    const Case cases[] = {
        {5, 10, 20, SheetPlan{3, 30, 40}},
        {1, 7, 7, SheetPlan{1, 7, 7}},
        {240, 512, 512, std::nullopt},                 // 8192 × 7680: too many bytes
        {120, 512, 512, SheetPlan{11, 5632, 5632}},    // fits
        {130, 512, 512, std::nullopt},                 // 6144 × 5632: too many bytes
        {240, 1, 1, SheetPlan{16, 16, 15}},
        {240, 600, 10, SheetPlan{13, 7800, 190}},      // columns capped at 8192 / 600
        {4, 9000, 1, std::nullopt},                    // one column still too wide
        {240, 20, 800, std::nullopt},                  // 15 rows × 800 = 12000 px high
    };
    for (const Case& c : cases) {
        auto plan = plan_animation_sheet(c.frames, c.cell_w, c.cell_h, kLimit);
        if (c.plan) {
            ASSERT_TRUE(plan.ok()) << c.frames << " " << c.cell_w << " " << plan.error().message;
            EXPECT_EQ(*plan, *c.plan) << c.frames << " " << c.cell_w;
        } else {
            ASSERT_FALSE(plan.ok()) << c.frames << " " << c.cell_w;
            EXPECT_EQ(plan.error().message, "the animation is too large");
        }
    }
}

// The converter keeps only decimated frames, already cropped; the sheet must
// be exactly what decoding everything and laying it out would give.
TEST(AnimationGif, SheetMatchesTheStraightforwardLayoutPixelForPixel) {
    // The fixed seed makes mt19937 give the same frames on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // 263 lies between 241 and 480, so every second frame is kept: 132 of them, which fill 12
    // columns and 11 rows exactly.
    const int w = 23, h = 17, count = 263;
    std::vector<GifFrame> frames;
    std::vector<image::Rgba> canvases;
    for (int i = 0; i < count; ++i) {
        // A random blob somewhere, on a clear background each time.
        GifFrame f = testimg::filled(0, 0, w, h, 0, 1 + static_cast<int>(random() % 7));
        f.transparent = 0;
        f.disposal = DISPOSE_BACKGROUND;
        // The blob is 4 × 4 and starts at most at w - 5 and h - 5, so it stays inside the canvas.
        const int bx = static_cast<int>(random() % (w - 4)), by = static_cast<int>(random() % (h - 4));
        for (int y = by; y < by + 4; ++y)
            for (int x = bx; x < bx + 4; ++x)
                if (random() % 3) f.indices[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(1 + random() % 5);
        // The expected canvas is drawn from this frame alone. That is right because the frame
        // before it has cleared its whole area.
        image::Rgba canvas = testimg::blank(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (std::uint8_t idx = f.indices[static_cast<std::size_t>(y) * w + x])
                    testimg::put(canvas, x, y, {kPalette[idx][0], kPalette[idx][1], kPalette[idx][2], 255});
        canvases.push_back(std::move(canvas));
        frames.push_back(std::move(f));
    }
    const AnimationSheet s = sheet_of(testimg::make_gif(w, h, kPalette, frames), SheetFormat::Gif);

    // Straightforward: every second frame, the union box, the grid.
    std::vector<const image::Rgba*> kept;
    for (int i = 0; i < count; i += 2) kept.push_back(&canvases[i]);
    // The box starts inside out, so the first visible pixel sets all four sides. Right and bottom
    // are exclusive, which makes the width simply right - left.
    std::uint32_t left = w, top = h, right = 0, bottom = 0;
    for (const image::Rgba* c : kept)
        for (std::uint32_t y = 0; y < c->height; ++y)
            for (std::uint32_t x = 0; x < c->width; ++x)
                if (testimg::pixel(*c, x, y)[3] > 8) {
                    left = std::min(left, x), right = std::max(right, x + 1);
                    top = std::min(top, y), bottom = std::max(bottom, y + 1);
                }
    const std::uint32_t cw = right - left, ch = bottom - top, cols = 12;  // ceil(sqrt(132))
    ASSERT_EQ(s.meta.frames, kept.size());
    ASSERT_EQ(s.meta.cell_width, cw);
    ASSERT_EQ(s.meta.cell_height, ch);
    ASSERT_EQ(s.meta.columns, cols);
    image::Rgba expected = testimg::blank(cols * cw, 11 * ch);
    for (std::uint32_t i = 0; i < kept.size(); ++i)
        for (std::uint32_t y = 0; y < ch; ++y)
            for (std::uint32_t x = 0; x < cw; ++x)
                testimg::put(expected, (i % cols) * cw + x, (i / cols) * ch + y, testimg::pixel(*kept[i], left + x, top + y));
    EXPECT_TRUE(s.pixels.pixels == expected.pixels);
}

// --- WebP ------------------------------------------------------------------------

image::Rgba solid(std::uint32_t w, std::uint32_t h, Pixel p) {
    image::Rgba img = testimg::blank(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) testimg::put(img, x, y, p);
    return img;
}

TEST(AnimationWebp, FramesDelaysAndLayout) {
    image::Rgba a = solid(6, 4, kRed), b = solid(6, 4, kBlue), c = solid(6, 4, kGreen);
    // WebP delays are already milliseconds: 5 is corrected to 100 and 70,000 is capped. Three
    // frames give 2 columns and 2 rows, which leaves cell 3 empty.
    const AnimationSheet s = sheet_of(testimg::make_webp({{a, 30}, {b, 5}, {c, 70'000}}), SheetFormat::Webp);
    EXPECT_EQ(s.meta.frames, 3u);
    EXPECT_EQ(s.meta.columns, 2u);
    EXPECT_EQ(s.meta.delays, (std::vector<std::uint32_t>{30, 100, 10'000}));
    EXPECT_EQ(cell_pixel(s, 1, 5, 3), kBlue);
    EXPECT_EQ(cell_pixel(s, 2, 0, 0), kGreen);
    EXPECT_EQ(cell_pixel(s, 3, 0, 0), kClear);
}

TEST(AnimationWebp, PixelArtIsOpaqueOrClearWithFewColours) {
    image::Rgba a = solid(4, 4, kRed), b = solid(4, 4, kBlue);
    testimg::put(b, 0, 0, kClear);
    EXPECT_TRUE(sheet_of(testimg::make_webp({{a}, {b}}), SheetFormat::Webp).meta.pixelated);

    image::Rgba soft = b;
    // One pixel of partial alpha in one frame is enough to make the whole animation count as soft.
    testimg::put(soft, 1, 1, {0, 0, 255, 128});
    EXPECT_FALSE(sheet_of(testimg::make_webp({{a}, {soft}}), SheetFormat::Webp).meta.pixelated);

    image::Rgba many = testimg::blank(17, 16);  // 272 opaque colours
    // 17 × 16 is exactly 272 pixels. Red holds the low byte of i and green the bit above it, so 1
    // and 257 still differ and every colour is unique. All are opaque, so it is the number of
    // colours that decides.
    for (std::uint32_t i = 0; i < 272; ++i) testimg::put(many, i % 17, i / 17, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 7, 255});
    EXPECT_FALSE(sheet_of(testimg::make_webp({{solid(17, 16, kRed)}, {many}}), SheetFormat::Webp).meta.pixelated);
}

TEST(AnimationWebp, FaintPixelsInsideTheCellAreKeptExactly) {
    // Alpha 5 does not count for the cell, but where the cell reaches it
    // the pixel is copied as it is.
    image::Rgba a = testimg::blank(10, 10), b = testimg::blank(10, 10);
    testimg::put(a, 2, 2, kRed);
    testimg::put(a, 7, 7, kRed);
    testimg::put(b, 5, 5, {10, 20, 30, 5});
    testimg::put(b, 9, 9, {10, 20, 30, 5});  // outside the cell
    testimg::put(b, 3, 3, kBlue);
    const AnimationSheet s = sheet_of(testimg::make_webp({{a}, {b}}), SheetFormat::Webp);
    // Visible pixels run from 2 to 7, so the cell is 6 wide. Counting the faint pixel at (9, 9)
    // would make it 8. The box corner is (2, 2), which puts the faint pixel at (5, 5) in cell
    // position (3, 3).
    EXPECT_EQ(s.meta.cell_width, 6u);
    EXPECT_EQ(cell_pixel(s, 1, 3, 3), (Pixel{10, 20, 30, 5}));
    EXPECT_EQ(cell_pixel(s, 1, 1, 1), kBlue);
}

TEST(AnimationWebp, OnlyFaintPixelsIsFullyTransparent) {
    image::Rgba a = testimg::blank(3, 3), b = testimg::blank(3, 3);
    // 8 is the highest alpha that still counts as invisible, so this pins the edge of the
    // threshold.
    testimg::put(a, 1, 1, {255, 0, 0, 8});
    testimg::put(b, 2, 2, {0, 255, 0, 8});
    EXPECT_EQ(error_of(testimg::make_webp({{a}, {b}}), SheetFormat::Webp), "the animation is fully transparent");
}

TEST(AnimationWebp, WideFramesShrinkWithTheFilterTheirArtCallsFor) {
    // 1200 × 1 becomes 512 × 1.
    image::Rgba a = solid(1200, 1, kRed), b = solid(1200, 1, kGreen);
    const AnimationSheet thin = sheet_of(testimg::make_webp({{a}, {b}}), SheetFormat::Webp);
    EXPECT_EQ(thin.meta.cell_width, 512u);
    // Scaled by 512 / 1200 the height would be under half a pixel; it is held at 1 so that the
    // cell does not vanish.
    EXPECT_EQ(thin.meta.cell_height, 1u);

    // Alternating black and white columns, 1024 wide: nearest keeps pure
    // colours for pixel art; a soft animation blends them to grey.
    auto stripes = [](std::uint8_t alpha_of_one) {
        image::Rgba img = testimg::blank(1024, 2);
        for (std::uint32_t x = 0; x < 1024; ++x)
            for (std::uint32_t y = 0; y < 2; ++y)
                testimg::put(img, x, y, x % 2 ? Pixel{255, 255, 255, 255} : Pixel{0, 0, 0, alpha_of_one});
        return img;
    };
    const AnimationSheet art = sheet_of(testimg::make_webp({{stripes(255)}, {solid(1024, 2, kRed)}}), SheetFormat::Webp);
    EXPECT_TRUE(art.meta.pixelated);
    const Pixel p = cell_pixel(art, 0, 10, 0);
    // Either pure colour is accepted, since the point is that nothing was mixed, not which column
    // was picked.
    EXPECT_TRUE(p == (Pixel{255, 255, 255, 255}) || p == (Pixel{0, 0, 0, 255}));
    const AnimationSheet soft = sheet_of(testimg::make_webp({{stripes(254)}, {solid(1024, 2, kRed)}}), SheetFormat::Webp);
    EXPECT_FALSE(soft.meta.pixelated);
    const Pixel q = cell_pixel(soft, 0, 10, 0);
    // Each target pixel covers two source columns, one black and one white, so the blend falls
    // near the middle. The wide range leaves room for the exact weights.
    EXPECT_GT(q[0], 60);
    EXPECT_LT(q[0], 200);
}

TEST(AnimationWebp, TooManyFramesAreRefusedBeforeDecoding) {
    std::vector<testimg::WebpFrame> frames;
    // The index is spread over red and green so that no two frames look the same.
    for (int i = 0; i < 1921; ++i) frames.push_back({solid(1, 1, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 255}), 20});
    EXPECT_EQ(error_of(testimg::make_webp(frames), SheetFormat::Webp), "the animation has too many frames");
}

// --- choosing the route ------------------------------------------------------------

PetManifest named(std::string id) {
    PetManifest m;
    m.id = id;
    m.display_name = id;
    m.spritesheet_path = "spritesheet.webp";
    return m;
}

TEST(AnimationRoute, StillSheetsGoInUnchangedWhenTheyHaveACodexSize) {
    const std::string still_gif = testimg::make_gif(1536, 1872, kPalette, {testimg::filled(0, 0, 1, 1, 1)});
    auto gif = convert_animation(named("g"), still_gif);
    ASSERT_TRUE(gif.ok()) << gif.error().message;
    EXPECT_EQ(gif->format, SheetFormat::Gif);
    // The manifest names no version; it follows from the size, 1536 × 1872. The file is passed on
    // byte for byte, not encoded again.
    EXPECT_EQ(gif->version, 1);
    EXPECT_FALSE(gif->animation);
    EXPECT_EQ(gif->sheet, still_gif);

    // A one-frame GIF of another size is no sheet, whatever its format.
    auto small = convert_animation(named("s"), testimg::make_gif(20, 10, kPalette, {testimg::filled(0, 0, 1, 1, 1)}));
    ASSERT_FALSE(small.ok());
    EXPECT_EQ(small.error().message,
              "this 20×10 image isn't animated and isn't a Codex spritesheet (expected 1536×1872 for v1 or 1536×2288 for v2)");

    // A WebP without the extended header is still too.
    auto webp = convert_animation(named("w"), testimg::make_still_webp(solid(30, 20, kRed)));
    ASSERT_FALSE(webp.ok());
    EXPECT_NE(webp.error().message.find("this 30×20 image"), std::string::npos) << webp.error().message;

    PetManifest v2 = named("v2");
    // The same bytes were accepted above as version 1, so it is the manifest's claim that makes
    // them wrong here.
    v2.sprite_version = 2;
    auto wrong = convert_animation(v2, still_gif);
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().message, "pet.json says spriteVersionNumber 2, which needs a 1536×2288 spritesheet");
}

TEST(AnimationRoute, ConvertedPackageIsAPngSheetWithTheNewLayout) {
    PetManifest m = named("hop");
    // Set on purpose: a converted sheet has its own layout, so the version must be gone from the
    // resulting manifest.
    m.sprite_version = 1;
    auto package = convert_animation(m, testimg::make_gif(6, 4, kPalette, {testimg::filled(0, 0, 2, 2, 1), testimg::filled(1, 1, 2, 2, 2)}));
    ASSERT_TRUE(package.ok()) << package.error().message;
    EXPECT_EQ(package->format, SheetFormat::Png);
    EXPECT_EQ(package->version, 1);
    ASSERT_TRUE(package->animation);
    EXPECT_EQ(package->manifest.animation, package->animation);
    EXPECT_FALSE(package->manifest.sprite_version);
    const image::Rgba sheet = testimg::read_png(package->sheet);
    // The frames cover (0, 0) to (2, 2) and (1, 1) to (3, 3), so the shared box is 3 × 3. The
    // green corner at (2, 2) of cell 1 lands at x = 3 + 2 = 5.
    EXPECT_EQ(sheet.width, 6u);  // two 3 × 3 cells side by side
    EXPECT_EQ(sheet.height, 3u);
    EXPECT_EQ(testimg::pixel(sheet, 0, 0), kRed);
    EXPECT_EQ(testimg::pixel(sheet, 5, 2), kGreen);
}

TEST(AnimationRoute, SheetTheManifestLaysOutGoesInAsItIsWhenItFits) {
    const std::string webp = testimg::make_webp({{solid(8, 4, kRed)}, {solid(8, 4, kBlue)}});
    PetManifest m = named("laid-out");
    // Two columns of 4 × 4 cells with two frames make an 8 × 4 sheet, exactly the size of the
    // image. The file has two frames of its own, but the manifest's layout takes precedence and
    // nothing is converted.
    m.animation = AnimationMeta{4, 4, 2, 2, {100, 100}, Facing::Left, false};
    auto fits = convert_animation(m, webp);
    ASSERT_TRUE(fits.ok()) << fits.error().message;
    EXPECT_EQ(fits->sheet, webp);
    EXPECT_EQ(fits->format, SheetFormat::Webp);
    EXPECT_EQ(fits->animation, m.animation);

    // With one column the two cells would need a 4 × 8 sheet. The mismatch is an error; the file
    // is not converted as a fallback.
    m.animation->columns = 1;
    auto misfit = convert_animation(m, webp);
    ASSERT_FALSE(misfit.ok());
    EXPECT_EQ(misfit.error().message, "animation data in pet.json doesn't match its spritesheet");
}

}  // namespace
}  // namespace library
