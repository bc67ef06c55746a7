// A pet folder that does not load is told in a person's words: its folder's
// name, a plain reason, and what to do. Each row makes the folder fail in
// the loader itself, so a reworded loader sentence shows up here.
#include "library/problem_words.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "library/errors.h"
#include "library/loader.h"
#include "library/sheets.h"

namespace library {
namespace {

using namespace library::testing;
namespace fs = std::filesystem;

// A readable PNG of 100×100 that fits no pet sheet. A row that pairs it with a bad pet.json still
// expects the pet.json reason, so the loader has to report manifest faults before it judges the
// picture's size.
std::string small_png() { return image::testing::png(image::testing::solid(100, 100, 0)); }

// One broken folder and the words it must produce. The name is also the folder's name on disk, so
// it has to be unique in the table and hold no slash.
struct Case {
    const char* name;
    std::string pet_json;
    std::string sheet;  // spritesheet.png; none when empty
    // Has no full stop, because the notice test sets it in the middle of a longer text.
    const char* reason;
};

// Both table tests build their folders from these rows, so the loader's reason and the notice are
// checked against the same wording.
std::vector<Case> cases() {
    // In the "no sheet" row spritesheet.png is still written, but pet.json names gone.png, so the
    // named file is what counts. The version row claims 1536×1872, which is 1872 / 208 = 9 rows,
    // the version 1 height, while its pet.json says 2.
    return {
        {"a control character in a name", "{\"id\":\"a\",\"displayName\":\"x\x01y\"}", small_png(),
         "its pet.json is damaged"},
        {"pet.json cut short", "{", small_png(), "its pet.json is damaged"},
        {"pet.json with neither id nor name", "{\"id\":\" \"}", small_png(), "its pet.json is damaged"},
        {"a 10 MB name", "{\"displayName\":\"" + std::string(10 * 1024 * 1024, 'n') + "\"}", small_png(),
         "its pet.json is too large"},
        {"a sheet path out of the folder", manifest("a", "A", "../elsewhere.png"), small_png(),
         "its pet.json is damaged"},
        {"no sheet", manifest("a", "A", "gone.png"), small_png(), "its picture is missing"},
        {"a sheet 100000 pixels a side", manifest("a", "A"), image::testing::png_header_only(100000, 100000),
         "its picture is too large"},
        {"a sheet of no pet's size", manifest("a", "A"), small_png(), "its picture has the wrong size for a pet"},
        {"a sheet that is no picture", manifest("a", "A"), std::string(64, 'x'),
         "its picture isn't a PNG, WebP or GIF image"},
        {"version 2 said of a version 1 sheet", manifest("a", "A", "spritesheet.png", ",\"spriteVersionNumber\":2"),
         image::testing::png_header_only(1536, 1872), "its pet.json doesn't match its picture"},
    };
}

TEST(ProblemWords, EachWayAFolderFailsHasItsPlainReason) {
    TempDir dir;
    for (const Case& c : cases()) {
        const fs::path folder = write_pet(dir.path(), c.name, c.pet_json, c.sheet);
        auto loaded = load_pet_folder(folder, pet_private_dir(folder), "l_x", PetSource::Library);
        // Has to stop the test, since the next line reads the error, which a loaded pet would not
        // have.
        ASSERT_FALSE(loaded.ok()) << c.name;
        EXPECT_EQ(plain_reason(loaded.error().message), c.reason) << c.name << ": " << loaded.error().message;
    }
    // A sheet in a linked folder that lies elsewhere.
    fs::create_directories(dir.path() / "elsewhere");
    // The picture is there and can be read, so this load can fail only for where the picture lies,
    // not because it is missing.
    write_bytes(dir.path() / "elsewhere" / "spritesheet.png", small_png());
    // The empty sheet name makes write_pet write pet.json alone. It also creates the folder, which
    // must exist before the link is put in it.
    const fs::path linked = write_pet(dir.path(), "linked out", manifest("a", "A", "sub/spritesheet.png"), "", "");
    // The path "sub/spritesheet.png" has no ".." and looks harmless as text; only following the
    // link shows that it leaves the folder. The "../elsewhere.png" row is refused on its text and
    // gets a different reason.
    fs::create_directory_symlink(dir.path() / "elsewhere", linked / "sub");
    auto loaded = load_pet_folder(linked, pet_private_dir(linked), "l_x", PetSource::Library);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(plain_reason(loaded.error().message), "its pet.json names a picture outside its folder")
        << loaded.error().message;
}

TEST(ProblemWords, SystemFailuresSayWhatTheSystemSaidInPlainWords) {
    // The system's text loses its capital and its "(os error N)" ending, then follows a fixed
    // opening. ENOENT below gets a sentence of its own instead.
    EXPECT_EQ(plain_reason(io_error(EACCES).message), "it can't be read: permission denied");
    EXPECT_EQ(plain_reason(io_error(EIO).message), "it can't be read: input/output error");
    EXPECT_EQ(plain_reason(io_error(ENOENT).message), "a file it needs is missing");
    EXPECT_EQ(plain_system_text(io_error(EACCES).message), "permission denied");
    // A sentence that only looks like one keeps to the table.
    EXPECT_EQ(plain_reason("spritesheet is larger than 40 MB (os error x)"), "its picture is too large");
}

TEST(ProblemWords, SentencesOfTheDecodersAndOfNoKnownKind) {
    EXPECT_EQ(plain_reason("the image is too large (20000×20000; at most 16384 a side)"), "its picture is too large");
    EXPECT_EQ(plain_reason("PNG: the header is not valid"), "its picture is damaged");
    // Size words must win over the general decoding failure: this sentence and the next share
    // their opening, yet only this one is "too large".
    EXPECT_EQ(plain_reason("could not decode the GIF: a frame is too large"), "its picture is too large");
    EXPECT_EQ(plain_reason("could not decode the GIF: a frame is missing"), "its picture is damaged");
    EXPECT_EQ(plain_reason("the animation is fully transparent"), "its picture is empty");
    // A sentence that matches nothing falls back to the general reason, and the path in it is not
    // passed on.
    EXPECT_EQ(plain_reason("/x/.purrlocke must be a folder, not a link"), "its files don't make a pet Purrlocke can show");
}

// The notice names the folder, never its path, and none of the parser's or
// the system's words; it says what the person can do.
TEST(ProblemWords, TheNoticeNamesTheFolderAndWhatToDo) {
    TempDir dir;
    for (const Case& c : cases()) {
        const fs::path folder = write_pet(dir.path(), c.name, c.pet_json, c.sheet);
        auto loaded = load_pet_folder(folder, pet_private_dir(folder), "l_x", PetSource::Library);
        ASSERT_FALSE(loaded.ok());
        // Built by hand from the loader's own message, so the notice is tested without running a
        // scan.
        const LibraryProblem problem{"l_x", folder, loaded.error().message, PetSource::Library};
        const std::string notice = problem_notice(problem);
        EXPECT_EQ(notice, "Purrlocke couldn't load the pet in the folder \u201C" + std::string(c.name) + "\u201D because " +
                              c.reason + ". Mend the folder and the pet comes back by itself, or remove the pet.");
        EXPECT_EQ(notice.find(dir.path().string()), std::string::npos) << notice;
        EXPECT_EQ(notice.find("))"), std::string::npos) << notice;
        EXPECT_EQ(notice.find("JSON"), std::string::npos) << notice;
    }
    // With a slash at the end, std::filesystem's filename() is empty, so the name has to come from
    // the part before it.
    EXPECT_EQ(problem_folder_name({"l_x", "/pets/with slash/", "{", PetSource::Library}), "with slash");
}

}  // namespace
}  // namespace library
