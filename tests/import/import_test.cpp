/*
 * Tests turning dropped files into library pets, on real files in a temporary folder. Most tests
 * write a source, pass it to import_pets through the fixture's sink, and compare three things: the
 * report, the library folder on disk and the library in memory. The sink is also where the tests
 * listen for callbacks and, in one case, make a move fail. Other tests call the steps beneath
 * directly: reading a zip package, preparing one source, placing a finished package, reading the
 * policy and making ids. Several tests import twice, because conflicts arise only once an id is
 * taken.
 */
#include "library/import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "import/image_builders.h"
#include "import/pet_fixtures.h"
#include "support/temp_dir.h"
#include "import/zip_builder.h"
#include "persist/test_support.h"
#include "library/zip.h"
#include "json/json.h"
#include "state/imports.h"

namespace library {
namespace {

namespace fs = std::filesystem;
using testing_support::read_all;
using testzip::Entry;

using testpets::animated_gif;
using testpets::animated_webp;
using testpets::codex_sheet;
using testpets::kPalette;
using testpets::manifest;

// Holds an empty library and a sink bound to it. Each test gets fresh ones, so ids taken in one
// test are free in the next.
class ImportTest : public testing::Test {
protected:
    // Names the library folder without creating it; the first import has to do that.
    ImportTest() {
        library_.folders.library_dir = dir_ / "pets";
        // Records keys in the order they were placed, so they can be compared with the report's
        // list.
        sink_.on_placed = [this](const PetView& view) { placed_.push_back(view.key); };
        sink_.on_library_changed = [this] { ++changed_; };
    }

    // Defaults to Ask, under which a taken id is reported and not overwritten.
    ImportReport run(std::vector<fs::path> paths, ImportPolicy policy = ImportPolicy::Ask) {
        return import_pets(sink_, std::move(paths), policy);
    }

    // Turns the whole report into text, so a single comparison covers imports, errors and
    // conflicts along with their order.
    static std::string json_of(const ImportReport& report) {
        return json::write_compact(state::import_report_to_value(report));
    }

    // A pet folder holding its manifest and a Codex sheet.
    fs::path pet_folder(std::string_view name, std::string_view id, std::string_view display) {
        // The folder name and the manifest's id are separate arguments, since the id decides the
        // library key and the folder name doesn't.
        dir_.write(std::string(name) + "/pet.json", manifest(id, display));
        return dir_.write(std::string(name) + "/spritesheet.png", codex_sheet()).parent_path();
    }

    // The library folder's entries, dot folders included.
    std::set<std::string> library_entries() const {
        std::set<std::string> names;
        // With an error code, a library folder that doesn't exist yet reads as empty instead of
        // throwing.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(library_.folders.library_dir, ec)) names.insert(e.path().filename());
        return names;
    }

