/*
 * Checks how one pet folder becomes a LibraryPet or a one-sentence error, and when a cached
 * analysis replaces decoding the sheet. A first load leaves analysis.json and thumb.png in the
 * pet's private folder; the caching tests then alter a file and load again to see which parts are
 * read anew. error_of reduces a load to its message, so that failures can be compared as text. The
 * last tests call the size checks directly with numbers and need no files.
 */
#include "library/loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "library/analysis.h"
#include "library/sheets.h"
#include "library/text.h"

namespace library {
namespace {

using namespace library::testing;
namespace fs = std::filesystem;

// pet_private_dir does more than join a path: it may rename an older private folder on disk. Each
// load through this helper therefore includes that step.
base::Result<LibraryPet> load(const fs::path& folder, std::string key = "l_cat") {
    return load_pet_folder(folder, pet_private_dir(folder), key, PetSource::Library);
}

// A load that succeeds against expectation shows up as "<ok>" in the comparison, instead of asking
// a good result for an error it doesn't have.
std::string error_of(const fs::path& folder) {
    auto r = load(folder);
    return r.ok() ? std::string("<ok>") : r.error().message;
}

// Sets a file's modification time (keeps its size).
void set_mtime(const fs::path& path, std::int64_t seconds, long nanos = 0) {
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(LoadPetFolder, BuildsTheView) {
    TempDir dir;
    fs::path folder = write_pet(dir.path(), "cat", manifest("cat", "Cat", "spritesheet.png", R"(,"kind":"feline")"),
                                v2_png());
    auto pet = load(folder, "l_cat");
    ASSERT_TRUE(pet.ok()) << pet.error().message;
    const PetView& v = pet->view;
    EXPECT_EQ(v.key, "l_cat");
    EXPECT_EQ(v.id, "cat");
    EXPECT_EQ(v.display_name, "Cat");
    EXPECT_EQ(v.kind, "feline");
    EXPECT_EQ(v.version, 2);
    EXPECT_EQ(v.source, PetSource::Library);
    EXPECT_TRUE(v.layout.is_codex());
    // A v2 sheet is 2288 pixels high, which is 11 rows of 208; the 1872 pixels of v1 make 9.
    ASSERT_EQ(v.rows.size(), 11u);
    // The numbers are frames, bottom, top, left and right: two frames whose drawn area runs from
    // 40 to 200 down and from 60 to 132 across.
    EXPECT_EQ(v.rows[0], (RowInfo{2, 200, 40, 60, 132}));
    // Row 1 faces right, row 2 faces left, and row 1 is the base.
    EXPECT_EQ(v.run_facing, (RunFacing{Facing::Right, Facing::Left, 1}));
    // Eight hex digits of the hash of the sheet's bytes tag both addresses, the thumbnail's as
    // well, so the two change together.
    const std::string tag = sha256_hex(v2_png()).substr(0, 8);
    EXPECT_EQ(v.sheet_url, "purrlocke://localhost/sheet/l_cat?v=" + tag);
    EXPECT_EQ(v.thumb_url, "purrlocke://localhost/thumb/l_cat?v=" + tag);
    EXPECT_EQ(v.dir, folder.string());
    EXPECT_EQ(pet->sheet, folder / "spritesheet.png");
    // For a library pet the derived files sit inside the pet's own folder.
    EXPECT_EQ(pet->thumb, folder / ".purrlocke" / "thumb.png");
    EXPECT_EQ(pet->format, SheetFormat::Png);
    EXPECT_TRUE(fs::is_regular_file(folder / ".purrlocke" / "analysis.json"));
}

// The cache is trusted on the size and the modification time of the sheet alone. Reading the bytes
// to compare them would cost the work that the cache saves.
TEST(LoadPetFolder, SecondLoadReusesTheCacheWithoutDecoding) {
    TempDir dir;
    fs::path folder = write_pet(dir.path(), "cat", manifest("cat", "Cat"), v2_png());
    auto first = load(folder);
    ASSERT_TRUE(first.ok());
    // Same size and time, different bytes that are no image past the
    // signature: only the stamp decides, so nothing is decoded.
    fs::path sheet = folder / "spritesheet.png";
    struct stat st {};
    ::stat(sheet.c_str(), &st);
    std::string junk = v2_png().substr(0, 8) + std::string(v2_png().size() - 8, 'x');
    write_bytes(sheet, junk);
    set_mtime(sheet, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    auto second = load(folder);
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_EQ(second->view, first->view);

    // A new modification time makes the next load analyse again: the junk
    // now fails to decode.
    set_mtime(sheet, st.st_mtim.tv_sec + 5);
    EXPECT_EQ(error_of(folder).substr(0, 5), "PNG: ");
}

TEST(LoadPetFolder, TouchedSheetIsAnalysedAgainWithTheSameAddresses) {
    TempDir dir;
    fs::path folder = write_pet(dir.path(), "cat", manifest("cat", "Cat"), v2_png());
    auto first = load(folder);
    ASSERT_TRUE(first.ok());
    // Read before the time is changed, since the next load replaces the record.
    std::string old_record = read_bytes(folder / ".purrlocke" / "analysis.json");
    set_mtime(folder / "spritesheet.png", 1'600'000'000);
    auto second = load(folder);
    ASSERT_TRUE(second.ok());
    // The record holds the sheet's stamp, so it differs after a touch. The address depends on the
    // bytes only and stays, so an image already fetched under it remains valid.
    EXPECT_NE(read_bytes(folder / ".purrlocke" / "analysis.json"), old_record);
    EXPECT_EQ(second->view.sheet_url, first->view.sheet_url);
}

// The record alone doesn't count as a cache. If it did, the second load would return a view whose
// thumbnail address leads to no file.
TEST(LoadPetFolder, MissingThumbnailMeansNoCache) {
    TempDir dir;
    fs::path folder = write_pet(dir.path(), "cat", manifest("cat", "Cat"), v2_png());
    ASSERT_TRUE(load(folder).ok());
    fs::remove(folder / ".purrlocke" / "thumb.png");
    ASSERT_TRUE(load(folder).ok());
    EXPECT_TRUE(fs::is_regular_file(folder / ".purrlocke" / "thumb.png"));
}

TEST(LoadPetFolder, ManifestRunFacingAppliesWithACache) {
    TempDir dir;
    fs::path folder = write_pet(dir.path(), "cat", manifest("cat", "Cat"), v2_png());
    ASSERT_TRUE(load(folder).ok());
    // Only pet.json changes here. The sheet keeps its stamp, so the cached analysis still applies
    // and the manifest's word is laid over it.
    write_bytes(folder / "pet.json", manifest("cat", "Cat", "spritesheet.png", R"(,"purrlocke":{"runFacing":"left"})"));
    auto pet = load(folder);
    ASSERT_TRUE(pet.ok());
    // The sheet alone gives right for row 1 and left for row 2, as in the first test. The
    // manifest's "left" sets row 1, and row 2 takes the opposite side.
    EXPECT_EQ(pet->view.run_facing, (RunFacing{Facing::Left, Facing::Right, 1}));
}

TEST(LoadPetFolder, CachedAnimationSheetIsNotCheckedAgain) {
    TempDir dir;
    // Two columns of 10 pixels and one row of 12 make 20 × 12, so the first load passes the layout
    // check.
    Rgba frames = image::testing::solid(20, 12, 0xFF00FFFF);
    std::string anim = R"(,"purrlocke":{"animation":{"cellWidth":10,"cellHeight":12,"columns":2,"frames":2,"delays":[80,90],"pixelated":true}})";
    fs::path folder = write_pet(dir.path(), "blob", manifest("blob", "Blob", "spritesheet.png", anim),
                                image::testing::png(frames));
    auto pet = load(folder);
    ASSERT_TRUE(pet.ok()) << pet.error().message;
    ASSERT_TRUE(pet->view.layout.animation);
    EXPECT_EQ(*pet->view.layout.animation, (AnimationLayout{10, 12, 2, {80, 90}, Facing::Right, true}));
    // An animation sheet counts as version 1 and has a single row. With no run rows to compare, it
    // has no run facing.
    EXPECT_EQ(pet->view.version, 1);
    ASSERT_EQ(pet->view.rows.size(), 1u);
    EXPECT_FALSE(pet->view.run_facing);

    // Two columns of 5 would need a sheet 10 pixels wide, not 20, and a first load would be
    // refused. With an unchanged sheet the check is skipped, yet the view takes its cell size from
    // the edited manifest.
    std::string edited = R"(,"purrlocke":{"animation":{"cellWidth":5,"cellHeight":12,"columns":2,"frames":2,"delays":[80,90]}})";
    write_bytes(folder / "pet.json", manifest("blob", "Blob", "spritesheet.png", edited));
    auto again = load(folder);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(again->view.layout.animation->cell_w, 5u);
}

// The older folder is renamed with its contents, so the note survives. Once both folders exist the
// older one is left where it is, because moving it would overwrite newer data.
TEST(LoadPetFolder, LegacyPrivateFolderIsMovedOnce) {
    TempDir dir;
    fs::path folder = write_pet(dir.path(), "cat", manifest("cat", "Cat"), v2_png());
    fs::create_directories(folder / ".glimmox");
    write_bytes(folder / ".glimmox" / "note", "x");
    EXPECT_EQ(pet_private_dir(folder), folder / ".purrlocke");
    EXPECT_TRUE(fs::exists(folder / ".purrlocke" / "note"));
    EXPECT_FALSE(fs::exists(folder / ".glimmox"));

    fs::create_directories(folder / ".glimmox");
    EXPECT_EQ(pet_private_dir(folder), folder / ".purrlocke");
    EXPECT_TRUE(fs::exists(folder / ".glimmox"));
}

// Each case gets a folder of its own, so no file of one can affect another. The folders are all
// built first and loaded in the loop at the end, where a mismatch names its folder and the rest
// still run.
TEST(LoadPetFolder, EveryProblemHasItsSentence) {
    TempDir dir;
    const fs::path root = dir.path();
    auto pet = [&](const std::string& name, const std::string& json, const std::string& sheet,
                   const std::string& sheet_name = "spritesheet.png") {
        return write_pet(root, name, json, sheet, sheet_name);
    };
    Rgba v1 = codex_sheet(9);
    const std::string v1_png = image::testing::png(v1);

    struct Case {
        fs::path folder;
        std::string sentence;
    };
    std::vector<Case> cases;
    fs::create_directories(root / "empty");
    // Without a pet.json the system's own error text is passed on, with its number.
    cases.push_back({root / "empty", "No such file or directory (os error 2)"});

    fs::create_directories(root / "fifo-json");
    // Opening a pipe for reading normally waits for a writer. The loader has to turn it down by
    // its file type, or this test would hang.
    make_fifo(root / "fifo-json" / "pet.json");
    cases.push_back({root / "fifo-json", "pet.json must be a regular file"});

    // The blanks keep the text valid JSON, so nothing but its length of 65546 bytes can be the
    // reason for the refusal.
    cases.push_back({pet("big-json", "{\"id\":\"a\"" + std::string(65536, ' ') + "}", v1_png),
                     "pet.json is larger than 64 KB"});
    cases.push_back({pet("climb", manifest("a", "A", "../x.png"), "", ""),
                     "spritesheetPath must be a relative path inside the pet"});
    // With no spritesheetPath the default name is used, and the sentence shows which file was
    // looked for.
    cases.push_back({pet("missing", R"({"id":"a"})", "", ""), "missing spritesheet spritesheet.webp"});

    fs::path folder_sheet = pet("folder-sheet", manifest("a", "A", "art"), "", "");
    fs::create_directories(folder_sheet / "art");
    cases.push_back({folder_sheet, "spritesheet must be a regular file"});

    // The target is a good sheet inside the same pet, and the link is refused all the same: the
    // sheet itself has to be a regular file.
    fs::path link_sheet = pet("link-sheet", manifest("a", "A", "link.png"), v1_png, "real.png");
    fs::create_symlink("real.png", link_sheet / "link.png");
    cases.push_back({link_sheet, "spritesheet must be a regular file"});

    fs::path fifo_sheet = pet("fifo-sheet", manifest("a", "A"), "", "");
    make_fifo(fifo_sheet / "spritesheet.png");
    cases.push_back({fifo_sheet, "spritesheet must be a regular file"});

    // An intermediate folder that is a link leading out of the pet.
    write_bytes(root / "outside" / "s.png", v1_png);
    // The path "art/s.png" has no ".." in it and passes the test on its text. Only the resolved
    // location shows that it leaves the pet.
    fs::path escape = pet("escape", manifest("a", "A", "art/s.png"), "", "");
    fs::create_directory_symlink(root / "outside", escape / "art");
    cases.push_back({escape, "spritesheetPath must stay inside the pet folder"});

    // Five bytes, one short of a whole GIF signature.
    cases.push_back({pet("tiny", manifest("a", "A"), "GIF89"), "expected a WebP, PNG or GIF image"});
    // The length is given because the zero bytes would otherwise end the string. Eleven bytes stop
    // one letter short of "WEBP".
    cases.push_back({pet("riff", manifest("a", "A"), std::string("RIFF\0\0\0\0WEB", 11)),
                     "expected a WebP, PNG or GIF image"});

    // The sheet is a good v1 sheet and would load if the manifest made no claim. A stated version
    // must agree with the size, and the next case is the reverse.
    cases.push_back({pet("v2-says", manifest("a", "A", "spritesheet.png", R"(,"spriteVersionNumber":2)"), v1_png),
                     "pet.json says spriteVersionNumber 2, which needs a 1536×2288 spritesheet"});
    cases.push_back({pet("v1-says", manifest("a", "A", "spritesheet.png", R"(,"spriteVersionNumber":1)"), v2_png()),
                     "spritesheet has 11 rows but pet.json says spriteVersionNumber 1"});
    // One pixel too wide: the size has to match exactly.
    cases.push_back({pet("odd", manifest("a", "A"), image::testing::png(image::testing::solid(1537, 1872))),
                     "this 1537×1872 image isn't animated and isn't a Codex spritesheet (expected 1536×1872 for v1 "
                     "or 1536×2288 for v2)"});
    // The file has a header and no frames. The sentence must come from the size in the header,
    // before memory for some four billion pixels is asked for.
    cases.push_back({pet("huge-gif", manifest("a", "A", "s.gif"), image::testing::gif_header_only(65535, 65535), "s.gif"),
                     "this 65535×65535 image isn't animated and isn't a Codex spritesheet (expected 1536×1872 for v1 "
                     "or 1536×2288 for v2)"});
    // The 20 × 10 sheet fits two frames, so the fault lies in the single delay given for them.
    cases.push_back({pet("bad-anim", manifest("a", "A", "spritesheet.png",
                                              R"(,"purrlocke":{"animation":{"cellWidth":10,"cellHeight":10,"columns":2,"frames":2,"delays":[1]}})"),
                         image::testing::png(image::testing::solid(20, 10))),
                     "animation data in pet.json doesn't match its spritesheet"});

    for (const Case& c : cases) EXPECT_EQ(error_of(c.folder), c.sentence) << c.folder;
}

TEST(LoadPetFolder, HostileImagesAreRefusedWithBoundedWork) {
    TempDir dir;
    // A truncated but well-sized v1 sheet: the decoder's own sentence.
    std::string cut = image::testing::png(codex_sheet(9));
    // Half of the file still holds the header, so the size check passes and the failure comes from
    // the decoder.
    cut.resize(cut.size() / 2);
    fs::path truncated = write_pet(dir.path(), "cut", manifest("a", "A"), cut);
    EXPECT_EQ(error_of(truncated).substr(0, 5), "PNG: ");

    // A header the layout allows but the decoder limits refuse: 512 × 240
    // cells in one row make a 122880-pixel-wide sheet.
    std::string delays = "[";
    // The layout wants one delay for each frame, so 240 are written. With fewer, the layout check
    // would refuse the sheet before the decoder limits are reached.
    for (int i = 0; i < 240; ++i) delays += (i ? ",1" : "1");
    delays += "]";
    std::string anim = R"(,"purrlocke":{"animation":{"cellWidth":512,"cellHeight":512,"columns":240,"frames":240,"delays":)" +
                       delays + "}}";
    fs::path wide = write_pet(dir.path(), "wide", manifest("a", "A", "spritesheet.png", anim),
                              image::testing::png_header_only(122880, 512));
    std::string sentence = error_of(wide);
    EXPECT_NE(sentence.find("too large"), std::string::npos) << sentence;
    // A refused sheet must leave no record, or the next load could take it for a finished
    // analysis.
    EXPECT_FALSE(fs::exists(wide / ".purrlocke" / "analysis.json"));
}

TEST(LoadPetFolder, SheetSizeLimitIsCheckedBeforeReading) {
    TempDir dir;
    fs::path folder = write_pet(dir.path(), "big", manifest("a", "A"), "", "");
    // Stretching an empty file gives it the wanted size without writing 40 MB. The content reads
    // as zeros, which match no image signature.
    auto sparse = [&](std::uint64_t size) {
        int fd = ::open((folder / "spritesheet.png").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
    };
    // 40 × 1024 × 1024 is 41943040, so this is one byte over the limit and the next call is
    // exactly on it.
    sparse(41'943'041);
    EXPECT_EQ(error_of(folder), "spritesheet is larger than 40 MB");
    sparse(41'943'040);  // passes the size test, then fails as no image
    EXPECT_EQ(error_of(folder), "expected a WebP, PNG or GIF image");
}

// The height follows from the frames rounded up to whole rows: 240 frames in 16 columns make 15
// rows, or 150 pixels. With 241 frames the 160 pixels fit too, so the frame limit alone refuses
// them. In the same way the 513-pixel cells match their sheets and fail on the cell limit. Four
// frames in three columns need two rows, so 24 × 8 is too low.
TEST(SheetChecks, AnimationLayoutTable) {
    auto meta = [](std::uint32_t cw, std::uint32_t ch, std::uint32_t cols, std::uint32_t frames) {
        return AnimationMeta{cw, ch, cols, frames, std::vector<std::uint32_t>(frames, 100)};
    };
    struct Case {
        AnimationMeta m;
        std::uint32_t w, h;
        bool ok;
    };
    const Case cases[] = {
        {meta(10, 10, 16, 240), 160, 150, true},
        {meta(10, 10, 16, 241), 160, 160, false},
        {meta(512, 8, 1, 1), 512, 8, true},
        {meta(513, 8, 1, 1), 513, 8, false},
        {meta(8, 512, 1, 1), 8, 512, true},
        {meta(8, 513, 1, 1), 8, 513, false},
        {meta(8, 8, 3, 4), 24, 16, true},
        {meta(8, 8, 3, 4), 24, 8, false},
        {meta(8, 8, 1, 0), 8, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_animation_layout(c.m, c.w, c.h).ok(), c.ok) << c.m.cell_width << " " << c.m.frames;
    // Zero columns must be caught before the number of rows is worked out, since that divides by
    // the columns.
    AnimationMeta no_columns = meta(8, 8, 0, 1);
    EXPECT_FALSE(check_animation_layout(no_columns, 0, 0).ok());
    AnimationMeta short_delays = meta(8, 8, 2, 2);
    short_delays.delays.pop_back();
    EXPECT_FALSE(check_animation_layout(short_delays, 16, 8).ok());
    // Three frames in two columns take two rows, with one cell left empty: 2 × 10 wide and 2 × 12
    // high.
    EXPECT_EQ(animation_sheet_size(meta(10, 12, 2, 3)), (image::Size{20, 24}));
}

// An empty third argument means that the manifest states no version, and the size alone decides.
// 2080 would be ten rows of 208, a whole number of rows but no known version.
TEST(SheetChecks, SheetVersionTable) {
    EXPECT_EQ(check_sheet_size(1536, 1872, std::nullopt).value(), 1);
    EXPECT_EQ(check_sheet_size(1536, 1872, 1).value(), 1);
    EXPECT_FALSE(check_sheet_size(1536, 1872, 2).ok());
    EXPECT_EQ(check_sheet_size(1536, 2288, std::nullopt).value(), 2);
    EXPECT_EQ(check_sheet_size(1536, 2288, 2).value(), 2);
    EXPECT_FALSE(check_sheet_size(1536, 2288, 1).ok());
    EXPECT_FALSE(check_sheet_size(1536, 2080, std::nullopt).ok());
}

}  // namespace
}  // namespace library
