/*
 * Checks the one-time copy of a data folder from its former name to the current one, on real files
 * in a temporary directory. Tests going through carry() cover the decision whether to copy, the
 * return value and the log lines. Two others call copy_dir_recursive directly to pin what the copy
 * itself leaves out, free of that decision.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "legacy/former_folder.h"
#include "persist/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::get;
using testing_support::put;

constexpr std::string_view kId = legacy::kCurrentIdentifier;

// root must stay declared first, as the two paths are built from it in member order. Only the
// former folder is created; a test that needs the current one makes it itself, because its
// presence and content are what the decision depends on.
struct FormerFolderTest : ::testing::Test {
    testing_support::TempDir root;
    fs::path former = root / "com.brackenwolde.glimmox";
    fs::path current = root / "com.brackenwolde.purrlocke";

    FormerFolderTest() { fs::create_directories(former); }
    // Passes the same folder twice, so each test also covers a list with a repeat in it.
    bool carry() { return legacy::carry_former_folder(kId, {current, current}); }
};

TEST_F(FormerFolderTest, CountsEveryFileIncludingNestedOnes) {
    testing_support::LogCapture logs("purrlocke_lib::legacy");
    for (auto name : {"settings.json", "care.json", "game.json"}) put(former / name, name);
    fs::create_directories(former / "pets" / "cat" / ".purrlocke");
    fs::create_directories(former / "pets" / "fox");
    put(former / "pets" / "cat" / "pet.json", "{}");
    put(former / "pets" / "cat" / "sheet.png", "png");
    put(former / "pets" / "cat" / ".purrlocke" / "thumb.png", "thumb");
    put(former / "pets" / "fox" / "pet.json", "{}");
    put(former / "pets" / "fox" / "sheet.webp", "webp");

    EXPECT_TRUE(carry());
    EXPECT_EQ(get(current / "pets" / "cat" / ".purrlocke" / "thumb.png"), "thumb");
    EXPECT_EQ(get(current / "settings.json"), "settings.json");
    // Three files at the top, three under cat and two under fox make 8; folders are not counted.
    EXPECT_TRUE(logs.has("carried 8 files over from " + former.string() + " to " + current.string()));
    EXPECT_EQ(logs.lines().size(), 1u);  // the same folder twice is tried once
    EXPECT_EQ(get(former / "care.json"), "care.json");  // the former folder stays as it was
}

// The .bak file in the target neither blocks the copy nor gets replaced by it: the missing
// settings file arrives while the newer backup stays.
TEST_F(FormerFolderTest, ABackupAloneDoesNotCountAsData) {
    put(former / "settings.json", "old settings");
    put(former / "settings.json.bak", "old backup");
    fs::create_directories(current);
    put(current / "settings.json.bak", "new backup");
    EXPECT_TRUE(carry());
    EXPECT_EQ(get(current / "settings.json"), "old settings");
    EXPECT_EQ(get(current / "settings.json.bak"), "new backup");
}

TEST_F(FormerFolderTest, AnyKnownNameMeansTheFolderIsInUse) {
    put(former / "settings.json", "old");
    fs::create_directories(current / "pets");  // even empty
    EXPECT_FALSE(carry());
    EXPECT_FALSE(fs::exists(current / "settings.json"));
}

// The result tells whether files were carried, not whether the copy went well: here it succeeds,
// creates the target folder and still returns false.
TEST_F(FormerFolderTest, AnEmptyFormerFolderCarriesNothing) {
    testing_support::LogCapture logs("purrlocke_lib::legacy");
    EXPECT_FALSE(carry());
    EXPECT_TRUE(fs::is_directory(current));
    EXPECT_TRUE(logs.has("carried 0 files over"));
}

// With another identifier nothing is touched, so the target folder is not even created.
TEST_F(FormerFolderTest, OnlyTheCurrentIdentifierCarriesAnything) {
    put(former / "settings.json", "old");
    EXPECT_FALSE(legacy::carry_former_folder("com.example.other", {current}));
    EXPECT_FALSE(fs::exists(current));
}

// Following the links would pull content from outside the former folder into the new one, and
// opening the pipe to copy it could wait forever for a writer. Only settings.json is copied, hence
// the count of 1.
TEST_F(FormerFolderTest, LinksAndSpecialFilesStayBehind) {
    testing_support::TempDir outside;
    put(outside / "secret", "not ours");
    fs::create_directories(outside / "tree");
    put(outside / "tree" / "deep", "not ours either");
    put(former / "settings.json", "{}");
    fs::create_symlink(outside / "secret", former / "care.json");
    fs::create_directory_symlink(outside / "tree", former / "pets");
    ASSERT_EQ(::mkfifo((former / "pipe").c_str(), 0600), 0);

    auto copied = legacy::copy_dir_recursive(former, current);
    ASSERT_TRUE(copied.ok()) << copied.error().message;
    EXPECT_EQ(*copied, 1u);
    // symlink_status looks at the link itself. A plain exists() follows links, so a copied link
    // with a missing target would go unnoticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(current / "care.json")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(current / "pets")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(current / "pipe")));
}

// An existing folder is left whole, not merged: pets is already there, so cat is not added inside
// it. Skipping is no error, and the call succeeds with a count of 0.
TEST_F(FormerFolderTest, NothingInTheTargetIsOverwrittenOrFilledIn) {
    put(former / "notes.json", "old notes");
    fs::create_directories(former / "pets" / "cat");
    put(former / "pets" / "cat" / "pet.json", "old cat");
    fs::create_directories(current / "pets");
    put(current / "notes.json", "new notes");

    auto copied = legacy::copy_dir_recursive(former, current);
    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(*copied, 0u);
    EXPECT_EQ(get(current / "notes.json"), "new notes");
    EXPECT_FALSE(fs::exists(current / "pets" / "cat"));
}

TEST_F(FormerFolderTest, ACopyThatFailsIsLoggedAndStartUpGoesOn) {
    testing_support::LogCapture logs("purrlocke_lib::legacy");
    put(former / "settings.json", "old");
    // A regular file at the target path makes it impossible to create the folder there. The
    // failure must end as false and a log line naming both paths, not as an exception that would
    // stop the start.
    put(current, "a file where the data folder should be");
    EXPECT_FALSE(carry());
    EXPECT_TRUE(logs.has("couldn't carry " + former.string() + " over to " + current.string()));
}

}  // namespace
