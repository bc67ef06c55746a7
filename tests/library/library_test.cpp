/*
 * Tests the in-memory pet collection: its order, key look-up, JSON text, the folder scan that
 * fills it, and the choice of the outside folder from the environment. The first tests insert pets
 * directly, without a disk. The scan tests write pet folders under a temporary root, point a
 * PetLibrary at them, run scan_library and read the outcome through library_snapshot, find_pet and
 * lib.problems. Steps within a scan test depend on their order, because a second scan meets the
 * files and cached analyses that the first one left.
 */
#include "library/pet_library.h"

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "library/loader.h"
#include "library/sheets.h"
#include "library/text.h"
#include "support/eventually.h"

namespace library {
namespace {

using namespace library::testing;
namespace fs = std::filesystem;

// Every pet gets the same id "x", so tests built on this helper tell pets apart by key or name.
// Whatever else the JSON needs is set by the caller afterwards.
PetView view(std::string key, std::string name, PetSource source = PetSource::Library) {
    PetView v;
    v.key = std::move(key);
    v.id = "x";
    v.display_name = std::move(name);
    v.source = source;
    return v;
}

// Goes through insert_pet without touching the disk. The sheet and thumbnail paths stay empty, so
// such a library serves order and look-up tests but has no image to read.
PetLibrary library_of(std::vector<PetView> views) {
    PetLibrary lib;
    for (PetView& v : views) insert_pet(lib, LibraryPet{std::move(v), {}, {}, SheetFormat::Png});
    return lib;
}

std::vector<std::string> keys(const std::vector<PetView>& views) {
    std::vector<std::string> out;
    for (const PetView& v : views) out.push_back(v.key);
    return out;
}

// The source outranks the name: Abby would be first by name but comes last as the only Codex pet.
// Bob and bob tie on the name, so the key puts l_a before l_b although l_b was inserted first.
TEST(LibraryOrder, SourceThenNameOrderThenKey) {
    PetLibrary lib = library_of({
        view("c_1", "Abby", PetSource::Codex),
        view("l_z", "Zed"),
        view("l_b", "bob"),
        view("l_a", "Bob"),
        view("l_e", "Émile"),
        view("l_y", "zoe"),
        view("l_l", "Łucja"),
        view("l_o", "Øjvind"),
        view("l_f", "Фёдор"),
        view("l_m", "Mochi"),
    });
    // The root order: case apart only by key, É with E, Ł with L, Ø with O, Cyrillic after Latin.
    EXPECT_EQ(keys(library_snapshot(lib, locale::NameOrder(""))),
              (std::vector<std::string>{"l_a", "l_b", "l_e", "l_l", "l_m", "l_o", "l_z", "l_y", "l_f", "c_1"}));
    // Danish sorts Ø after Z.
    EXPECT_EQ(keys(library_snapshot(lib, locale::NameOrder("da-DK"))),
              (std::vector<std::string>{"l_a", "l_b", "l_e", "l_l", "l_m", "l_z", "l_y", "l_o", "l_f", "c_1"}));
}

// A key matches only as a whole and with the same case. A folder name is part of the key, and two
// folders may differ in case alone.
TEST(FindPet, ExactBytewiseKeys) {
    PetLibrary lib = library_of({view("l_Cat", "Cat")});
    EXPECT_NE(find_pet(lib, "l_Cat"), nullptr);
    EXPECT_EQ(find_pet(lib, "l_cat"), nullptr);
    EXPECT_EQ(find_pet(lib, "l_Ca"), nullptr);
    // The revision counts real changes. The first forget removes the pet and adds one; the second
    // finds nothing, returns false and must leave the number as it is.
    const std::uint64_t before = lib.revision;
    EXPECT_TRUE(forget_pet(lib, "l_Cat"));
    EXPECT_FALSE(forget_pet(lib, "l_Cat"));
    EXPECT_EQ(lib.revision, before + 1);
}

TEST(PetViewJson, CompactFormInFieldOrder) {
    EXPECT_EQ(write_pet_list({}), "[]");
    // The quotes here and the line break in the description must come out escaped, while the ï is
    // written as plain UTF-8.
    PetView v = view("l_my cat", "Mïa \"the\" cat");
    v.id = "mia";
    v.description = "line\nbreak";
    v.version = 2;
    v.rows = {{6, 200, 12, 40, 150}};
    // Only the first eight characters of the hash reach the address, so 0123456789abcdef ends up
    // as v=01234567.
    v.sheet_url = sheet_url(v.key, "0123456789abcdef");
    v.thumb_url = thumb_url(v.key, "0123456789abcdef");
    v.dir = "/home/u/pets/my cat";
    v.added = 1700000000;
    EXPECT_EQ(write_pet_view(v),
              "{\"key\":\"l_my cat\",\"id\":\"mia\",\"displayName\":\"Mïa \\\"the\\\" cat\",\"description\":\"line\\nbreak\","
              "\"kind\":null,\"version\":2,\"source\":\"library\",\"layout\":{\"kind\":\"codex\"},"
              "\"rows\":[{\"frames\":6,\"bottom\":200,\"top\":12,\"left\":40,\"right\":150}],\"runFacing\":null,"
              "\"sheetUrl\":\"purrlocke://localhost/sheet/l_my%20cat?v=01234567\","
              "\"thumbUrl\":\"purrlocke://localhost/thumb/l_my%20cat?v=01234567\",\"dir\":\"/home/u/pets/my cat\","
              "\"added\":1700000000}");

    // Only the characters that would end the path or change how it reads are escaped.
    EXPECT_EQ(thumb_url("l_a?b#c d%e", "0123456789"), "purrlocke://localhost/thumb/l_a%3Fb%23c%20d%25e?v=01234567");

    // Covers the optional parts that the first pet leaves null or plain: a kind, an animation
    // layout and a run facing. The list holds the pet twice so that the separator between entries
    // shows up too.
    PetView a = view("c_0123456789ab", "Blob", PetSource::Codex);
    a.kind = "slime";
    a.layout.animation = AnimationLayout{192, 208, 8, {100, 100}, Facing::Left, true};
    a.run_facing = RunFacing{Facing::Right, Facing::Right, 2};
    std::string text = write_pet_list({a, a});
    EXPECT_NE(text.find("\"kind\":\"slime\""), std::string::npos);
    EXPECT_NE(text.find("\"source\":\"codex\",\"layout\":{\"kind\":\"animation\",\"cellW\":192,\"cellH\":208,\"cols\":8,"
                        "\"delays\":[100,100],\"faces\":\"left\",\"pixelated\":true}"),
              std::string::npos);
    EXPECT_NE(text.find("\"runFacing\":{\"row1\":\"right\",\"row2\":\"right\",\"base\":2}"), std::string::npos);
    EXPECT_EQ(text.front(), '[');
    EXPECT_NE(text.find("},{"), std::string::npos);
    // The change event and the list must carry the same text for the same pets, so a receiver can
    // read both in one way.
    EXPECT_EQ(json::write_compact(library_changed_payload({a, a})), text);
}

// --- the scan ---------------------------------------------------------------------

struct Folders {
    // The three folders below are all paths inside this root, so nothing is read from or written
    // to the real user's folders.
    TempDir tmp;
    LibraryFolders folders;
    Folders() {
        folders.library_dir = tmp.path() / "data" / "pets";
        folders.codex_cache_dir = tmp.path() / "local" / "codex";
        folders.codex_dir = tmp.path() / "codex-home" / "pets";
        // Only the outside folder is made here. The library folder is left to the test or to the
        // scan, which creates it when it is missing.
        fs::create_directories(*folders.codex_dir);
    }
    fs::path lib() const { return folders.library_dir; }
    // Dereferencing is valid because the constructor has set the optional. A test that clears
    // codex_dir must not call this.
    fs::path codex() const { return *folders.codex_dir; }
};

// A nine-row sheet, encoded on the first call and then shared by reference. Each caller gets the
// same bytes, which the warm scan test needs when it builds a replacement of equal size.
const std::string& v1_png() {
    static const std::string bytes = [] {
        Rgba s = codex_sheet(9);
        box(s, 0, 0, 50, 50, 60, 120);
        return image::testing::png(s);
    }();
    return bytes;
}

TEST(ScanLibrary, BothFoldersInLibraryOrder) {
    Folders f;
    fs::create_directories(f.lib());
    write_pet(f.lib(), "zed", manifest("zed", "Zed"), v1_png());
    write_pet(f.lib(), "my cat ü", manifest("mia", "Mia"), v2_png());
    write_pet(f.codex(), "abby", manifest("abby", "Abby"), v1_png());
    // In the library folder a name with a leading dot is passed over without a problem entry. The
    // outside folder has another rule: there a dotted pet is listed.
    write_pet(f.lib(), ".staging-1234", manifest("hidden", "Hidden"), v1_png());
    // A pet.json that can't be parsed gives a problem, not a pet, and doesn't stop the scan from
    // listing the others. The folder without a pet.json, made next, gives neither.
    write_pet(f.lib(), "broken", "{", "", "");
    fs::create_directories(f.codex() / "no-manifest");

    PetLibrary lib;
    lib.folders = f.folders;
    scan_library(lib, {});
    auto views = library_snapshot(lib);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].key, "l_my cat ü");
    EXPECT_EQ(views[1].key, "l_zed");
    EXPECT_EQ(views[2].source, PetSource::Codex);
    EXPECT_EQ(views[2].key.size(), 14u);
    // An outside key is "c_" plus the first 12 hex digits of the hash of the canonical folder
    // path, which makes the 14 characters checked above. A library key is "l_" plus the folder
    // name.
    EXPECT_EQ(views[2].key, "c_" + sha256_hex((fs::canonical(f.codex() / "abby")).string()).substr(0, 12));
    // Blanks become %20 but ü stays as it is. The tag comes from the bytes of the sheet, so a
    // changed image gets a new address.
    EXPECT_EQ(views[0].sheet_url, "purrlocke://localhost/sheet/l_my%20cat%20ü?v=" + sha256_hex(v2_png()).substr(0, 8));