    testing_support::TempDir dir_;
    std::mutex lock_;
    PetLibrary library_;
    // The sink works on this lock and library directly, so both must be declared above it. The
    // callbacks start empty: the constructor sets two, and the rename hook is set by the one test
    // that needs it.
    ImportSink sink_{lock_, library_, {}, {}, {}};
    std::vector<std::string> placed_;
    int changed_ = 0;
};

// --- every kind of source ------------------------------------------------------------

TEST_F(ImportTest, EveryKindOfSourceBecomesALibraryPet) {
    // The folder is called "Folder Pet" but its key comes from the manifest's id, folder-pet.
    const fs::path folder = pet_folder("Folder Pet", "folder-pet", "Folder Pet");
    pet_folder("other", "named-json", "Named Json");
    const fs::path named_json = dir_ / "other" / "pet.json";
    // Renamed so that the manifest is recognised by its extension, in any case, and not by the
    // name pet.json.
    fs::rename(named_json, dir_ / "other" / "Whatever.JSON");
    const fs::path zipped = dir_.write("mochi.codex-pet.zip",
                                       testzip::build({{.name = "mochi/"},
                                                       {.name = "mochi/pet.json", .data = manifest("zipped", "Zipped")},
                                                       {.name = "mochi/spritesheet.png", .data = codex_sheet(), .method = 0}}));
    // No manifest inside, so the id and name come from the zip's own name: "Bare Bones (2)" loses
    // its copy number and becomes bare-bones. The picture sits in a subfolder with an upper-case
    // extension.
    const fs::path bare_zip = dir_.write("Bare Bones (2).zip", testzip::build({{.name = "art/x.GIF", .data = animated_gif()}}));
    const fs::path sheet = dir_.write("fluffy_cat.png", codex_sheet());
    const fs::path gif = dir_.write("bouncy.gif", animated_gif());
    const fs::path webp = dir_.write("wiggly.webp", animated_webp());

    const ImportReport report = run({folder, dir_ / "other" / "Whatever.JSON", zipped, bare_zip, sheet, gif, webp});
    EXPECT_EQ(json_of(report),
              R"({"imported":["l_folder-pet","l_named-json","l_zipped","l_bare-bones","l_fluffy-cat","l_bouncy","l_wiggly"],)"
              R"("errors":[],"conflicts":[]})");
    // Seven pets, one notification: the change is announced per call.
    EXPECT_EQ(changed_, 1);
    // Pets are placed in the order of the given paths.
    EXPECT_EQ(placed_, report.imported);
    EXPECT_EQ(library_entries(), (std::set<std::string>{"folder-pet", "named-json", "zipped", "bare-bones", "fluffy-cat",
                                                        "bouncy", "wiggly"}));
    for (const std::string& key : report.imported) {
        const LibraryPet* pet = find_pet(library_, key);
        ASSERT_NE(pet, nullptr) << key;
        EXPECT_EQ(pet->view.source, PetSource::Library);
    }
    // An animation is converted on import, so the stored format is PNG although the source was a
    // GIF.
    EXPECT_EQ(find_pet(library_, "l_bouncy")->view.layout.animation.has_value(), true);
    EXPECT_EQ(find_pet(library_, "l_bouncy")->format, SheetFormat::Png);
    // The file name fluffy_cat gives both the id fluffy-cat and the readable name "Fluffy cat".
    EXPECT_EQ(find_pet(library_, "l_fluffy-cat")->view.display_name, "Fluffy cat");
    EXPECT_EQ(find_pet(library_, "l_bare-bones")->view.display_name, "Bare Bones");
}

// The pet folder is built afresh and not copied, so stray files in the source stay behind.
TEST_F(ImportTest, NewFolderHoldsOnlyTheFreshManifestSheetAndCaches) {
    const fs::path folder = pet_folder("src", "rex", "Rex");
    dir_.write("src/notes.txt", "not copied");
    dir_.write("src/spare.png", codex_sheet());
    ASSERT_EQ(json_of(run({folder})), R"({"imported":["l_rex"],"errors":[],"conflicts":[]})");

    const fs::path pet = dir_ / "pets" / "rex";
    std::set<std::string> files;
    // Paths relative to the pet folder, so that files inside the cache folder are listed too.
    for (const auto& e : fs::recursive_directory_iterator(pet)) files.insert(fs::relative(e.path(), pet));
    EXPECT_EQ(files, (std::set<std::string>{"pet.json", "spritesheet.png", ".purrlocke", ".purrlocke/thumb.png",
                                            ".purrlocke/analysis.json"}));
    // The exact text pins the key order, the two-space indent and the missing final newline.
    EXPECT_EQ(read_all(pet / "pet.json"),
              "{\n  \"id\": \"rex\",\n  \"displayName\": \"Rex\",\n  \"description\": \"\",\n  \"spritesheetPath\": \"spritesheet.png\"\n}");
    // A sheet that needs no conversion is stored byte for byte.
    EXPECT_EQ(read_all(pet / "spritesheet.png"), codex_sheet());
    // Staging happens in dot folders inside the library, so none may remain after a successful
    // import.
    for (const std::string& name : library_entries()) EXPECT_FALSE(name.starts_with(".")) << name;
}

// The converted sheet's timing can't be told from its pixels, so the manifest has to carry the
// animation itself.
TEST_F(ImportTest, ConvertedAnimationGetsItsAnimationInTheManifest) {
    ASSERT_EQ(run({dir_.write("hop.gif", animated_gif())}).imported.size(), 1u);
    const std::string text = read_all(dir_ / "pets" / "hop" / "pet.json");
    EXPECT_NE(text.find("\"spritesheetPath\": \"spritesheet.png\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"purrlocke\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"pixelated\": true"), std::string::npos) << text;
    EXPECT_EQ(text.find("spriteVersionNumber"), std::string::npos) << text;
}

// --- expanding dropped folders ---------------------------------------------------

TEST_F(ImportTest, DroppedFoldersExpandOneLevelInPathOrder) {
    // Created out of order, so the sorted result can't come from the order of creation.
    pet_folder("drop/c", "cat-c", "C");
    pet_folder("drop/a", "cat-a", "A");
    pet_folder("drop/b", "cat-b", "B");
    // Loose pictures beside pet folders are ignored: once pet folders are found, they alone are
    // imported.
    dir_.write("drop/z.png", codex_sheet());
    dir_.write("drop/y.gif", animated_gif());
    EXPECT_EQ(run({dir_ / "drop"}).imported, (std::vector<std::string>{"l_cat-a", "l_cat-b", "l_cat-c"}));

    // With no pet folder directly inside, the pictures themselves become pets.
    dir_.write("images/b.PNG", codex_sheet());
    dir_.write("images/a.gif", animated_gif());
    dir_.write("images/readme.txt", "x");
    pet_folder("images/deeper/pet", "deep", "Deep");  // two levels down: not searched
    EXPECT_EQ(run({dir_ / "images"}).imported, (std::vector<std::string>{"l_a", "l_b"}));

    // A folder that yields nothing is an error under its own path, not a silent success.
    dir_.write("nothing/readme.txt", "x");
    EXPECT_EQ(json_of(run({dir_ / "nothing"})),
              R"({"imported":[],"errors":[{"path":")" + (dir_ / "nothing").string() +
                  R"(","message":"this folder has no pet.json"}],"conflicts":[]})");

    // A folder with its own pet.json is the pet, so neither the picture nor the pet folder inside
    // it is imported.
    const fs::path both = pet_folder("both", "both", "Both");
    dir_.write("both/extra.gif", animated_gif());
    pet_folder("both/sub", "sub", "Sub");
    EXPECT_EQ(run({both}).imported, (std::vector<std::string>{"l_both"}));
}

