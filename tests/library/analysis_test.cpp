/*
 * Checks how a pet's sprite sheet is measured and how the result is cached. Synthetic sheets go
 * through analyse_rows, which gives a frame count and a bounding box for each row, and through
 * detect_run_facing, which compares rows 1 and 2 using those measurements. analyse_sheet joins
 * these steps and leaves a thumbnail and a JSON record in a private folder. The remaining tests
 * cover that record's text form and the conditions under which reuse_cached_analysis accepts it in
 * place of a new analysis.
 */
#include "library/analysis.h"

#include <gtest/gtest.h>

#include "image/builders.h"
#include "library/sheets.h"
#include "library/text.h"

namespace library {
namespace {

using namespace library::testing;
using image::testing::put;

std::vector<RowInfo> rows_of(const Rgba& sheet, const std::optional<AnimationMeta>& anim = std::nullopt) {
    return analyse_rows(sheet, anim);
}

// RowInfo lists frames, bottom, top, left and right. The edges are pixels within one cell, and
// bottom and right lie one past the last visible pixel. Alpha is the lowest byte of a colour, and
// a pixel counts as visible from alpha 9 up.
TEST(AnalyseRows, FigureNeedsFourVisiblePixels) {
    Rgba s = codex_sheet(9);
    // Row 0, cell 2: three pixels of alpha 9 and one of alpha 8: no figure.
    put(s, 2 * 192 + 10, 20, 0x00000009);
    put(s, 2 * 192 + 11, 20, 0x00000009);
    put(s, 2 * 192 + 12, 20, 0x00000009);
    put(s, 2 * 192 + 13, 20, 0x00000008);
    // Row 1, cell 3: four pixels of alpha 9: a figure.
    for (std::uint32_t i = 0; i < 4; ++i) put(s, 3 * 192 + 50 + i, 208 + 100, 0x00000009);
    auto rows = rows_of(s);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0].frames, 6u);  // the idle default
    // The three pixels still count for the box of the measured cells, the
    // alpha-8 one does not.
    EXPECT_EQ(rows[0], (RowInfo{6, 21, 20, 10, 13}));
    // Cell 3 holds the last figure, so the row has 4 frames, fewer than the 8 an empty row 1 gets:
    // a figure replaces the default instead of raising it. Pixels at x 50 to 53 and y 100 give the
    // edges 50, 54, 100 and 101.
    EXPECT_EQ(rows[1], (RowInfo{4, 101, 100, 50, 54}));
}

TEST(AnalyseRows, FramesCountUpToTheLastFigureAndBoxesCoverThoseCells) {
    Rgba s = codex_sheet(9);
    box(s, 4, 5, 30, 40, 10, 20);   // only cell 5 of row 4
    box(s, 4, 7, 0, 0, 192, 208);   // cell 7 is only counted when frames reach it
    auto rows = rows_of(s);
    // Cell 5 alone would give 6 frames. The figure in cell 7 raises that to 8, and its full-cell
    // box then stretches the box of the whole row.
    EXPECT_EQ(rows[4].frames, 8u);
    EXPECT_EQ(rows[4], (RowInfo{8, 208, 0, 0, 192}));

    Rgba t = codex_sheet(9);
    box(t, 4, 5, 30, 40, 10, 20);
    // The empty cells before cell 5 are counted as frames but add nothing to the box: 30 + 10
    // gives right 40, and 40 + 20 gives bottom 60.
    EXPECT_EQ(rows_of(t)[4], (RowInfo{6, 60, 40, 30, 40}));
}

TEST(AnalyseRows, EmptyRowsTakeDefaultsAndTheWholeCell) {
    Rgba s = codex_sheet(11);
    auto rows = rows_of(s);
    ASSERT_EQ(rows.size(), 11u);
    // Indexed by row, for rows without any figure. Their box is the full cell of 192 by 208, so
    // later steps never meet an empty one.
    const std::uint32_t defaults[] = {6, 8, 8, 4, 5, 8, 6, 6, 6, 8, 8};
    for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r], (RowInfo{defaults[r], 208, 0, 0, 192})) << r;
}

