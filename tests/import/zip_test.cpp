/*
 * Builds small zip archives in memory and checks how the library opens them, lists their records,
 * finds the manifest and sheet, and reads entries back. Listing tests run testzip::build,
 * open_bytes and list_zip_records in that order; reading tests then pass a listed record to
 * read_zip_entry with a byte limit. The search tests need no archive and work on hand-made
 * records. Error texts are compared whole, so rewording a message in the library breaks tests
 * here.
 */
#include "library/zip.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "import/child_peak.h"
#include "support/temp_dir.h"
#include "import/zip_builder.h"

namespace library {
namespace {

using testzip::Entry;

// The write leaves the file offset at the end of the data, so the archive reader has to find its
// own position rather than read on from the current one. If memfd_create fails, the write on -1
// fails too and shows up as a size mismatch. The descriptor is handed on open; nothing here closes
// it.
int memory_file(const std::string& bytes) {
    int fd = memfd_create("zip", MFD_CLOEXEC);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return fd;
}

base::Result<ZipArchive> open_bytes(const std::string& bytes) { return ZipArchive::open_fd(memory_file(bytes)); }

// Folds both stages into one string: the error from opening if that fails, else the error from
// listing, else "" when both succeed. A test using it therefore does not pin which of the two
// stages refused the archive.
std::string error_of_listing(const std::string& bytes) {
    auto archive = open_bytes(bytes);
    if (!archive) return archive.error().message;
    auto records = list_zip_records(*archive);
    return records ? "" : records.error().message;
}

std::vector<std::string> kept_names(const std::vector<Entry>& entries) {
    auto archive = open_bytes(testzip::build(entries));
    EXPECT_TRUE(archive.ok()) << archive.error().message;
    auto records = list_zip_records(*archive);
    EXPECT_TRUE(records.ok()) << records.error().message;
    std::vector<std::string> names;
    for (const ZipRecord& r : *records) names.push_back(r.name);
    return names;
}

// A name is judged by where its path leads, not by whether it contains "..". In
// "a/b/../../pet.json" the depth goes 1, 2, 1, 0 and never leaves the root, so it passes;
// "a/../../x" goes 1, 0, -1 and is refused. Backslashes count as separators, and drive prefixes
// are refused even without a slash, as in "C:x".
TEST(ZipEntryNames, SafeRuleRefusesEveryEscape) {
    struct Case {
        std::string name;
        bool safe;
    };
    const Case cases[] = {
        {"pet.json", true},
        {"pack/pet.json", true},
        {"pack\\art\\sheet.png", true},
        {"./pet.json", true},
        {"a/../pet.json", true},
        {"a/b/../../pet.json", true},
        {"..", false},
        {"../x", false},
        {"a/../../x", false},
        {"..\\x", false},
        {"/abs", false},
        {"\\abs", false},
        {"//server/share/x", false},
        {"\\\\?\\C:\\x", false},
        {"\\\\.\\pipe\\x", false},
        {"C:x", false},
        {"c:/x", false},
        {std::string("a\0b.png", 7), false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_safe_entry_name(c.name), c.safe) << c.name;
}

// The name with the embedded NUL is given its length, 8, because a plain literal would end at the
// NUL and lose ".png".
TEST(ZipListing, KeepsFilesInArchiveOrderAndSkipsWhatIsNoPetFile) {
    std::vector<Entry> entries = {
        {.name = "pack/"},
        {.name = "pack\\pet.json", .data = "{}"},
        {.name = "__MACOSX/pack/pet.json", .data = "{}"},
        {.name = "pack/._sheet.png", .data = "x"},
        {.name = "../evil.png", .data = "x"},
        {.name = "/abs.png", .data = "x"},
        {.name = "C:evil.png", .data = "x"},
        {.name = std::string("nul\0.png", 8), .data = "x"},
        {.name = "pack/sheet.png", .data = "png"},
    };
    // Two of the nine entries survive, and the first comes back with its backslash turned into a
    // slash, so later lookups deal with one separator.
    EXPECT_EQ(kept_names(entries), (std::vector<std::string>{"pack/pet.json", "pack/sheet.png"}));
}

// The lone byte E9 is no complete UTF-8 sequence and becomes the three bytes of U+FFFD. The entry
// is kept under the changed name, not dropped.
TEST(ZipListing, NamesThatAreNotUtf8BecomeReplacementCharacters) {
    EXPECT_EQ(kept_names({{.name = "caf\xE9.png", .data = "x"}}), (std::vector<std::string>{"caf\xEF\xBF\xBD.png"}));
}

TEST(ZipListing, EntryCountLimitCountsEveryEntry) {
    std::vector<Entry> entries(64);
    // The trailing slash makes these folder entries, which listing skips. Reaching the limit with
    // them shows that the count is taken before filtering: 64 pass, and a 65th refuses the archive
    // although no file would be listed.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = {.name = "d" + std::to_string(i) + "/", .method = 0};
    EXPECT_EQ(error_of_listing(testzip::build(entries)), "");
    entries.push_back({.name = "one-more/", .method = 0});
    EXPECT_EQ(error_of_listing(testzip::build(entries)), "zip has too many files to be a pet");
}

TEST(ZipListing, ArchiveClaimingHugeCountIsRefusedBeforeReadingItsDirectory) {
    // The end record claims 65,535 entries (or 2^40 in zip64 form) but
    // the file is tiny: refused by count, not read entry by entry.
    auto one = std::vector<Entry>{{.name = "a", .data = "a"}};
    EXPECT_EQ(error_of_listing(testzip::build(one, {.claimed_entries = 65535})), "zip has too many files to be a pet");
    EXPECT_EQ(error_of_listing(testzip::build(one, {.claimed_entries = 1ull << 40, .zip64 = true})),
              "zip has too many files to be a pet");
    // A zip64 archive without the false count lists normally, so the refusal above comes from the
    // number and not from the zip64 form.
    EXPECT_EQ(error_of_listing(testzip::build(one, {.zip64 = true})), "");
}

TEST(ZipListing, DeclaredSizesAddUpToTheUnpackedLimit) {
    // The limit is inclusive: two halves add up to exactly the limit and pass, and one byte more
    // is refused. The third entry declares 2 GiB, which would break the limit by itself if skipped
    // entries were added in.
    const std::uint64_t half = kZipMaxUnpacked / 2;
    auto sized = [](std::uint64_t a, std::uint64_t b) {
        return testzip::build({{.name = "a.png", .data = "x", .declared_size = a},
                               {.name = "b.png", .data = "y", .declared_size = b},
                               // skipped entries do not count
                               {.name = "__MACOSX/c.png", .data = "z", .declared_size = 1ull << 31}});
    };
    EXPECT_EQ(error_of_listing(sized(half, half)), "");
    EXPECT_EQ(error_of_listing(sized(half, half + 1)), "zip is larger than 64 MB unpacked");
    // Sums saturate instead of wrapping round to something small.
    EXPECT_EQ(error_of_listing(sized(~0ull - 5, 10)), "zip is larger than 64 MB unpacked");
}

// Bit 0 of an entry's flags marks it as encrypted. This check has to look at entries before the
// folder filter drops them.
TEST(ZipListing, AnyEncryptedEntryRefusesTheArchive) {
    // Even a folder entry that would have been skipped.
    EXPECT_EQ(error_of_listing(testzip::build({{.name = "pet.json", .data = "{}"},
                                               {.name = "secret/", .method = 0, .flags = 1}})),
              "zip is password-protected");
}

TEST(ZipListing, DamagedArchivesFailWithTheReadersReason) {
    // Both inputs start with a local file header signature but hold no end record, one with 200
    // bytes of filler after it and one with nothing. A bare signature must give the same error as
    // a longer damaged file.
    EXPECT_EQ(error_of_listing(std::string("PK\3\4") + std::string(200, 'g')),
              "invalid Zip archive: could not find central directory end");
    EXPECT_EQ(error_of_listing("PK\3\4"), "invalid Zip archive: could not find central directory end");
}

// Numbers the records from 0 in list order, so a record's second field equals its position in the
// vector. The search functions are checked against that position.
std::vector<ZipRecord> records(std::initializer_list<std::string> names) {
    std::vector<ZipRecord> out;
    std::uint64_t i = 0;
    for (const std::string& n : names) out.push_back({n, i++, 1});
    return out;
}

// In the first case the depths are 2, 1 and 1, so indexes 1 and 2 tie and the earlier one wins.
// The last case shows that a tie goes by archive order, not by alphabet. The name must match whole
// and in lower case: "Pet.json" and "notpet.json" both give no manifest.
TEST(ZipSearch, ManifestIsTheShallowestPetJsonEarliestOnATie) {
    struct Case {
        std::vector<ZipRecord> records;
        std::optional<std::size_t> manifest;
    };
    const Case cases[] = {
        {records({"a/b/pet.json", "a/pet.json", "c/pet.json"}), 1},
        {records({"x/pet.json", "pet.json"}), 1},
        {records({"Pet.json", "a/PET.JSON", "notpet.json", "a/notpet.json"}), std::nullopt},
        {records({"b/pet.json", "a/pet.json"}), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(find_zip_manifest(c.records), c.manifest);
}

// A wanted name is matched exactly, case included. "Mine.webp" misses "mine.webp" and falls back
// to the default names, where index 1 beats index 0 by being less deep. The root-level
// "spritesheet.gif" would be shallower still, but .gif is no default sheet name.
TEST(ZipSearch, SheetIsTheWantedNameElseTheShallowestDefaultName) {
    auto all = records({"pack/deep/spritesheet.webp", "pack/spritesheet.png", "pack/art/mine.webp", "spritesheet.gif"});
    EXPECT_EQ(find_zip_sheet(all, std::string("pack/art/mine.webp")), 2u);
    EXPECT_EQ(find_zip_sheet(all, std::string("pack/art/Mine.webp")), 1u);
    EXPECT_EQ(find_zip_sheet(all, std::nullopt), 1u);
    EXPECT_EQ(find_zip_sheet(records({"a.png", "spritesheet.gif"}), std::nullopt), std::nullopt);
}

// Only the extension of the last path part counts: "png" has no dot, "e.png.txt" ends in another
// extension, and in "dir.png/f" the extension belongs to the folder. The result holds indexes into
// the input, not names.
TEST(ZipSearch, ImageFilesByExtensionInAnyCase) {
    auto all = records({"a.GIF", "b.png", "c.WebP", "d.jpg", "png", "e.png.txt", "dir.png/f"});
    EXPECT_EQ(filter_image_files(all), (std::vector<std::size_t>{0, 1, 2}));
}

// --- reading entries ---------------------------------------------------------

struct Opened {
    // Keeps the archive together with its records, since read_zip_entry needs both.
    ZipArchive archive;
    std::vector<ZipRecord> records;
};

Opened open_listed(const std::vector<Entry>& entries) {
    auto archive = open_bytes(testzip::build(entries));
    EXPECT_TRUE(archive.ok()) << archive.error().message;
    auto list = list_zip_records(*archive);
    EXPECT_TRUE(list.ok()) << list.error().message;
    return {std::move(*archive), std::move(*list)};
}

TEST(ZipRead, StoredAndDeflatedEntriesReadWholeUpToTheLimit) {
    const std::string data(1000, 'q');
    // Method 0 is stored and 8 is deflated. Both must treat the limit as inclusive: 1000 bytes fit
    // a limit of 1000 and fail at 999.
    for (std::uint16_t method : {0, 8}) {
        Opened z = open_listed({{.name = "a", .data = data, .method = method}});
        auto exact = read_zip_entry(z.archive, z.records[0], 1000);
        ASSERT_TRUE(exact.ok()) << exact.error().message;
        EXPECT_EQ(*exact, data);
        auto small = read_zip_entry(z.archive, z.records[0], 999);
        ASSERT_FALSE(small.ok());
        EXPECT_EQ(small.error().message, "a is too large");
    }
}

// These entries open and list without error, as open_listed expects; the refusal comes only when
// one is read. In the last case the first three bits of FF mark a final block of the reserved type
// 3, so inflating fails at once.
TEST(ZipRead, RefusesWhatItCannotReadSafely) {
    struct Case {
        Entry entry;
        std::string error;
    };
    const Case cases[] = {
        {{.name = "b.png", .data = "data", .method = 12}, "compression method not supported: 12"},
        {{.name = "d.png", .data = "data", .method = 9}, "compression method not supported: 9"},
        {{.name = "c.png", .data = "data", .crc = 1234}, "invalid Zip archive: checksum mismatch"},
        {{.name = "e.png", .data = "data", .method = 8, .payload = std::string("\xFF\xFF\xFF\xFF", 4)},
         "invalid Zip archive: compressed data is corrupt"},
    };
    for (const Case& c : cases) {
        Opened z = open_listed({c.entry});
        auto bytes = read_zip_entry(z.archive, z.records[0], 1000);
        ASSERT_FALSE(bytes.ok()) << c.entry.name;
        EXPECT_EQ(bytes.error().message, c.error) << c.entry.name;
    }
}

TEST(ZipRead, DeclaredSizeAboveLimitIsRefusedBeforeDecompressing) {
    // The payload is garbage: only the declared size can have refused it.
    Opened z = open_listed({{.name = "big.png", .declared_size = 5000, .payload = "not deflate at all"}});
    // One byte over, 5000 against 4999, is enough to be refused.
    auto bytes = read_zip_entry(z.archive, z.records[0], 4999);
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().message, "big.png is too large");
}

TEST(ZipRead, BombThatLiesAboutItsSizeStopsAtTheLimitPlusOne) {
    // 64 MiB of zeros declared as 100 bytes.
    const std::string archive = testzip::build(
        {{.name = "spritesheet.png", .declared_size = 100, .payload = testzip::deflate_zeros(64ull << 20)}});
    // The lambda returns true only when the read fails with the expected message. Any other
    // outcome must show as a peak of 0 or less, which the assertion below reports before the
    // memory bound is looked at.
    const long peak = testing_support::child_peak_kib([&] {
        auto opened = open_bytes(archive);
        if (!opened) return false;
        auto list = list_zip_records(*opened);
        if (!list) return false;
        auto bytes = read_zip_entry(*opened, (*list)[0], kZipSheetLimit);
        return !bytes.ok() && bytes.error().message == "spritesheet.png is too large";
    });
    ASSERT_GT(peak, 0) << "the bomb was not refused as too large";
    if (testing_support::kResidentSetIsMeaningful) {
        EXPECT_LT(peak, 100 * 1024) << "peak resident set in KiB";
    }
}

TEST(ZipOpen, RefusesWhatIsNotARegularFile) {
    testing_support::TempDir dir;
    // Opening a FIFO for reading normally waits until a writer appears, and none ever does here. A
    // blocking open would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((dir / "pipe.zip").c_str(), 0600), 0);
    auto fifo = ZipArchive::open(dir / "pipe.zip");  // must not block
    ASSERT_FALSE(fifo.ok());
    EXPECT_EQ(fifo.error().message, (dir / "pipe.zip").string() + " is not a regular file");

    auto missing = ZipArchive::open(dir / "none.zip");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");

    dir.write("pet.zip", testzip::build({{.name = "a", .data = "b"}}));
    auto good = ZipArchive::open(dir / "pet.zip");
    ASSERT_TRUE(good.ok()) << good.error().message;
    EXPECT_EQ(good->entry_count(), 1u);
}

}  // namespace
}  // namespace library
