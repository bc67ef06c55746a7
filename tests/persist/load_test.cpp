/*
 * Checks what loading a data file does when the file is good, missing, impossible to open or
 * filled with bad content, and which notice the user then gets. LoadMatrix runs the same tests
 * over seven files, each with its own reader and sample texts; LoadEdges covers single cases such
 * as FIFOs, name clashes and water amounts. A load tries the file, then its .bak copy, then
 * defaults, and moves bad content aside under a dated name. Notices collect in a list shared by
 * the whole process, so both fixtures clear it before each test.
 */
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "persist/instances_file.h"
#include "persist/paths.h"
#include "persist/run_book.h"
#include "persist/settings_file.h"
#include "persist/store.h"
#include "state/notices.h"
#include "test_support.h"

namespace {

using namespace testing_support;
using persist::LoadSource;

// A fixed time makes the set-aside name predictable, as in settings.unreadable-1718000000.json.
constexpr std::uint64_t kNow = 1718000000;

// One data file: its name, a good and a bad content, and its reader.
struct DataFile {
    std::string name;
    // The words that name this file in a notice; they must match the loader's own text exactly.
    std::string phrase;
    std::string good;
    // Also valid but different from good, so a test can tell which of two copies was used.
    std::string other_good;
    std::string bad;
    std::function<base::Status(std::string_view)> parse;
};

// Drops the value a reader returns and keeps success or the error message, so that readers with
// different result types fit into one table. The reader is copied into the closure and outlives
// this call.
template <typename F>
std::function<base::Status(std::string_view)> status_of(F reader) {
    return [reader](std::string_view bytes) -> base::Status {
        auto r = reader(bytes);
        if (!r.ok()) return base::fail(r.error().message);
        return {};
    };
}

std::vector<DataFile> seven_files() {
    // The bad texts fail for different reasons, and most are still valid JSON: a wrong letter
    // case, an empty file, a null, a pet with fields left out, an array at the top, 1.0 for a
    // whole number and text for a number.
    return {
        {"settings.json", "your settings", R"({"theme":"dark"})", R"({"theme":"light"})", R"({"theme":"Dark"})",
         status_of(settings::read_settings_text)},
        {"instances.json", "which pets were on the desktop", "[]",
         R"([{"id":"a","petKey":"l_cat","scale":0.5,"stay":false}])", "", status_of(persist::read_instance_list)},
        {"run.json", "whether pets were hidden or paused", R"({"paused":true})", R"({"hidden":true})",
         R"({"dnd_until":null})", status_of(persist::read_run_book)},
        {"care.json", "your pets' care", R"({"pets":{},"savedAt":1})", R"({"savedAt":2})",
         R"({"pets":{"k":{"food":1}}})", status_of(state::read_care_book)},
        {"buddy.json", "Today and your Stats history", R"({"day":"2026-01-01"})", R"({"day":"2026-01-02"})", "[1]",
         status_of(state::read_buddy_book)},
        {"notes.json", "your notes", R"({"notes":[],"nextId":3})", R"({"nextId":4})", R"({"nextId":1.0})",
         status_of(state::read_note_book)},
        {"game.json", "your Quest progress", R"({"version":3,"gold":5.5})", R"({"version":3,"gold":6.5})",
         R"({"version":3,"gold":"lots"})", status_of(state::read_game_state)},
    };
}

class LoadMatrix : public ::testing::TestWithParam<DataFile> {
protected:
    void SetUp() override { state::clear_notices(); }
    persist::LoadOutcome load(const fs::path& path) { return persist::load_data_file_with(path, GetParam().parse, kNow); }
    fs::path file() const { return dir / GetParam().name; }
    fs::path bak() const { return persist::backup_path(file()); }
    std::string aside_name() const { return persist::file_stem_text(file()) + ".unreadable-1718000000.json"; }
    TempDir dir;
};

TEST_P(LoadMatrix, MissingFileGivesDefaultSilentlyEvenWithABackup) {
    put(bak(), GetParam().good);
    // A good backup must not bring a missing file back. The load reports Missing, says nothing to
    // the user and creates no file.
    auto out = load(file());
    EXPECT_EQ(out.source, LoadSource::Missing);
    EXPECT_FALSE(out.notice);
    EXPECT_TRUE(state::copy_notices().empty());
    EXPECT_EQ(get(bak()), GetParam().good);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{bak().filename().string()}));
}

TEST_P(LoadMatrix, GoodFileIsCopiedToItsBackup) {
    put(file(), GetParam().good);
    // The backup starts with other content, so finding the good text there afterwards proves that
    // the load copied it.
    put(bak(), GetParam().other_good);
    auto out = load(file());
    EXPECT_EQ(out.source, LoadSource::File);
    EXPECT_TRUE(state::copy_notices().empty());
    EXPECT_EQ(get(bak()), GetParam().good);
    EXPECT_EQ(get(file()), GetParam().good);
}

