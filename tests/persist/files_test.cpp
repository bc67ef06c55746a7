/*
 * Checks how the run book, the pet list, the notes and the care book are read and written, and
 * that changes to the live state reach the disk. Reader tests pass literal JSON text straight to
 * the readers. Save tests start from an AppState or a book, go through the shared background saver
 * and read the file back from a temporary folder. Saves are queued, so a test calls wait_for_saver
 * before it opens the file, except after save_instances, which waits itself.
 */
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "persist/files.h"
#include "persist/instances_file.h"
#include "persist/run_book.h"
#include "persist/store.h"
#include "shell/memory_shell.h"
#include "test_support.h"

namespace {

using namespace testing_support;
using persist::RunBook;
using state::Instance;
using state::Lane;

TEST(RunBookFile, LayoutAndRoundTrip) {
    RunBook book{true, false, 0, true};
    EXPECT_EQ(persist::run_book_pretty(book),
              "{\n  \"paused\": true,\n  \"hidden\": false,\n  \"dnd_until\": 0,\n  \"asked_access\": true\n}");
    // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value. A reader that went
    // through a double would lose it, since a double has just 53 bits of precision.
    RunBook far{false, true, 18446744073709551615u, false};
    auto back = persist::read_run_book(persist::run_book_pretty(far));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, far);
}

TEST(RunBookFile, ReadingRules) {
    struct Case {
        const char* text;
        bool ok;
        RunBook expected = {};
    };
    // An absent key keeps its default and an unknown key is ignored, but a known key with the
    // wrong kind of value fails the whole text: dnd_until takes no null, minus sign or decimal
    // point. A repeated known key fails too, while a repeat inside an unknown value passes. A
    // leading byte order mark (EF BB BF) is refused.
    const Case cases[] = {
        {"{}", true, {}},
        {R"({"dnd_until":4102444800,"theme":"dark"})", true, {false, false, 4102444800u, false}},
        {R"({"paused":true,"hidden":true,"asked_access":true})", true, {true, true, 0, true}},
        {R"({"dnd_until":null})", false},
        {R"({"dnd_until":-1})", false},
        {R"({"dnd_until":1.0})", false},
        {R"({"paused":1})", false},
        {R"({"paused":true,"paused":false})", false},
        {R"({"extra":{"a":1,"a":2}})", true, {}},
        {R"({} x)", false},
        {"[]", false},
        {"\xEF\xBB\xBF{}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = persist::read_run_book(c.text);
        EXPECT_EQ(r.ok(), c.ok) << (r.ok() ? "accepted" : r.error().message);
        if (r.ok() && c.ok) {
            EXPECT_EQ(*r, c.expected);
        }
    }
}

TEST(RunBookFile, StateValuesGoBothWays) {
    TempDir dir;
    state::AppState app(state::DataPaths::in(dir.path()));
    persist::apply_run_book(app, {true, false, 99, true});
    EXPECT_TRUE(app.paused);
    EXPECT_EQ(app.dnd_until.load(), 99u);
    // This hands the write to the saver's thread; without the wait below, the file might not exist
    // yet when it is read.
    persist::save_run_state(app);
    persist::wait_for_saver();
    auto back = persist::read_run_book(get(app.paths.run));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, (RunBook{true, false, 99, true}));
}

struct InstanceCase {
    const char* name;
    std::string element;
    std::optional<Instance> expected;  // nullopt: skipped
};

