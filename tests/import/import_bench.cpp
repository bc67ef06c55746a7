// Conversion and zip reading speed, with the peak resident set of one run
// measured in a child process (counter "rss_rise_MiB").
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <random>

#include "import/child_peak.h"
#include "import/image_builders.h"
#include "import/zip_builder.h"
#include "library/animation.h"
#include "library/zip.h"

namespace {

using namespace library;

// How far the resident set of a fresh child rises (MiB) during one run.
double child_peak_mib(const std::function<void()>& body) {
    // The wrapper reports success whatever `body` did, so a body has to announce its own failures.
    // A negative result means that the child delivered no figure.
    return static_cast<double>(testing_support::child_peak_kib([&] {
               body();
               return true;
           })) /
           1024.0;
}

// A ball of radius r bouncing around a side × side canvas, frame i of n.
void ball_position(int i, int n, int side, int r, int& cx, int& cy) {
    // The n frames make one full turn: i = n / 4 gives π/2.
    const double t = static_cast<double>(i) / n * 2 * M_PI;
    (void)r;
    // With side 512 and r = 85 the reach is 92, so the ball's edge stays between 79 and 433 and
    // the callers can draw without clipping.
    const double reach = side * 0.18;  // the ball stays within about 70% of the canvas
    cx = side / 2 + static_cast<int>(reach * std::cos(t));
    cy = side / 2 + static_cast<int>(reach * std::sin(3 * t));
}

// Full-canvas frames in which index 0 is transparent. Disposal to background wipes each ball
// before the next one is drawn, so the converter has to honour both.
std::string bouncing_gif(int frames, int side) {
    std::vector<testimg::Colour> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 128};
    std::vector<testimg::GifFrame> list;
    const int r = side / 6;
    for (int i = 0; i < frames; ++i) {
        testimg::GifFrame f = testimg::filled(0, 0, side, side, 0, 4);
        f.transparent = 0;
        f.disposal = DISPOSE_BACKGROUND;
        int cx, cy;
        ball_position(i, frames, side, r, cx, cy);
        // Walks the ball's bounding square. The colour index runs from 1 to 255 and so can't hit
        // the transparent 0; adding i shifts the pattern from frame to frame.
        for (int y = cy - r; y < cy + r; ++y)
            for (int x = cx - r; x < cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
                    f.indices[static_cast<std::size_t>(y) * side + x] = static_cast<std::uint8_t>(1 + (x + y + i) % 255);
        list.push_back(std::move(f));
    }
    return testimg::make_gif(side, side, palette, list);
}

// The same motion and 40 ms timing as bouncing_gif, but with true colour and partial alpha. Blue
// follows the frame number, which helps to keep neighbouring frames different, as make_webp
// requires.
std::string bouncing_webp(int frames, int side) {
    std::vector<testimg::WebpFrame> list;
    const int r = side / 6;
    for (int i = 0; i < frames; ++i) {
        image::Rgba img = testimg::blank(side, side);
        int cx, cy;
        ball_position(i, frames, side, r, cx, cy);
        for (int y = cy - r; y < cy + r; ++y)
            for (int x = cx - r; x < cx + r; ++x) {
                // Squared distances avoid a root. With r = 85, pixels beyond 82 from the centre
                // get alpha 128, a half-transparent rim three pixels wide.
                const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d2 < r * r)
                    testimg::put(img, x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(i),
                                             static_cast<std::uint8_t>(d2 > (r - 3) * (r - 3) ? 128 : 255)});
            }
        list.push_back({std::move(img), 40});
    }
    return testimg::make_webp(list);
}

// Measures memory once in a child, then times conversions in this process. The input is built
// before the fork, so the rise reflects the conversion rather than the making of the fixture.
void convert(benchmark::State& state, const std::string& bytes, SheetFormat format) {
    const double peak = child_peak_mib([&] {
        auto sheet = convert_animated(bytes, format);
        // This runs in the child, where it can just print; the same check in the timed loop is
        // what marks the benchmark as failed.
        if (!sheet) std::fprintf(stderr, "conversion failed: %s\n", sheet.error().message.c_str());
    });
    for (auto _ : state) {
        auto sheet = convert_animated(bytes, format);
        if (!sheet) state.SkipWithError(sheet.error().message.c_str());
        benchmark::DoNotOptimize(sheet);
    }
    state.counters["rss_rise_MiB"] = peak;
    state.counters["input_MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
}

void BM_Gif240Frames512(benchmark::State& state) {
    // Static, so the costly encoding happens once even if the library calls this function again.
    static const std::string gif = bouncing_gif(240, 512);
    convert(state, gif, SheetFormat::Gif);
}
BENCHMARK(BM_Gif240Frames512)->Unit(benchmark::kMillisecond)->Iterations(3);

// Many tiny frames, so per-frame costs outweigh pixel work. import_test.cpp expects 1921 frames to
// be refused, one more than here.
void BM_Gif1920Frames64(benchmark::State& state) {
    static const std::string gif = bouncing_gif(1920, 64);
    convert(state, gif, SheetFormat::Gif);
}
BENCHMARK(BM_Gif1920Frames64)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Webp240Frames512(benchmark::State& state) {
    static const std::string webp = bouncing_webp(240, 512);
    convert(state, webp, SheetFormat::Webp);
}
BENCHMARK(BM_Webp240Frames512)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 40 MiB sheet entry (stored: incompressible bytes; deflated: a
// compressible picture), read through the whole zip path.
void read_zip(benchmark::State& state, bool deflated) {
    std::string data(40u << 20, '\0');
    // A fixed seed gives the same archive on each run.
    std::mt19937 random(1);
    if (deflated) {
        // Runs of 4096 equal bytes with noise on every seventh: deflate gains something, yet still
        // has work to do.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i / 4096) ^ (i % 7 == 0 ? random() : 0));
    } else {
        for (char& c : data) c = static_cast<char>(random());
    }
    // read_once picks the sheet by position, so it must stay the second entry.
    const std::string archive = testzip::build(
        {{.name = "pet.json", .data = "{}"}, {.name = "spritesheet.png", .data = data, .method = static_cast<std::uint16_t>(deflated ? 8 : 0)}});
    const int fd = memfd_create("zip", 0);
    if (write(fd, archive.data(), archive.size()) != static_cast<ssize_t>(archive.size())) state.SkipWithError("write");
    auto read_once = [&] {
        // Each run opens a duplicate, which leaves `fd` itself open for the next run and for the
        // close below.
        auto opened = ZipArchive::open_fd(dup(fd));
        auto records = list_zip_records(*opened);
        auto bytes = read_zip_entry(*opened, (*records)[1], kZipSheetLimit);
        if (!bytes || bytes->size() != data.size()) state.SkipWithError("read");
        benchmark::DoNotOptimize(bytes);
    };
    // In the child, `state` is a copy, so an error set there is lost; the timed loop repeats the
    // check.
    const double peak = child_peak_mib(read_once);
    for (auto _ : state) read_once();
    close(fd);
    state.counters["rss_rise_MiB"] = peak;
    // Counts unpacked bytes, so the stored and deflated rates can be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_Zip40MiBStored(benchmark::State& state) { read_zip(state, false); }
BENCHMARK(BM_Zip40MiBStored)->Unit(benchmark::kMillisecond);
void BM_Zip40MiBDeflated(benchmark::State& state) { read_zip(state, true); }
BENCHMARK(BM_Zip40MiBDeflated)->Unit(benchmark::kMillisecond);

}  // namespace