TEST_P(LoadMatrix, FolderOfThatNameCannotBeOpened) {
    // A folder exists but cannot be read as a file, so the outcome is Unreadable and not Missing.
    // Nothing was read, so nothing is backed up, and the folder stays in place; the notice
    // therefore names no file that was kept.
    fs::create_directory(file());
    auto out = load(file());
    EXPECT_EQ(out.source, LoadSource::Unreadable);
    EXPECT_EQ(state::copy_notices(), (std::vector<std::string>{"Purrlocke couldn't open " + GetParam().phrase +
                                                               " (Is a directory), so it started fresh."}));
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_FALSE(fs::exists(bak()));
}

TEST_P(LoadMatrix, BadFileWithGoodBackupUsesTheBackupAndPutsItBack) {
    put(file(), GetParam().bad);
    put(bak(), GetParam().good);
    // The load moves the bad file to its dated name, then writes the backup's bytes under the
    // original name. The bad bytes must not reach the backup, which is the one good copy left at
    // that point.
    auto out = load(file());
    EXPECT_EQ(out.source, LoadSource::Backup);
    const std::string notice = "Purrlocke couldn't read " + GetParam().phrase +
                               ", so it used the copy from the last launch. The unreadable file was kept as " +
                               aside_name() + ".";
    EXPECT_EQ(state::copy_notices(), (std::vector<std::string>{notice}));
    EXPECT_EQ(get(dir / aside_name()), GetParam().bad);
    EXPECT_EQ(get(bak()), GetParam().good);
    // The recovered bytes are back in place...
    EXPECT_EQ(get(file()), GetParam().good);
    // ...so the next launch loads them silently.
    state::clear_notices();
    EXPECT_EQ(load(file()).source, LoadSource::File);
    EXPECT_TRUE(state::copy_notices().empty());
    EXPECT_FALSE(persist::file_is_missing(file()));
}

TEST_P(LoadMatrix, BadFileWithBadBackupStartsFresh) {
    put(file(), GetParam().bad);
    put(bak(), GetParam().bad);
    auto out = load(file());
    EXPECT_EQ(out.source, LoadSource::Default);
    EXPECT_EQ(state::copy_notices(),
              (std::vector<std::string>{"Purrlocke couldn't read " + GetParam().phrase +
                                        ", so it started fresh. The unreadable file was kept as " + aside_name() +
                                        "."}));
    // The bad backup stays where it is. Only the main file was moved aside, so the second load
    // finds it missing and raises no further notice.
    EXPECT_EQ(get(bak()), GetParam().bad);
    EXPECT_FALSE(fs::exists(file()));
    state::clear_notices();
    EXPECT_EQ(load(file()).source, LoadSource::Missing);
    EXPECT_TRUE(state::copy_notices().empty());
}

TEST_P(LoadMatrix, BadFileWithoutBackupStartsFresh) {
    put(file(), GetParam().bad);
    auto out = load(file());
    EXPECT_EQ(out.source, LoadSource::Default);
    EXPECT_EQ(out.set_aside, dir / aside_name());
    EXPECT_EQ(*out.notice, "Purrlocke couldn't read " + GetParam().phrase +
                               ", so it started fresh. The unreadable file was kept as " + aside_name() + ".");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{aside_name()}));
}

TEST_P(LoadMatrix, SetAsideRefusedLeavesTheFileAndShortensTheNotice) {
    put(file(), GetParam().bad);
    put(bak(), GetParam().good);
    persist::LoadOutcome out;
    {
        // While this object lives, the folder refuses renames, so the bad file cannot be moved
        // aside. Its scope has to end before write_atomic is called below, which needs the folder
        // to be writable again. Where freezing has no effect, the test is skipped.
        FrozenFolder frozen(dir.path());
        if (!frozen.ok()) GTEST_SKIP() << "cannot make a folder refuse renames here";
        out = load(file());
    }
    EXPECT_EQ(out.source, LoadSource::Backup);
    EXPECT_EQ(*out.notice, "Purrlocke couldn't read " + GetParam().phrase + ", so it used the copy from the last launch.");
    // The bad file was not written over by the recovery.
    EXPECT_EQ(get(file()), GetParam().bad);
    // The next save moves it aside before writing.
    ASSERT_TRUE(persist::write_atomic(file(), GetParam().other_good).ok());
    EXPECT_EQ(get(file()), GetParam().other_good);
    EXPECT_EQ(get(dir / aside_name()), GetParam().bad);
}

INSTANTIATE_TEST_SUITE_P(SevenFiles, LoadMatrix, ::testing::ValuesIn(seven_files()),
                         [](const auto& info) {
                             // GoogleTest allows no dot in a test name, so settings.json becomes
                             // settings.
                             std::string n = info.param.name;
                             return n.substr(0, n.find('.'));
                         });

class LoadEdges : public ::testing::Test {
protected:
    void SetUp() override { state::clear_notices(); }
    TempDir dir;
};

