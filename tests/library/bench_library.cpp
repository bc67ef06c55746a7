// How long the library takes: one v2 sheet analysed, a warm scan of 500
// pets (every cache valid: no image may be decoded) and a cold scan of 100.
#include <fcntl.h>
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include "library/analysis.h"
#include "library/loader.h"
#include "library/sheets.h"

namespace library {
namespace {

using namespace library::testing;
namespace fs = std::filesystem;

// A v2 sheet with a figure in every cell, as drawn sheets have.
const std::string& busy_v2_png() {
    static const std::string bytes = [] {
        Rgba s = codex_sheet(11);
        for (std::uint32_t r = 0; r < 11; ++r)
            for (std::uint32_t c = 0; c < 8; ++c) {
                if (r == 1 || r == 2) {
                    slanted(s, r, c, 20 + static_cast<int>(c), r == 2);
                } else {
                    box(s, r, c, 40 + c, 30 + r, 100, 150, 0x40608000u | (r * 20 + c));
                    box(s, r, c, 60, 60, 30, 30, 0xFFEEDDFFu);
                }
            }
        return image::testing::png(s);
    }();
    return bytes;
}

void BM_AnalyseV2Sheet(benchmark::State& state) {
    TempDir dir;
    const std::string& bytes = busy_v2_png();
    write_bytes(dir.path() / "spritesheet.png", bytes);
    for (auto _ : state) {
        auto a = analyse_sheet(dir.path() / "spritesheet.png", bytes, SheetFormat::Png, 2, std::nullopt, std::nullopt,
                               dir.path() / ".purrlocke");
        if (!a.ok()) state.SkipWithError(a.error().message.c_str());
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_AnalyseV2Sheet)->Unit(benchmark::kMillisecond);

// The decoding part of the analysis alone.
void BM_DecodeV2Sheet(benchmark::State& state) {
    const std::string& bytes = busy_v2_png();
    for (auto _ : state) {
        auto picture = image::decode_first({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                           image::Format::Png, sheet_decode_limits());
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_DecodeV2Sheet)->Unit(benchmark::kMillisecond);

// `count` pet folders sharing one sheet file (hard links: same size and
// time everywhere).
LibraryFolders make_pets(const TempDir& dir, int count) {
    LibraryFolders folders{dir.path() / "pets", dir.path() / "codex-cache", std::nullopt};
    write_bytes(dir.path() / "sheet.png", busy_v2_png());
    for (int i = 0; i < count; ++i) {
        const std::string name = "pet-" + std::to_string(i);
        fs::path folder = write_pet(folders.library_dir, name, manifest(name, "Pet " + std::to_string(i)), "", "");
        fs::create_hard_link(dir.path() / "sheet.png", folder / "spritesheet.png");
    }
    return folders;
}

void BM_WarmScan500(benchmark::State& state) {
    TempDir dir;
    LibraryFolders folders = make_pets(dir, 500);
    // Analyse one pet and give every pet a copy of its cache: the sheets
    // share size and time, so every stamp matches.
    fs::path first = folders.library_dir / "pet-0";
    if (!load_pet_folder(first, first / ".purrlocke", "l_pet-0", PetSource::Library).ok()) {
        state.SkipWithError("first analysis failed");
        return;
    }
    for (int i = 1; i < 500; ++i)
        fs::copy(first / ".purrlocke", folders.library_dir / ("pet-" + std::to_string(i)) / ".purrlocke");
    // Overwrite the shared sheet with bytes that are no image past the
    // signature, keeping size and time: any decode would now fail.
    fs::path sheet = dir.path() / "sheet.png";
    struct stat st {};
    ::stat(sheet.c_str(), &st);
    std::string junk = busy_v2_png().substr(0, 8) + std::string(busy_v2_png().size() - 8, '\0');
    write_bytes(sheet, junk);
    timespec times[2] = {st.st_mtim, st.st_mtim};
    ::utimensat(AT_FDCWD, sheet.c_str(), times, 0);

    for (auto _ : state) {
        ScanResult result = scan_folders(folders, {});
        if (result.pets.size() != 500 || !result.problems.empty()) state.SkipWithError("a warm scan decoded a sheet");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_WarmScan500)->Unit(benchmark::kMillisecond);

void BM_ColdScan100(benchmark::State& state) {
    TempDir dir;
    LibraryFolders folders = make_pets(dir, 100);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 100; ++i) fs::remove_all(folders.library_dir / ("pet-" + std::to_string(i)) / ".purrlocke");
        state.ResumeTiming();
        ScanResult result = scan_folders(folders, {});
        if (result.pets.size() != 100) state.SkipWithError("a cold scan lost pets");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ColdScan100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace library