// An element is an object or an array. The array gives id, petKey, scale, x, y, stay and an
// optional lane by position, so six or seven entries are read and five or eight are not. In an
// object x, y and lane may be absent, and an absent lane means Bottom.
TEST(InstancesFile, ElementReadingRules) {
    // A lane is a lower-case name, or an object with that single name as its key and null as its
    // value. Unlike in the run book, a repeated key is accepted and the later value wins: stay
    // false, then true, reads as true.
    const InstanceCase cases[] = {
        {"written form", R"({"id":"a","petKey":"k","scale":0.5,"x":812.0,"y":641.0,"stay":true,"lane":"top"})",
         Instance{"a", "k", 0.5, 812.0, 641.0, true, Lane::Top}},
        {"no position, no lane", R"({"id":"a","petKey":"k","scale":1,"stay":false})",
         Instance{"a", "k", 1.0, std::nullopt, std::nullopt, false, Lane::Bottom}},
        {"null position", R"({"id":"a","petKey":"k","scale":1,"x":null,"y":3,"stay":false})",
         Instance{"a", "k", 1.0, std::nullopt, 3.0, false, Lane::Bottom}},
        {"lane object", R"({"id":"a","petKey":"k","scale":1,"stay":false,"lane":{"top":null}})",
         Instance{"a", "k", 1.0, std::nullopt, std::nullopt, false, Lane::Top}},
        {"extra key", R"({"id":"a","petKey":"k","scale":1,"stay":false,"mood":[1,{"x":2}]})",
         Instance{"a", "k", 1.0, std::nullopt, std::nullopt, false, Lane::Bottom}},
        {"repeated key counts last", R"({"id":"a","petKey":"k","scale":1,"stay":false,"stay":true})",
         Instance{"a", "k", 1.0, std::nullopt, std::nullopt, true, Lane::Bottom}},
        {"array of six", R"(["a","k",2,null,null,false])",
         Instance{"a", "k", 2.0, std::nullopt, std::nullopt, false, Lane::Bottom}},
        {"array of seven", R"(["a","k",0.5,1,2,true,"top"])", Instance{"a", "k", 0.5, 1.0, 2.0, true, Lane::Top}},
        {"array of five", R"(["a","k",0.5,1,2])", std::nullopt},
        {"array of eight", R"(["a","k",0.5,1,2,true,"top",1])", std::nullopt},
        {"missing stay", R"({"id":"a","petKey":"k","scale":1})", std::nullopt},
        {"missing id", R"({"petKey":"k","scale":1,"stay":false})", std::nullopt},
        {"scale as string", R"({"id":"a","petKey":"k","scale":"1","stay":false})", std::nullopt},
        {"lane null", R"({"id":"a","petKey":"k","scale":1,"stay":false,"lane":null})", std::nullopt},
        {"lane Top", R"({"id":"a","petKey":"k","scale":1,"stay":false,"lane":"Top"})", std::nullopt},
        {"lane left", R"({"id":"a","petKey":"k","scale":1,"stay":false,"lane":"left"})", std::nullopt},
        {"lane empty object", R"({"id":"a","petKey":"k","scale":1,"stay":false,"lane":{}})", std::nullopt},
        {"lane two names", R"({"id":"a","petKey":"k","scale":1,"stay":false,"lane":{"top":null,"bottom":null}})",
         std::nullopt},
        {"lane object value", R"({"id":"a","petKey":"k","scale":1,"stay":false,"lane":{"top":1}})", std::nullopt},
        {"stay as number", R"({"id":"a","petKey":"k","scale":1,"stay":0})", std::nullopt},
        {"a string", R"("pet")", std::nullopt},
        {"null", "null", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log("purrlocke_lib::persist");
        // Each case sits between two good pets, which always come back.
        const std::string text = R"([{"id":"0","petKey":"first","scale":1,"stay":false},)" + c.element +
                                 R"(,{"id":"z","petKey":"last","scale":1,"stay":false}])";
        auto list = persist::read_instance_list(text);
        ASSERT_TRUE(list.ok()) << list.error().message;
        // A bad element shortens the list instead of failing it: 3 pets when the middle one is
        // read, 2 when it is skipped. The size must be known before the index 1 is used below.
        ASSERT_EQ(list->size(), c.expected ? 3u : 2u);
        EXPECT_EQ(list->front().pet_key, "first");
        EXPECT_EQ(list->back().pet_key, "last");
        if (c.expected) {
            EXPECT_EQ((*list)[1], *c.expected);
        } else {
            EXPECT_TRUE(log.has("warning skipping a pet on the desktop: "));
        }
    }
}

TEST(InstancesFile, WholeFileRules) {
    // Broken JSON, or a top level that is not an array, fails the whole file, whereas a bad
    // element in a sound array is skipped. Empty text is a failure and not an empty list, so a
    // file cut to nothing is not taken for a desktop without pets.
    const std::pair<const char*, bool> cases[] = {
        {"[]", true},
        {" \r\n\t[] \n", true},
        {"", false},
        {"{}", false},
        {"[] x", false},
        {R"([{"id":"a","petKey":"k","scale":1,"stay":false} {"id":"b"}])", false},  // missing comma
        {"\xEF\xBB\xBF[]", false},
    };
    for (const auto& [text, ok] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(persist::read_instance_list(text).ok(), ok);
    }
}

TEST(InstancesFile, RoundTrip) {
    // These values exercise UTF-8 bytes, quotes that need escaping, a negative position and
    // positions that are not set. The numbers are exact in binary, so == does not hinge on
    // rounding.
    std::vector<Instance> list = {{"0fffffff", "l_caf\xC3\xA9", 0.25, 812.0, -4.5, true, Lane::Top},
                                  {"9abcdef0", "l_\"dog\"", 1.5, std::nullopt, std::nullopt, false, Lane::Bottom}};
    auto back = persist::read_instance_list(state::instance_list_pretty(list));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, list);
}