TEST_F(LoadEdges, EmptyInstancesFileIsBadContent) {
    const auto path = dir / "instances.json";
    put(path, "");
    put(persist::backup_path(path), R"([{"id":"a","petKey":"l_cat","scale":0.5,"stay":false}])");
    // This form returns the value itself and calls the last argument to make a default. It is
    // given no time, so the check below compares the start of the notice and stops before the
    // number.
    auto list = persist::load_data_file(path, persist::read_instance_list, [] { return std::vector<state::Instance>{}; });
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].pet_key, "l_cat");
    auto notices = state::copy_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("Purrlocke couldn't read which pets were on the desktop, so it used the copy from the "
                               "last launch. The unreadable file was kept as instances.unreadable-",
                               0),
              0u)
        << notices[0];
}

TEST_F(LoadEdges, FifoIsUnreadableNotAHang) {
    const auto path = dir / "run.json";
    // Opening a FIFO for reading normally blocks until a writer appears, which would hang the
    // launch. The loader has to notice that this is no regular file and go on with the default.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto book = persist::load_data_file(path, persist::read_run_book, [] { return persist::RunBook{}; });
    EXPECT_EQ(book, persist::RunBook{});
    EXPECT_EQ(state::copy_notices(),
              (std::vector<std::string>{
                  "Purrlocke couldn't open whether pets were hidden or paused (not a regular file), so it started fresh."}));
    EXPECT_FALSE(fs::exists(persist::backup_path(path)));
}

TEST_F(LoadEdges, UnreadableFileIsMovedAsideBeforeItIsWrittenOver) {
    const auto path = dir / "notes.json";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The parser accepts anything, so the Unreadable outcome can come only from the failed
    // opening. The FIFO stays in place until the first write moves it aside.
    auto out = persist::load_data_file_with(path, [](std::string_view) -> base::Status { return {}; }, kNow);
    EXPECT_EQ(out.source, LoadSource::Unreadable);
    ASSERT_TRUE(persist::write_atomic(path, "{}").ok());
    EXPECT_EQ(get(path), "{}");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "notes.unreadable-1718000000.json").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Only the first write moves anything.
    ASSERT_TRUE(persist::write_atomic(path, "{\"nextId\":1}").ok());
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"notes.json", "notes.unreadable-1718000000.json"}));
}

TEST_F(LoadEdges, AnEarlierSetAsideFileIsNeverReplaced) {
    const auto path = dir / "care.json";
    put(dir / "care.unreadable-1718000000.json", "first");
    put(path, "second");
    auto out = persist::load_data_file_with(path, [](std::string_view) -> base::Status { return base::fail("bad"); },
                                            kNow);
    // The wanted name is taken, so the loader must pick another one. The test reads that name from
    // the outcome and does not fix its form.
    ASSERT_TRUE(out.set_aside);
    EXPECT_EQ(get(dir / "care.unreadable-1718000000.json"), "first");
    EXPECT_EQ(get(*out.set_aside), "second");
}

TEST_F(LoadEdges, FirstLaunchOnlyWhenTheFileDoesNotExist) {
    EXPECT_TRUE(persist::file_is_missing(dir / "settings.json"));
    // A missing parent folder counts as a missing file too, but a folder that sits at the path
    // does not.
    EXPECT_TRUE(persist::file_is_missing(dir / "no-folder" / "settings.json"));
    fs::create_directory(dir / "settings.json");
    EXPECT_FALSE(persist::file_is_missing(dir / "settings.json"));
    put(dir / "file", "x");
    EXPECT_FALSE(persist::file_is_missing(dir / "file" / "settings.json"));  // ENOTDIR is no "missing"
}

TEST_F(LoadEdges, LogRecords) {
    LogCapture log("purrlocke_lib::persist");
    const auto path = dir / "game.json";
    put(path, "{");
    put(persist::backup_path(path), R"({"version":3})");
    (void)persist::load_data_file_with(path, status_of(state::read_game_state), kNow);
    EXPECT_TRUE(log.has("warning unreadable " + path.string() + ": "));
    EXPECT_TRUE(log.has("warning restored " + path.string() + " from its backup"));
}

TEST_F(LoadEdges, SettingsWaterAmountsFollowTheFileText) {
    const auto path = dir / "settings.json";
    // Not metric, no "water" key: ounce amounts.
    put(path, R"({"theme":"dark"})");
    auto s = persist::load_settings(path, false);
    EXPECT_EQ(s.theme, settings::Theme::Dark);
    // 64 US fluid ounces are 1892.7 ml and 8 are 236.6 ml, which round to these values.
    EXPECT_EQ(s.water.goal_ml, 1893u);
    EXPECT_EQ(s.water.glass_ml, 237u);
    // A step named "water" counts as the key being there.
    put(path, R"({"morning":{"steps":["water"]}})");
    // The key is looked for in the raw text, not in the parsed object, so the quoted word inside
    // steps is enough to keep the 2000 ml default.
    EXPECT_EQ(persist::load_settings(path, false).water.goal_ml, 2000u);
    // Metric keeps the defaults; a missing file in a non-metric locale too gets ounces.
    put(path, R"({})");
    EXPECT_EQ(persist::load_settings(path, true).water.goal_ml, 2000u);
    fs::remove(path);
    fs::remove(persist::backup_path(path));
    EXPECT_EQ(persist::load_settings(path, false).water.glass_ml, 237u);
}

}  // namespace