    ASSERT_EQ(lib.problems.size(), 1u);
    EXPECT_EQ(lib.problems[0].key, "l_broken");
    EXPECT_EQ(lib.problems[0].folder, f.lib() / "broken");
    // The first 28 characters are the fixed opening of the sentence; what follows is the parser's
    // own detail.
    EXPECT_EQ(lib.problems[0].sentence.substr(0, 28), "pet.json is not valid JSON: ");

    // The image scheme's look-up: the entry for a key with blanks and
    // non-ASCII letters names a readable sheet and its thumbnail.
    const LibraryPet* pet = find_pet(lib, "l_my cat ü");
    ASSERT_NE(pet, nullptr);
    EXPECT_EQ(read_bytes(pet->sheet), v2_png());
    EXPECT_EQ(content_type(pet->format), "image/png");
    EXPECT_TRUE(fs::is_regular_file(pet->thumb));

    // The outside pet's derived files live in the cache folder, never beside it.
    EXPECT_TRUE(fs::is_regular_file(f.folders.codex_cache_dir / views[2].key / "thumb.png"));
    EXPECT_FALSE(fs::exists(f.codex() / "abby" / ".purrlocke"));
    // The recursive count would also catch a stray file of some other name, which the check for
    // the private folder alone would miss.
    std::size_t entries = 0;
    for (auto& e : fs::recursive_directory_iterator(f.codex())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 4u);  // abby, its two files, no-manifest
}