// No paths means no pets, and so no change is announced.
TEST_F(ImportTest, EmptyListReportsNothingAndSaysNothing) {
    EXPECT_EQ(json_of(run({})), R"({"imported":[],"errors":[],"conflicts":[]})");
    EXPECT_EQ(changed_, 0);
}

// --- conflicts --------------------------------------------------------------------

TEST_F(ImportTest, AskReportsTheTakenIdAndWritesNothing) {
    // The id is lower-cased: Mochi.png takes mochi, while the display name keeps its capital.
    const fs::path sheet = dir_.write("Mochi.png", codex_sheet());
    ASSERT_EQ(run({sheet}).imported.size(), 1u);
    const auto before = library_entries();
    // The first import already raised the counter, so it is cleared to watch the second alone.
    changed_ = 0;
    EXPECT_EQ(json_of(run({sheet})), R"({"imported":[],"errors":[],"conflicts":[{"path":")" + sheet.string() +
                                         R"(","id":"mochi","displayName":"Mochi"}]})");
    // Dot folders are part of this comparison, so a staging folder left by the refused import
    // would show.
    EXPECT_EQ(library_entries(), before);
    EXPECT_EQ(changed_, 0);
}

TEST_F(ImportTest, KeepBothTakesTheFirstFreeCounter) {
    const fs::path sheet = dir_.write("mochi.png", codex_sheet());
    // Free means that nothing at all has that name on disk. The plain file blocks mochi-2, so the
    // second copy moves on to mochi-3.
    dir_.write("pets/mochi-2", "a plain file counts as taken");
    ASSERT_EQ(run({sheet}).imported, (std::vector<std::string>{"l_mochi"}));
    EXPECT_EQ(run({sheet}, ImportPolicy::KeepBoth).imported, (std::vector<std::string>{"l_mochi-3"}));
    // The new id has to be written into the manifest as well; otherwise folder and manifest would
    // disagree.
    EXPECT_NE(read_all(dir_ / "pets" / "mochi-3" / "pet.json").find("\"id\": \"mochi-3\""), std::string::npos);
    EXPECT_EQ(find_pet(library_, "l_mochi-3")->view.id, "mochi-3");
}