TEST(AnalyseRows, AnimationIsOneRowOverEveryFrame) {
    // 3 frames of 10 × 12 in 2 columns: cells at (0,0), (10,0), (0,12).
    Rgba s = image::testing::solid(20, 24, 0);
    put(s, 3, 5, 0xFFFFFFFF);   // frame 0
    put(s, 19, 1, 0xFFFFFFFF);  // frame 1, x 9 in its cell
    put(s, 0, 23, 0xFFFFFFFF);  // frame 2, y 11 in its cell
    put(s, 15, 20, 0xFFFFFFFF); // the unused fourth cell
    // Each frame has a single visible pixel, too few for a figure, so the count of 3 comes from
    // the metadata. Within their cells the pixels sit at (3,5), (9,1) and (0,11), which together
    // span x 0 to 10 and y 1 to 12.
    AnimationMeta anim{10, 12, 2, 3, {100, 100, 100}};
    auto rows = rows_of(s, anim);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (RowInfo{3, 12, 1, 0, 10}));
}

// Returns the bytes it wrote, so a test can pass analyse_sheet the same content that is on disk:
// the stamp is checked against the file, the hash against the bytes.
std::string write_sheet(const TempDir& dir, const std::string& bytes) {
    write_bytes(dir.path() / "sheet.png", bytes);
    return bytes;
}

TEST(AnalyseSheet, WritesThumbnailAndRecordThroughRenames) {
    TempDir dir;
    Rgba s = codex_sheet(9);
    box(s, 0, 0, 50, 60, 40, 100);
    std::string bytes = write_sheet(dir, image::testing::png(s));
    auto a = analyse_sheet(dir.path() / "sheet.png", bytes, SheetFormat::Png, 1, std::nullopt, Facing::Left,
                           dir.path() / "private");
    ASSERT_TRUE(a.ok()) << a.error().message;
    EXPECT_EQ(a->analysis, 2u);
    EXPECT_EQ(a->hash, sha256_hex(bytes));
    EXPECT_EQ(a->stamp, file_stamp(dir.path() / "sheet.png", true).value());
    // Rows 1 and 2 are empty and show no lean, so the result rests on the Left passed in: row 1
    // takes it, row 2 gets the opposite, and row 1 is the base.
    EXPECT_EQ(a->run, (RunFacing{Facing::Left, Facing::Right, 1}));

    std::string thumb = read_bytes(dir.path() / "private" / "thumb.png");
    auto decoded = image::decode_first({reinterpret_cast<const std::uint8_t*>(thumb.data()), thumb.size()},
                                       image::Format::Png);
    ASSERT_TRUE(decoded.ok());
    // The thumbnail is cropped to the 40 by 100 figure in the first idle cell.
    EXPECT_EQ(decoded->width, 40u);
    EXPECT_EQ(decoded->height, 100u);
    EXPECT_EQ(read_analysis(read_bytes(dir.path() / "private" / "analysis.json")), *a);

    std::size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path() / "private")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2u);  // no temporary file left behind
}

TEST(AnalyseSheet, EmptyIdleRowGivesTheWholeFirstCellAsThumbnail) {
    TempDir dir;
    std::string bytes = write_sheet(dir, image::testing::png(codex_sheet(9)));
    ASSERT_TRUE(analyse_sheet(dir.path() / "sheet.png", bytes, SheetFormat::Png, 1, std::nullopt, std::nullopt,
                              dir.path() / "p")
                    .ok());
    auto thumb = read_bytes(dir.path() / "p" / "thumb.png");
    auto size = image::read_size({reinterpret_cast<const std::uint8_t*>(thumb.data()), thumb.size()}, image::Format::Png);
    EXPECT_EQ(size.value(), (image::Size{192, 208}));
}

TEST(AnalyseSheet, AnimationsNeverStoreARunFacing) {
    TempDir dir;
    Rgba s = image::testing::solid(20, 12, 0xFF0000FF);
    std::string bytes = write_sheet(dir, image::testing::png(s));
    auto a = analyse_sheet(dir.path() / "sheet.png", bytes, SheetFormat::Png, 1,
                           AnimationMeta{10, 12, 2, 2, {50, 50}}, Facing::Right, dir.path() / "p");
    ASSERT_TRUE(a.ok());
    // The Right passed in is ignored: an animation has no pair of run rows to apply it to.
    EXPECT_FALSE(a->run);
    EXPECT_NE(read_bytes(dir.path() / "p" / "analysis.json").find("\"run\":null"), std::string::npos);
}