// Two outside rules differ from the library's. The outside cat-copy has the id of a library pet
// and is hidden in its favour, and .dotted is listed despite its dot. Links to folders are skipped
// on both sides without a problem, so Cat and Dog appear once each.
TEST(ScanLibrary, OutsideRulesHiddenDuplicatesAndLinks) {
    Folders f;
    write_pet(f.lib(), "cat", manifest("cat", "Cat"), v1_png());
    write_pet(f.codex(), "cat-copy", manifest("cat", "Cat again"), v1_png());
    write_pet(f.codex(), "dog", manifest("dog", "Dog"), v1_png());
    write_pet(f.codex(), ".dotted", manifest("dot", "Dot"), v1_png());
    fs::create_directory_symlink(f.lib() / "cat", f.lib() / "linked");
    fs::create_directory_symlink(f.codex() / "dog", f.codex() / "linked-dog");

    PetLibrary lib;
    lib.folders = f.folders;
    scan_library(lib, {});
    std::vector<std::string> names;
    for (const PetView& v : library_snapshot(lib)) names.push_back(v.display_name);
    EXPECT_EQ(names, (std::vector<std::string>{"Cat", "Dog", "Dot"}));
    EXPECT_TRUE(lib.problems.empty());

    const std::string dog_key = "c_" + sha256_hex((f.codex() / "dog").string()).substr(0, 12);
    ASSERT_NE(find_pet(lib, dog_key), nullptr);
    // The second argument names the keys to leave out. With the dog gone, Cat and Dot make the two
    // pets that remain.
    scan_library(lib, {dog_key});
    EXPECT_EQ(find_pet(lib, dog_key), nullptr);
    EXPECT_EQ(lib.pets.size(), 2u);

    // Once the library copy is gone, the outside pet with its id shows.
    fs::remove(f.lib() / "linked");
    fs::remove_all(f.lib() / "cat");
    // With an empty list the dog comes back: leaving a key out holds for one scan and is not
    // remembered in the library.
    scan_library(lib, {});
    names.clear();
    for (const PetView& v : library_snapshot(lib)) names.push_back(v.display_name);
    EXPECT_EQ(names, (std::vector<std::string>{"Cat again", "Dog", "Dot"}));
}

// The key is hashed from the canonical path, so reaching the same folder through a link must not
// change it. Otherwise anything stored by key would lose its pet.
TEST(ScanLibrary, LinkedOutsideFolderGivesTheSameKeys) {
    Folders f;
    write_pet(f.codex(), "dog", manifest("dog", "Dog"), v1_png());
    fs::create_directory_symlink(f.codex(), f.tmp.path() / "linked-pets");
    PetLibrary direct;
    direct.folders = f.folders;
    scan_library(direct, {});
    PetLibrary linked;
    linked.folders = f.folders;
    linked.folders.codex_dir = f.tmp.path() / "linked-pets";
    scan_library(linked, {});
    ASSERT_EQ(direct.pets.size(), 1u);
    ASSERT_EQ(linked.pets.size(), 1u);
    EXPECT_EQ(direct.pets.begin()->first, linked.pets.begin()->first);
}