// Both sources have the stem mochi, which makes the second one a replacement.
TEST_F(ImportTest, ReplaceSwapsTheFolderKeepsTheKeyAndReloadsItsWindows) {
    ASSERT_EQ(run({dir_.write("a/mochi.png", codex_sheet())}).imported.size(), 1u);
    placed_.clear();
    const ImportReport again = run({dir_.write("b/mochi.gif", animated_gif())}, ImportPolicy::Replace);
    EXPECT_EQ(again.imported, (std::vector<std::string>{"l_mochi"}));
    // A replacement is announced as placed too, under the unchanged key; this is what lets open
    // windows reload.
    EXPECT_EQ(placed_, (std::vector<std::string>{"l_mochi"}));
    EXPECT_TRUE(find_pet(library_, "l_mochi")->view.layout.animation.has_value());
    // The old entry is swapped, not joined by a second one with the same key.
    EXPECT_EQ(library_.pets.size(), 1u);
    EXPECT_EQ(library_entries(), (std::set<std::string>{"mochi"}));  // no trash or staging left
}

// Replacing takes two moves, the old folder aside and then the new one into place. If the second
// fails, the first has to be undone.
TEST_F(ImportTest, ReplaceThatCannotMoveTheNewFolderPutsTheOldPetBack) {
    ASSERT_EQ(run({dir_.write("a/mochi.png", codex_sheet())}).imported.size(), 1u);
    const std::string old_manifest = read_all(dir_ / "pets" / "mochi" / "pet.json");
    int moves = 0;
    // Set after the first import, so the count covers just the replacement. The hook returns 0 on
    // success and an errno value otherwise.
    sink_.rename = [&](const fs::path& from, const fs::path& to) {
        // The second move (staging to target) fails.
        if (++moves == 2) return EXDEV;
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    };
    const ImportReport report = run({dir_.write("b/mochi.gif", animated_gif())}, ImportPolicy::Replace);
    ASSERT_EQ(report.errors.size(), 1u);
    // EXDEV is 18 on Linux; the report gives the system's text for the error the hook returned.
    EXPECT_EQ(report.errors[0].message, "Invalid cross-device link (os error 18)");
    EXPECT_EQ(read_all(dir_ / "pets" / "mochi" / "pet.json"), old_manifest);
    // Memory must match the disk: the old pet, which has no animation, is still the one listed.
    EXPECT_FALSE(find_pet(library_, "l_mochi")->view.layout.animation.has_value());
    EXPECT_EQ(library_entries(), (std::set<std::string>{"mochi"}));
}

// The library entry is a link to a pet folder elsewhere. Replacing must move or remove the link
// itself, because following it would delete somebody's files.
TEST_F(ImportTest, ReplacingALinkNeverTouchesWhatItPointsTo) {
    const fs::path outside = pet_folder("elsewhere", "mochi", "Mochi");
    // The fixture doesn't create the library folder, and the link needs it.
    fs::create_directories(dir_ / "pets");
    fs::create_directory_symlink(outside, dir_ / "pets" / "mochi");
    EXPECT_EQ(run({dir_.write("mochi.gif", animated_gif())}, ImportPolicy::Replace).imported,
              (std::vector<std::string>{"l_mochi"}));
    EXPECT_TRUE(fs::is_regular_file(outside / "pet.json"));
    EXPECT_TRUE(fs::is_regular_file(outside / "spritesheet.png"));
    EXPECT_FALSE(fs::is_symlink(dir_ / "pets" / "mochi"));
}

// --- failures ---------------------------------------------------------------------