class InstancesChanged : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_shared<state::AppState>(state::DataPaths::in(dir.path()));
        // The shell and the fixture share one AppState: the tests change it through app, and
        // emit_instances_changed, when called with the shell alone, works on the same pets and
        // paths.
        shell.manage<state::AppState>(app);
        shell::WindowOptions manager;
        manager.label = "manager";
        manager.page = "index.html";
        ASSERT_TRUE(shell.create_window(manager).ok());
    }
    // Puts a pet straight into the live state without opening a window or announcing it, so
    // nothing is saved until the test asks for it. The lock is a temporary and ends with the
    // statement.
    void add(const std::string& id) {
        state::PetWindow w;
        w.instance = {id, "l_cat", 0.5, std::nullopt, std::nullopt, false, Lane::Bottom};
        app->instances.lock()->emplace(state::pet_window_label(id), std::move(w));
    }
    TempDir dir;
    shell::MemoryShell shell;
    std::shared_ptr<state::AppState> app;
};

TEST_F(InstancesChanged, NoPetsOutWritesAnEmptyList) {
    persist::emit_instances_changed(shell);
    persist::wait_for_saver();
    EXPECT_EQ(get(app->paths.instances), "[]");
    auto events = shell.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].window, "manager");
    EXPECT_EQ(events[0].event, "instances-changed");
    EXPECT_EQ(json::write_compact(events[0].payload), "[]");
}

TEST_F(InstancesChanged, SortedSnapshotReachesFileAndManager) {
    // The ids go in out of order and must come out in text order, where digits sort before
    // letters.
    for (const char* id : {"a0000000", "0fffffff", "9abcdef0"}) add(id);
    persist::emit_instances_changed(shell);
    persist::wait_for_saver();
    auto on_disk = persist::read_instance_list(get(app->paths.instances));
    ASSERT_TRUE(on_disk.ok());
    std::vector<std::string> ids;
    for (const auto& i : *on_disk) ids.push_back(i.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"0fffffff", "9abcdef0", "a0000000"}));
    auto events = shell.events_for("manager");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(json::write_compact(events[0].payload), state::instance_list_compact(*on_disk));
}

TEST_F(InstancesChanged, ManagerClosedStillSavesTheFile) {
    shell.close_window("manager");
    add("1a2b3c4d");
    persist::emit_instances_changed(shell);
    persist::wait_for_saver();
    EXPECT_TRUE(shell.events().empty());
    EXPECT_NE(get(app->paths.instances).find("1a2b3c4d"), std::string::npos);
}

TEST_F(InstancesChanged, ExitSaveWritesOnlyOnceStarted) {
    add("1a2b3c4d");
    // The marker text shows whether a write took place: with false it must survive although a pet
    // is out, with true the list replaces it.
    put(app->paths.instances, "previous");
    persist::save_instances(*app, false);
    EXPECT_EQ(get(app->paths.instances), "previous");
    persist::save_instances(*app, true);
    // save_instances waits for the saver: the file is already written.
    auto on_disk = persist::read_instance_list(get(app->paths.instances));
    ASSERT_TRUE(on_disk.ok());
    ASSERT_EQ(on_disk->size(), 1u);
    EXPECT_EQ(on_disk->front().id, "1a2b3c4d");
}

TEST_F(InstancesChanged, ConcurrentAnnouncementsLeaveTheNewestList) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The ids run from 0-0 to 3-24 without repeats, so 4 * 25 = 100 pets are out at the end.
        // Each thread adds before it announces, so the last snapshot holds all 100. If snapshots
        // could be queued in another order than they were taken, a shorter, older list could be
        // written last.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                add(std::to_string(t) + "-" + std::to_string(i));
                persist::emit_instances_changed(shell, *app);
            }
        });
    }
    for (auto& t : threads) t.join();
    persist::wait_for_saver();
    auto on_disk = persist::read_instance_list(get(app->paths.instances));
    ASSERT_TRUE(on_disk.ok());
    EXPECT_EQ(on_disk->size(), 100u);
    // The last event the manager got is the newest list too.
    EXPECT_EQ(shell.events_for("manager").back().payload.size(), 100u);
}

TEST(OtherFiles, SavesRoundTripThroughTheSaver) {
    TempDir dir;
    // The line break in the note must survive as a JSON escape. One wait covers both files, as
    // both writes are queued before it.
    state::NoteBook notes{{{3, "a\nb", 10, 20}}, 4};
    persist::save_note_book(dir / "notes.json", notes);
    state::CareBook care{{{"l_cat", {1.5, 2, 3, 4, true}}}, 7};
    persist::save_care_book(dir / "care.json", care);
    persist::wait_for_saver();
    EXPECT_EQ(*state::read_note_book(get(dir / "notes.json")), notes);
    EXPECT_EQ(*state::read_care_book(get(dir / "care.json")), care);
}

}  // namespace