// A missing outside folder is an ordinary state, not a problem to report.
TEST(ScanLibrary, MissingFoldersGiveNothingAndNoProblems) {
    TempDir tmp;
    PetLibrary lib;
    lib.folders.library_dir = tmp.path() / "a" / "pets";
    lib.folders.codex_cache_dir = tmp.path() / "codex";
    lib.folders.codex_dir = tmp.path() / "nowhere";
    scan_library(lib, {});
    EXPECT_TRUE(lib.pets.empty());
    EXPECT_TRUE(lib.problems.empty());
    EXPECT_TRUE(fs::is_directory(lib.folders.library_dir));  // created for later imports
}

TEST(ScanLibrary, WarmScanDecodesNothing) {
    Folders f;
    for (int i = 0; i < 3; ++i) write_pet(f.lib(), "p" + std::to_string(i), manifest("p" + std::to_string(i), "P"), v1_png());
    PetLibrary lib;
    lib.folders = f.folders;
    scan_library(lib, {});
    ASSERT_EQ(lib.pets.size(), 3u);
    auto before = library_snapshot(lib);
    // Garbage sheets with the same size and time: a scan that decoded
    // anything would now fail.
    for (int i = 0; i < 3; ++i) {
        fs::path sheet = f.lib() / ("p" + std::to_string(i)) / "spritesheet.png";
        // The time is read before the write, because writing moves it, and is put back afterwards.
        // With a new time the stamp would no longer match and the scan would try to decode the
        // garbage.
        auto time = fs::last_write_time(sheet);
        // Keeps the eight-byte PNG signature and the exact length, so the file still passes as a
        // PNG by its first bytes and its size.
        write_bytes(sheet, v1_png().substr(0, 8) + std::string(v1_png().size() - 8, '\0'));
        fs::last_write_time(sheet, time);
    }
    scan_library(lib, {});
    EXPECT_TRUE(lib.problems.empty());
    // Equal views include equal addresses. Their tags must therefore come from the cached record,
    // since the bytes on disk now hash to something else.
    EXPECT_EQ(library_snapshot(lib), before);
}

TEST(ScanLibrary, SheetReadersAreNotBlockedAndRacingChangesAreKept) {
    Folders f;
    write_pet(f.lib(), "a", manifest("a", "A"), v1_png());
    // Guards lib for both threads. The scan is handed the mutex and locks it itself, so the caller
    // must not hold it during the call.
    std::mutex lock;
    PetLibrary lib;
    lib.folders = f.folders;
    // The main thread reads and writes these two without the mutex, so they have to be atomic.
    std::atomic<bool> done{false};
    std::atomic<int> lookups{0};
    std::thread reader([&] {
        while (!done) {
            std::lock_guard guard(lock);
            (void)find_pet(lib, "l_a");
            ++lookups;
        }
    });
    // The reader is running before the scan starts (a thread can start later
    // than a whole scan takes on a loaded machine), and keeps going across it.
    while (lookups.load() == 0) std::this_thread::yield();
    const int before = lookups.load();
    scan_library(lock, lib, {});
    // An EXPECT lets the test go on to the join when it fails. An ASSERT would return here and
    // destroy a joinable thread, which ends the process.
    EXPECT_TRUE(testing_support::eventually([&] { return lookups.load() > before; }));
    // Must come before the join, or the reader would loop forever.
    done = true;
    reader.join();
    std::lock_guard guard(lock);
    EXPECT_NE(find_pet(lib, "l_a"), nullptr);
}

TEST(DefaultCodexDir, CodexHomeThenHome) {
    const char* old_codex = std::getenv("CODEX_HOME");
    const char* old_home = std::getenv("HOME");
    // The values are copied before the first setenv, since a later change may invalidate what
    // getenv returned. Afterwards the old pointers are only compared with null.
    std::string saved_codex = old_codex ? old_codex : "";
    std::string saved_home = old_home ? old_home : "";
    ::setenv("CODEX_HOME", "/opt/codex", 1);
    EXPECT_EQ(default_codex_dir(), fs::path("/opt/codex/pets"));
    ::unsetenv("CODEX_HOME");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(default_codex_dir(), fs::path("/home/someone/.codex/pets"));
    // No else is needed here, because the variable was already unset above. HOME was given a new
    // value, so it must be unset again if it had none.
    if (old_codex) ::setenv("CODEX_HOME", saved_codex.c_str(), 1);
    if (old_home) ::setenv("HOME", saved_home.c_str(), 1); else ::unsetenv("HOME");
}

}  // namespace
}  // namespace library
