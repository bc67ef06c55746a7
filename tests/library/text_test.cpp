/*
 * Checks the text helpers that turn names and file paths into display names and ids, along with
 * the size-limited file reader and the error sentences. A path goes through guess_pet_name, which
 * yields a display name and an id that follows the same rules as slug_from_name. Where a name has
 * no usable letter, the id is built from a SHA-256 digest, so the digest is pinned here as well.
 * The file tests work on real files and a pipe in a temporary folder.
 */
#include "library/text.h"

#include <gtest/gtest.h>

#include <fstream>

#include "library/errors.h"
#include "library/manifest.h"
#include "library/test_files.h"

namespace library {
namespace {

TEST(CleanText, DropsControlsAndBidiMarksAndTrims) {
    // RLO, RLM, bell and surrounding spaces go; the inner space stays.
    EXPECT_EQ(clean_text("  \u202Eab\u200F c\a  ", 64), "ab c");
    // DEL and U+0085 count as controls too. Text made only of dropped characters ends up empty,
    // which is not an error.
    EXPECT_EQ(clean_text("\t\r\n\x7f\u0085\u2066", 64), "");
    // Other invisible characters are kept.
    EXPECT_EQ(clean_text("a\u200Bb\u061C", 64), "a\u200Bb\u061C");
}

TEST(CleanText, CutsByCodePointsThenTrimsAgain) {
    std::string text = std::string(63, 'a') + " " + "bcdefg";  // 70 characters, 64th a space
    // The cut keeps the 63 letters and the space, and the second trim takes the space, so the
    // result can be shorter than the limit.
    EXPECT_EQ(clean_text(text, 64), std::string(63, 'a'));
    // Each é takes two bytes in UTF-8, so a limit counted in bytes would split the second one.
    EXPECT_EQ(clean_text("ééééé", 3), "ééé");
    EXPECT_EQ(clean_text("\u3000x\u00A0", 10), "x");
}

TEST(CleanText, InvalidUtf8BecomesReplacementCharacter) {
    // The literal is in two parts because "\xffb" would be read as a single hex escape.
    EXPECT_EQ(clean_text("a\xff" "b", 10), "a\uFFFDb");
}

TEST(SlugFromName, Table) {
    struct Case {
        const char* name;
        const char* id;
    };
    // "my_pet" is already a valid id and stays, while the capitals in "My_Pet" send it through the
    // rewrite, where "_" becomes "-". "con", "COM1" and "nul" are device names on Windows and get
    // "-pet"; "lpt10" is not one, as those end in a single digit.
    const Case cases[] = {
        {"Fluffy Cat", "fluffy-cat"},
        {"my_pet", "my_pet"},
        {"My_Pet", "my-pet"},
        {"Café au lait", "cafe-au-lait"},
        {"-dash", "dash"},
        {"_under", "under"},
        {"Straße", "stra-e"},
        {"con", "con-pet"},
        {"COM1", "com1-pet"},
        {"lpt10", "lpt10"},
        {"nul", "nul-pet"},
        {"trailing-", "trailing-"},
        {"  spaced  ", "spaced"},
        {"ﬁne ①", "fine-1"},  // ligature and circled digit decompose
        {"ＦＵＬＬ", "full"},
        {"a!!!b", "a-b"},
        {"", "pet-e3b0c442"},
    };
    for (const Case& c : cases) EXPECT_EQ(slug_from_name(c.name), c.id) << c.name;
}

TEST(SlugFromName, LongNamesKeepSixtyFourCharacters) {
    std::string name(100, 'A');
    EXPECT_EQ(slug_from_name(name), std::string(64, 'a'));
    // A cut that ends on a separator loses it.
    std::string spaced = std::string(63, 'B') + " cd";
    // The slug would be 63 letters, "-" and "cd", 66 characters. Cut to 64 it ends in "-", which
    // is dropped, leaving 63.
    EXPECT_EQ(slug_from_name(spaced), std::string(63, 'b'));
}

TEST(SlugFromName, NoUsableLetterHashesTheTrimmedName) {
    std::string chinese = slug_from_name("小猫");
    // "pet-" and the first 8 hex digits of the digest make 12.
    EXPECT_EQ(chinese.size(), 12u);
    EXPECT_EQ(chinese.substr(0, 4), "pet-");
    EXPECT_EQ(chinese, slug_from_name("  小猫 "));
    EXPECT_NE(chinese, slug_from_name("小狗"));
    EXPECT_EQ(slug_from_name("---"), "pet-" + sha256_hex("---").substr(0, 8));
    EXPECT_EQ(slug_from_name("   "), "pet-e3b0c442");
}

TEST(SlugFromName, UnderscoreOnlyFromAlreadyValidIds) {
    // The blank makes the whole name invalid as an id, so its underscore is replaced as well.
    EXPECT_EQ(slug_from_name("a_b c"), "a-b-c");
    EXPECT_EQ(slug_from_name("a_b"), "a_b");
}

TEST(CaseMapping, FullMappings) {
    EXPECT_EQ(to_lower_full("ÉCOLE"), "école");
    // One character may become two here and in the "ß" case, so the result can be longer than the
    // input.
    EXPECT_EQ(to_lower_full("İ"), "i\u0307");
    EXPECT_EQ(upper_first_full("ßig"), "SSig");
    EXPECT_EQ(upper_first_full("über"), "Über");
    EXPECT_EQ(upper_first_full(""), "");
}

TEST(Sha256, KnownDigest) {
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(GuessPetName, Table) {
    struct Case {
        const char* path;
        const char* name;
        const char* id;
    };
    // "fluffy_cat (2).gif" loses its ending and copy number, "_" becomes a blank and the first
    // letter is raised: "Fluffy cat". A general file name such as "sprite" gives way to its
    // folder's name, and where that is general too, as with DESKTOP in any case, to "New pet".
    const Case cases[] = {
        {"/home/u/Downloads/fluffy_cat (2).gif", "Fluffy cat", "fluffy-cat"},
        {"/home/u/Downloads/spritesheet.png", "New pet", "new-pet"},
        {"/pets/Rex/sprite.png", "Rex", "rex"},
        {"/pets/Rex/sheet_01.png", "Rex", "rex"},
        {"/x/mochi.codex-pet.zip", "Mochi", "mochi"},
        {"/p/x/Preview 3.png", "X", "x"},
        {"/p/über katze.gif", "Über katze", "uber-katze"},
        {"/p/-12.png", "", "pet-e3b0c442"},
        {"/p/Rex/.codex-pet.png", "Rex", "rex"},
        {"/p/DESKTOP/Sprite.png", "New pet", "new-pet"},
        {"/p/cat-2024.png", "Cat 2024", "cat-2024"},
        {"/p/cat 123.png", "Cat", "cat"},
        {"/p/Cat (x).png", "Cat (x)", "cat-x"},
        {"spritesheet.png", "New pet", "new-pet"},
        {"/p/my   odd__name.webp", "My odd name", "my-odd-name"},
    };
    for (const Case& c : cases) {
        PetManifest m = guess_pet_name(c.path);
        EXPECT_EQ(m.display_name, c.name) << c.path;
        EXPECT_EQ(m.id, c.id) << c.path;
        EXPECT_TRUE(m.description.empty());
        // Only the name and id are guessed; the optional fields stay unset.
        EXPECT_FALSE(m.kind || m.animation || m.sprite_version || m.run_facing);
    }
}

TEST(ReadFileLimited, AcceptsTheLimitAndRefusesOneMore) {
    TempDir dir;
    write_bytes(dir.path() / "ok.json", std::string(65536, 'x'));
    write_bytes(dir.path() / "big.json", std::string(65537, 'x'));
    auto ok = read_file_limited(dir.path() / "ok.json", 65536);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->size(), 65536u);
    // The limit itself is allowed: 65536 bytes pass and 65537 are refused.
    auto big = read_file_limited(dir.path() / "big.json", 65536);
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(big.error().message, (dir.path() / "big.json").string() + " is too large");
}

TEST(ReadFileLimited, MissingFileIsAnIoFailure) {
    TempDir dir;
    auto r = read_file_limited(dir.path() / "none", 10);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "No such file or directory (os error 2)");
}

TEST(ReadFileLimited, FifoIsRefusedWithoutBlocking) {
    TempDir dir;
    auto fifo = make_fifo(dir.path() / "pipe");
    // Opening a pipe that has no writer normally blocks, so a reader that did so would hang this
    // test instead of failing it.
    auto r = read_file_limited(fifo, 10);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, fifo.string() + " is not a regular file");
}

}  // namespace
}  // namespace library

namespace library {
namespace {

TEST(LibraryErrors, Sentences) {
    EXPECT_EQ(not_found("l_cat").message, "pet not found: l_cat");
    EXPECT_EQ(exists("cat").message, "a pet with id \"cat\" already exists");
    EXPECT_EQ(io_error(ENOENT).message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace library