TEST(AnalyseSheet, UndecodableSheetWritesNothing) {
    TempDir dir;
    // Cutting the file after 200 bytes keeps the PNG signature but loses the end of the image.
    std::string bytes = image::testing::png(codex_sheet(9)).substr(0, 200);
    write_sheet(dir, bytes);
    auto a = analyse_sheet(dir.path() / "sheet.png", bytes, SheetFormat::Png, 1, std::nullopt, std::nullopt,
                           dir.path() / "p");
    EXPECT_FALSE(a.ok());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "p" / "analysis.json"));
}

TEST(AnalyseSheet, NeverWritesThroughALinkedPrivateFolder) {
    TempDir dir;
    std::string bytes = write_sheet(dir, image::testing::png(codex_sheet(9)));
    std::filesystem::create_directories(dir.path() / "elsewhere");
    // The link leads to a real, writable folder, so writing through it would succeed and only the
    // emptiness check below would show it.
    std::filesystem::create_directory_symlink(dir.path() / "elsewhere", dir.path() / ".purrlocke");
    auto a = analyse_sheet(dir.path() / "sheet.png", bytes, SheetFormat::Png, 1, std::nullopt, std::nullopt,
                           dir.path() / ".purrlocke");
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error().message, (dir.path() / ".purrlocke").string() + " must be a folder, not a link");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "elsewhere"));
}

TEST(AnalysisRecord, CompactFormAndReading) {
    Analysis a{2u, "10-20", 2, std::string(64, 'a'), {{6, 200, 12, 40, 150}}, RunFacing{Facing::Right, Facing::Right, 2}};
    std::string text = write_analysis(a);
    // The text is compared exactly, so key order and the absence of spaces are part of the format.
    EXPECT_EQ(text, "{\"analysis\":2,\"stamp\":\"10-20\",\"version\":2,\"hash\":\"" + std::string(64, 'a') +
                        "\",\"rows\":[{\"frames\":6,\"bottom\":200,\"top\":12,\"left\":40,\"right\":150}],"
                        "\"run\":{\"row1\":\"right\",\"row2\":\"right\",\"base\":2}}");
    EXPECT_EQ(read_analysis(text), a);

    a.run.reset();
    EXPECT_NE(write_analysis(a).find("\"run\":null"), std::string::npos);

    // Missing run reads as null; unknown keys are ignored; required keys are required.
    auto no_run = read_analysis(R"({"analysis":2,"stamp":"1-2","version":1,"hash":"abcdef12","rows":[],"x":[1]})");
    ASSERT_TRUE(no_run);
    EXPECT_FALSE(no_run->run);
    EXPECT_FALSE(read_analysis(R"({"analysis":2,"version":1,"hash":"abcdef12","rows":[]})"));
    EXPECT_FALSE(read_analysis(R"({"analysis":2,"stamp":"1","version":1,"hash":"ab","rows":[{"frames":1}]})"));
    EXPECT_FALSE(read_analysis(std::string_view("{\"analysis\":2,\"sta")));
    EXPECT_FALSE(read_analysis(std::nullopt));
    // A record without a format number still reads. Turning it down is left to
    // reuse_cached_analysis, which also refuses older formats.
    auto unversioned = read_analysis(R"({"stamp":"1","version":1,"hash":"abcdef12","rows":[]})");
    ASSERT_TRUE(unversioned);
    EXPECT_FALSE(unversioned->analysis);
}