TEST_F(ImportTest, FailedAnalysisLeavesNoStagingFolder) {
    PetPackage broken;
    broken.manifest.id = "broken";
    broken.manifest.display_name = "Broken";
    broken.manifest.spritesheet_path = "spritesheet.png";
    broken.sheet = "\x89PNG\r\n\x1a\nthen nothing";
    broken.format = SheetFormat::Png;
    PlaceOutcome outcome = place_package(sink_, broken, "x", ImportPolicy::Ask);
    ASSERT_TRUE(std::holds_alternative<base::Error>(outcome));
    // Dot folders are listed as well, so this covers the staging folder.
    EXPECT_TRUE(library_entries().empty());
    EXPECT_TRUE(library_.pets.empty());
}

// Every hostile input fails alone with its sentence and leaves the library
// as it was.
TEST_F(ImportTest, HostileInputsAreRefusedAndChangeNothing) {
    const std::string sheet = codex_sheet();
    const std::string pet_json = manifest("evil", "Evil");
    auto zip_named = [&](std::string name, std::string bytes) { return dir_.write(name, bytes); };
    // 65 directory entries: they count towards the file limit although they hold no data.
    std::vector<Entry> many(65, Entry{.name = "x/"});
    std::vector<testimg::GifFrame> frames;
    // Alternates indices 1 and 2, so neighbouring frames differ and can't be taken for one long
    // frame.
    for (int i = 0; i < 1921; ++i) frames.push_back(testimg::filled(0, 0, 1, 1, static_cast<std::uint8_t>(1 + i % 2)));

    // An empty message means that just the start of the error is compared, for the case whose
    // ending comes from the JSON parser.
    struct Case {
        fs::path path;
        std::string message;
    };
    // The sizes are chosen around the limits. The honest archive declares 1 GiB and can be refused
    // from its directory; the lying one declares 1000 bytes but inflates to 48 MiB, so the limit
    // has to hold during unpacking too. over.zip declares 1 MiB plus 63 MiB plus one byte, a
    // single byte above 64 MiB in total. Entries with climbing, absolute or drive paths count as
    // absent, so those archives fail for lacking a manifest or a sheet.
    const std::vector<Case> cases = {
        {zip_named("honest-bomb.zip", testzip::build({{.name = "pet.json", .data = pet_json},
                                                      {.name = "spritesheet.png", .declared_size = 1ull << 30,
                                                       .payload = testzip::deflate_zeros(1 << 20)}})),
         "zip is larger than 64 MB unpacked"},
        {zip_named("lying-bomb.zip", testzip::build({{.name = "pet.json", .data = pet_json},
                                                     {.name = "spritesheet.png", .declared_size = 1000,
                                                      .payload = testzip::deflate_zeros(48ull << 20)}})),
         "spritesheet.png is too large"},
        {zip_named("many.zip", testzip::build(many)), "zip has too many files to be a pet"},
        {zip_named("over.zip", testzip::build({{.name = "pet.json", .data = pet_json, .declared_size = 1ull << 20},
                                               {.name = "spritesheet.png", .data = sheet, .declared_size = (64ull << 20) - (1ull << 20) + 1}})),
         "zip is larger than 64 MB unpacked"},
        {zip_named("locked.zip", testzip::build({{.name = "pet.json", .data = pet_json},
                                                 {.name = "spritesheet.png", .data = sheet, .flags = 1}})),
         "zip is password-protected"},
        {zip_named("climb.zip", testzip::build({{.name = "../x.png", .data = sheet}})), "zip has no pet.json"},
        {zip_named("abs.zip", testzip::build({{.name = "/abs.png", .data = sheet}})), "zip has no pet.json"},
        {zip_named("drive.zip", testzip::build({{.name = "C:x.png", .data = sheet}})), "zip has no pet.json"},
        {zip_named("climb-sheet.zip", testzip::build({{.name = "pet.json", .data = pet_json},
                                                      {.name = "../spritesheet.png", .data = sheet}})),
         "zip has no spritesheet.png"},
        {zip_named("bzip.zip", testzip::build({{.name = "pet.json", .data = pet_json},
                                               {.name = "spritesheet.png", .data = sheet, .method = 12}})),
         "compression method not supported: 12"},
        {zip_named("garbage.zip", std::string("PK\3\4") + std::string(100, '\x7f')),
         "invalid Zip archive: could not find central directory end"},
        {dir_.write("long.gif", testimg::make_gif(1, 1, kPalette, frames)), "the animation has too many frames"},
        {dir_.write("huge.gif", testimg::make_gif(65535, 65535, kPalette,
                                                  {testimg::filled(0, 0, 1, 1, 1), testimg::filled(0, 0, 1, 1, 2)})),
         "the image is too large (65535×65535; at most 8192×8192)"},
        {dir_.write("note.txt", "just some text"),
         "drop a .codex-pet.zip, a pet folder, a pet.json, a spritesheet or an animated GIF/WebP"},
        {dir_.write("zip.json", testzip::build({{.name = "a", .data = "b"}})), ""},  // manifest route
        {dir_ / "missing.png", "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        // Each source runs by itself and under Replace, so neither a neighbour nor a taken id can
        // explain the error.
        const ImportReport report = run({c.path}, ImportPolicy::Replace);
        ASSERT_EQ(report.errors.size(), 1u) << c.path;
        EXPECT_EQ(report.errors[0].path, c.path.string());
        if (c.message.empty()) {
            EXPECT_TRUE(report.errors[0].message.starts_with("pet.json is not valid JSON: ")) << report.errors[0].message;
        } else {
            EXPECT_EQ(report.errors[0].message, c.message) << c.path;
        }
        EXPECT_TRUE(report.imported.empty());
    }
    // Checked after all the cases, so one that left something behind fails here.
    EXPECT_TRUE(library_entries().empty());
    EXPECT_TRUE(library_.pets.empty());
    EXPECT_EQ(changed_, 0);
}

// Opening a FIFO for reading can block until a writer appears, so the file type has to be checked
// without waiting for data.
TEST_F(ImportTest, OnlyRegularFilesAreRead) {
    ASSERT_EQ(mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
    const ImportReport fifo = run({dir_ / "pipe.png"});
    ASSERT_EQ(fifo.errors.size(), 1u);
    EXPECT_EQ(fifo.errors[0].message, (dir_ / "pipe.png").string() + " is not a regular file");

    // A pet folder whose sheet is a FIFO.
    dir_.write("piped/pet.json", manifest("piped", "Piped"));
    // Here the FIFO is reached through the manifest, a separate route with its own message.
    ASSERT_EQ(mkfifo((dir_ / "piped" / "spritesheet.png").c_str(), 0600), 0);
    const ImportReport folder = run({dir_ / "piped"});
    ASSERT_EQ(folder.errors.size(), 1u);
    EXPECT_EQ(folder.errors[0].message, "spritesheet must be a regular file");
}

// Successes and failures each keep the order of the paths, and the change is still announced once.
TEST_F(ImportTest, OneBadItemDoesNotStopTheOthers) {
    const ImportReport report =
        run({dir_.write("a.txt", "x"), dir_.write("good.png", codex_sheet()), dir_ / "gone.gif", dir_.write("b.gif", animated_gif())});
    EXPECT_EQ(report.imported, (std::vector<std::string>{"l_good", "l_b"}));
    ASSERT_EQ(report.errors.size(), 2u);
    EXPECT_EQ(report.errors[0].path, (dir_ / "a.txt").string());
    EXPECT_EQ(report.errors[1].path, (dir_ / "gone.gif").string());
    EXPECT_EQ(changed_, 1);
}

TEST_F(ImportTest, EveryOutcomeIsLogged) {
    const fs::path bad = dir_.write("a.txt", "x");
    const fs::path good = dir_.write("good.png", codex_sheet());
    // Started after the files are written and before the imports, so it holds the lines of both
    // runs.
    testing_support::LogCapture logs("purrlocke_lib::library");
    run({bad, good});
    // The second run of the same file meets its own id and is logged as a conflict, at info level
    // and not as a warning.
    run({good});
    EXPECT_TRUE(logs.has("warning couldn't import " + bad.string() + ": drop a .codex-pet.zip")) << logs.lines().size();
    EXPECT_TRUE(logs.has("info imported " + good.string() + " as l_good"));
    EXPECT_TRUE(logs.has("info " + good.string() + " holds the pet good, which the library already has"));
}

// --- manifest packages ------------------------------------------------------------

TEST_F(ImportTest, ManifestSheetMustBeARegularFileInsideTheFolder) {
    // A valid pet outside the folders under test, used as the target of the links below.
    pet_folder("outside", "outside", "Outside");
    // `arrange` runs once the folder holds its manifest and puts the unsuitable sheet, or link to
    // one, in place.
    struct Case {
        std::string name;
        std::string sheet_path;
        std::function<void(const fs::path&)> arrange;
        std::string message;
    };
    // In "linked" the sheet itself is a symlink and is refused as such. In "escape" the sheet is a
    // regular file, but its parent folder is a link leading outside, so only the resolved path
    // gives it away.
    const std::vector<Case> cases = {
        {"missing", "art/sheet.png", [](const fs::path&) {}, "missing spritesheet art/sheet.png"},
        {"linked", "spritesheet.png",
         [&](const fs::path& f) { fs::create_symlink(dir_ / "outside" / "spritesheet.png", f / "spritesheet.png"); },
         "spritesheet must be a regular file"},
        {"folder", "spritesheet.png", [](const fs::path& f) { fs::create_directory(f / "spritesheet.png"); },
         "spritesheet must be a regular file"},
        {"escape", "art/spritesheet.png", [&](const fs::path& f) { fs::create_directory_symlink(dir_ / "outside", f / "art"); },
         "spritesheetPath must stay inside the pet folder"},
    };
    for (const Case& c : cases) {
        const fs::path folder = dir_.write(c.name + "/pet.json", manifest(c.name, c.name, c.sheet_path)).parent_path();
        c.arrange(folder);
        const ImportReport report = run({folder});
        ASSERT_EQ(report.errors.size(), 1u) << c.name;
        EXPECT_EQ(report.errors[0].message, c.message) << c.name;
    }
    // None of the refused folders left an entry, staging included.
    EXPECT_TRUE(library_entries().empty());
}

// Which entries a zip package is made of.
TEST(ZipPackage, ManifestSheetAndImageChoice) {
    testing_support::TempDir dir;
    // Two different sheets, so the bytes of the result tell which entry was chosen.
    const std::string& a = codex_sheet();
    const std::string& b = testpets::other_codex_sheet();
    // An empty id means that the id isn't checked in that case.
    struct Case {
        std::string name;
        std::vector<Entry> entries;
        std::string sheet_or_error;  // the sheet bytes chosen, or the failure
        std::string id = "";
    };
    // The unused candidate mostly carries the other sheet, so a wrong choice changes the bytes.
    // The doubled backslashes reach the JSON as an escaped one, so the manifest names
    // art\Mine.png, which doesn't match art/mine.png. Without a manifest the id "pack" comes from
    // the archive's name. The last manifest has 65,537 bytes, one more than 64 KiB.
    const std::vector<Case> cases = {
        {"top level", {{.name = "pet.json", .data = manifest("top", "Top")}, {.name = "spritesheet.png", .data = a}}, a, "top"},
        {"shallower manifest wins",
         {{.name = "p/sub/pet.json", .data = manifest("deep", "Deep")},
          {.name = "p/pet.json", .data = manifest("shallow", "Shallow")},
          {.name = "p/sub/spritesheet.png", .data = b},
          {.name = "p/spritesheet.png", .data = a}},
         a, "shallow"},
        {"sheet path under the manifest's folder",
         {{.name = "p/pet.json", .data = manifest("x", "X", "art/./mine.png")},
          {.name = "spritesheet.png", .data = b},
          {.name = "p/art/mine.png", .data = a}},
         a},
        {"else the shallowest spritesheet.webp or .png anywhere",
         {{.name = "p/pet.json", .data = manifest("x", "X", "art/mine.png")},
          {.name = "q/r/spritesheet.png", .data = b},
          {.name = "q/spritesheet.png", .data = a}},
         a},
        {"no sheet at all",
         {{.name = "pet.json", .data = manifest("x", "X", "art\\\\Mine.png")}, {.name = "art/mine.png", .data = a}},
         "zip has no art\\Mine.png"},
        {"macOS copies are no candidates",
         {{.name = "__MACOSX/pet.json", .data = manifest("mac", "Mac")},
          {.name = "__MACOSX/._cat.png", .data = b},
          {.name = "._cat.png", .data = b},
          {.name = "cat.png", .data = a}},
         a, "pack"},
        {"two images and no manifest", {{.name = "a.png", .data = a}, {.name = "b.webp", .data = b}}, "zip has no pet.json"},
        {"manifest too large", {{.name = "pet.json", .data = std::string(65'537, ' ')}, {.name = "spritesheet.png", .data = a}},
         "pet.json is too large"},
    };
    for (const Case& c : cases) {
        // The same file is rewritten for each case, so the name that ids derive from stays
        // constant.
        const fs::path zip = dir.write("pack.codex-pet.zip", testzip::build(c.entries));
        auto package = read_zip_package(zip);
        if (package.ok()) {
            // Also catches a package that was read where an error was expected, since the sheet
            // then can't equal the message. Comparing inside EXPECT_TRUE keeps image bytes out of
            // the failure output.
            EXPECT_TRUE(package->sheet == c.sheet_or_error) << c.name;
            if (!c.id.empty()) {
                EXPECT_EQ(package->manifest.id, c.id) << c.name;
            }
        } else {
            EXPECT_EQ(package.error().message, c.sheet_or_error) << c.name;
        }
    }
}

// The content decides before the extension does, except for .json, which goes to the manifest
// reader whatever it holds.
TEST(ZipPackage, AnyFileHoldingAZipIsReadAsOneExceptAManifest) {
    testing_support::TempDir dir;
    const std::string zip = testzip::build({{.name = "one.gif", .data = animated_gif()}});
    auto as_png = prepare_import_source(dir.write("tricky.png", zip));
    ASSERT_TRUE(as_png.ok()) << as_png.error().message;
    // The id comes from the outer file, tricky.png, and not from the entry one.gif.
    EXPECT_EQ(as_png->manifest.id, "tricky");
    auto as_json = prepare_import_source(dir.write("tricky.json", zip));
    ASSERT_FALSE(as_json.ok());
    EXPECT_TRUE(as_json.error().message.starts_with("pet.json is not valid JSON")) << as_json.error().message;
}

// Names are matched exactly, including case. In the object form the value must be null and there
// must be exactly one key, so two policies at once are refused rather than one being picked.
TEST(ImportPolicyReading, NamesAndTheObjectForm) {
    EXPECT_EQ(*read_import_policy("ask"), ImportPolicy::Ask);
    EXPECT_EQ(*read_import_policy("replace"), ImportPolicy::Replace);
    EXPECT_EQ(*read_import_policy("keepboth"), ImportPolicy::KeepBoth);
    EXPECT_EQ(*read_import_policy(json::Value::parse(R"({"replace":null})")), ImportPolicy::Replace);
    EXPECT_EQ(read_import_policy("Ask").error().message, "unknown variant \"Ask\", expected one of ask, replace, keepboth");
    EXPECT_EQ(read_import_policy(json::Value::parse(R"({"replace":1})")).error().message, "expected null, got an integer");
    EXPECT_FALSE(read_import_policy(json::Value::parse("3")).ok());
    EXPECT_FALSE(read_import_policy(json::Value::parse(R"({"ask":null,"replace":null})")).ok());
}

// 36 characters are 32 hex digits and 4 hyphens. Index 14 holds the version digit, and index 19
// the variant, whose two top bits are fixed at 10, which leaves 8, 9, a or b.
TEST(ImportUuid, VersionFourInLowerCase) {
    const std::string a = new_uuid_v4(), b = new_uuid_v4();
    ASSERT_EQ(a.size(), 36u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
    for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(a[i], '-');
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef-"), std::string::npos);
}

}  // namespace
}  // namespace library
