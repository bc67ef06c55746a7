/*
 * Checks write_file and write_replacing on real files, with a temporary folder of its own for each
 * test. Refusals are checked together with what is left on disk, because a call that fails after
 * touching the target would otherwise pass.
 */
#include "base/files.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace base {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as empty text.
std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(WriteFile, ExclusiveMakesANewFileAndRefusesAnyThere) {
    TempDir dir;
    ASSERT_TRUE(write_file(dir / "a", "one", NewFile::Exclusive).ok());
    EXPECT_EQ(text_of(dir / "a"), "one");
    auto again = write_file(dir / "a", "two", NewFile::Exclusive);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), EEXIST);
    EXPECT_EQ(text_of(dir / "a"), "one");
}

// The second text is the shorter one, so leftovers would show: without truncation the file would
// read "shortger text".
TEST(WriteFile, TruncateReplacesTheContent) {
    TempDir dir;
    ASSERT_TRUE(write_file(dir / "a", "a longer text", NewFile::Truncate).ok());
    ASSERT_TRUE(write_file(dir / "a", "short", NewFile::Truncate).ok());
    EXPECT_EQ(text_of(dir / "a"), "short");
}

TEST(WriteFile, NeverWritesThroughALink) {
    TempDir dir;
    dir.write("target", "kept");
    fs::create_symlink(dir / "target", dir / "link");
    for (NewFile how : {NewFile::Exclusive, NewFile::Truncate}) EXPECT_FALSE(write_file(dir / "link", "x", how).ok());
    // Here the temporary path is the link, so the refusal has to come before any rename, and "out"
    // must not appear.
    EXPECT_FALSE(write_replacing(dir / "link", dir / "out", "x").ok());
    EXPECT_EQ(text_of(dir / "target"), "kept");
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(WriteReplacing, RenamesOverTheTargetAndLeavesNoTemporaryFile) {
    TempDir dir;
    dir.write("pet.json", "old");
    ASSERT_TRUE(write_replacing(dir / "pet.json.tmp", dir / "pet.json", "new").ok());
    EXPECT_EQ(text_of(dir / "pet.json"), "new");
    EXPECT_FALSE(fs::exists(dir / "pet.json.tmp"));

    // A target that cannot be replaced (a folder) keeps its place, and the
    // temporary file goes again.
    fs::create_directories(dir / "folder" / "inside");
    // A file cannot be renamed over a folder, which is what makes this replacement fail.
    auto refused = write_replacing(dir / "folder.tmp", dir / "folder", "x");
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(fs::is_directory(dir / "folder" / "inside"));
    EXPECT_FALSE(fs::exists(dir / "folder.tmp"));
}

}  // namespace
}  // namespace base