TEST(ReuseCachedAnalysis, OnlyACurrentCompleteRecord) {
    TempDir dir;
    // These bytes are no image, yet the record is reused below: the thumbnail has to exist as a
    // regular file but is not decoded.
    write_bytes(dir.path() / "thumb.png", "png");
    Analysis good{2u, "5-6", 1, std::string(64, 'b'), {{6, 208, 0, 0, 192}}, std::nullopt};
    EXPECT_TRUE(reuse_cached_analysis(good, "5-6", dir.path()));
    EXPECT_FALSE(reuse_cached_analysis(good, "5-7", dir.path()));
    EXPECT_FALSE(reuse_cached_analysis(std::nullopt, "5-6", dir.path()));
    // Each copy from here on spoils one field of the good record, so a refusal can be traced to
    // that field.
    Analysis old = good;
    old.analysis.reset();
    EXPECT_FALSE(reuse_cached_analysis(old, "5-6", dir.path()));
    Analysis v1 = good;
    v1.analysis = 1;
    EXPECT_FALSE(reuse_cached_analysis(v1, "5-6", dir.path()));
    Analysis short_hash = good;
    short_hash.hash = "abc";
    EXPECT_FALSE(reuse_cached_analysis(short_hash, "5-6", dir.path()));
    std::filesystem::remove(dir.path() / "thumb.png");
    EXPECT_FALSE(reuse_cached_analysis(good, "5-6", dir.path()));
    std::filesystem::create_directory(dir.path() / "thumb.png");
    EXPECT_FALSE(reuse_cached_analysis(good, "5-6", dir.path()));
}

TEST(FileStamp, SizeDashNanoseconds) {
    EXPECT_EQ(file_stamp(12, 1'700'000'000'123'456'789), "12-1700000000123456789");
    // A time before the epoch is clamped to 0, which keeps a second minus sign out of the stamp.
    EXPECT_EQ(file_stamp(0, -5), "0-0");
}

// --- run facing ---------------------------------------------------------------

std::optional<RunFacing> facing_of(const Rgba& s) { return detect_run_facing(s, analyse_rows(s, std::nullopt)); }

TEST(RunFacing, MirroredRows) {
    Rgba right = codex_sheet(9);
    Rgba left = codex_sheet(9);
    for (std::uint32_t c = 0; c < 8; ++c) {
        // A positive lean reads as facing right. The extra true mirrors the figure, so row 2 faces
        // the other way.
        slanted(right, 1, c, 30);
        slanted(right, 2, c, 30, true);
        slanted(left, 1, c, -30);
        slanted(left, 2, c, -30, true);
    }
    EXPECT_EQ(facing_of(right), (RunFacing{Facing::Right, Facing::Left, 1}));
    EXPECT_EQ(facing_of(left), (RunFacing{Facing::Left, Facing::Right, 1}));
}

TEST(RunFacing, SameWayRowsPickTheStrongerLeanAsBase) {
    Rgba same = codex_sheet(9);
    for (std::uint32_t c = 0; c < 6; ++c) {
        slanted(same, 1, c, 30);
        slanted(same, 2, c, 30);
    }
    // With equal leans the tie goes to row 1; below, 40 against 20 makes row 2 the base.
    EXPECT_EQ(facing_of(same), (RunFacing{Facing::Right, Facing::Right, 1}));

    Rgba stronger = codex_sheet(9);
    for (std::uint32_t c = 0; c < 6; ++c) {
        slanted(stronger, 1, c, 20);
        slanted(stronger, 2, c, 40);
    }
    EXPECT_EQ(facing_of(stronger), (RunFacing{Facing::Right, Facing::Right, 2}));
}

TEST(RunFacing, NoneForEmptyOrUprightRows) {
    EXPECT_FALSE(facing_of(codex_sheet(9)));
    Rgba upright = codex_sheet(9);
    for (std::uint32_t c = 0; c < 4; ++c) {
        slanted(upright, 1, c, 0);
        slanted(upright, 2, c, 0);
    }
    EXPECT_FALSE(facing_of(upright));
    // Fewer than three rows: nothing to compare.
    EXPECT_FALSE(detect_run_facing(upright, {RowInfo{}, RowInfo{}}));
}

TEST(RunFacing, OnlyTheFirstEightCellsCount) {
    Rgba s = codex_sheet(9);
    for (std::uint32_t c = 0; c < 8; ++c) {
        slanted(s, 1, c, 30);
        slanted(s, 2, c, 30, true);
    }
    auto rows = analyse_rows(s, std::nullopt);
    // Twelve cells of 192 pixels would need 2304, while the row is 8 × 192 = 1536 wide. The count
    // has to be capped before pixels are read.
    rows[1].frames = 12;  // more frames than cells must not reach past the row
    EXPECT_EQ(detect_run_facing(s, rows), (RunFacing{Facing::Right, Facing::Left, 1}));
}

}  // namespace
}  // namespace library
