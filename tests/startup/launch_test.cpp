/*
 * Covers what launch arguments lead to: which tabs they ask for, which paths they name, and what a
 * second launch does to the program already running. The first two are checked as plain functions.
 * The second launch runs against an in-memory shell, where the manager is built or brought
 * forward, tabs are sent to it as events, and files are imported on another thread, so those tests
 * wait before they look.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lib/launch.h"
#include "startup/app_fixture.h"
#include "support/eventually.h"
#include "windows/manager.h"

namespace {

using namespace startup_testing;
using Args = std::vector<std::string>;
using Tabs = std::vector<std::string>;

// The result follows a fixed tab order, not the order typed, and a repeated tab appears once.
// Matching is exact and case-sensitive: "--Pets", "-pets" and "--notes:new" ask for nothing.
TEST(LaunchTabs, OnlyExactTabArgumentsInTheirOwnOrder) {
    struct Case {
        Args args;
        Tabs tabs;
    } cases[] = {
        {{}, {}},
        {{"--stats", "--pets"}, {"pets", "stats"}},
        {{"--settings", "--settings"}, {"settings"}},
        {{"--Pets", "--gallery", "--autostart", "--notes:new", "-pets", "pets", "--"}, {}},
        {{"--system", "--about", "--quest", "--today", "--notes"}, {"about", "quest", "today", "notes", "system"}},
    };
    for (const auto& c : cases) EXPECT_EQ(app::requested_tabs(c.args), c.tabs) << ::testing::PrintToString(c.args);
}

TEST(LaunchPaths, ResolvedAgainstTheLaunchFolderAndKeptWhenTheyExist) {
    testing_support::TempDir there;
    testing_support::put(there / "cat.zip", "zip");
    testing_support::put(there / "--autostart", "");
    testing_support::put(there / "-", "");
    std::filesystem::create_directory(there / "pets folder");
    const auto abs = (there / "cat.zip").string();

    // Anything starting with "--" is taken as an option even though a file named "--autostart"
    // exists here, while a lone "-" is an ordinary name. The empty argument has to be dropped
    // explicitly, since joined to the folder it would name the folder itself. The same file given
    // relatively and absolutely is kept twice.
    auto paths = app::launch_paths({"cat.zip", "missing.png", "--autostart", "pets folder", abs, "", "-", "--x"},
                                   there.path());
    EXPECT_EQ(paths, (std::vector<fs::path>{there / "cat.zip", there / "pets folder", abs, there / "-"}));
    // Relative to the given folder, not this process's.
    EXPECT_TRUE(app::launch_paths({"cat.zip"}, "/").empty());
}

struct SecondLaunchTest : ::testing::Test {
    AppFixture f;

    // The window, and its builder thread finished before the next open.
    void wait_for_manager() {
        // ASSERT_TRUE leaves only this helper, so after a timeout the failure is recorded and the
        // calling test goes on.
        ASSERT_TRUE(testing_support::eventually(
            [&] { return f.shell->has_window("manager") && !windows::manager_build_running(); }));
    }
};

TEST_F(SecondLaunchTest, BuildsTheManagerWhenItIsNotOpen) {
    app::on_second_instance(*f.shell, {{"--autostart"}, "/"});
    wait_for_manager();
    auto manager = f.shell->window("manager");
    EXPECT_EQ(manager->options.page, "index.html");
    EXPECT_FALSE(manager->visible);  // its page shows it once ready
    EXPECT_TRUE(f.shell->events().empty());
    EXPECT_FALSE(f.app->pending_tab.copy());
}

TEST_F(SecondLaunchTest, BringsTheManagerForwardAndOpensTheAskedTabs) {
    app::on_second_instance(*f.shell, {{}, "/"});
    wait_for_manager();
    f.shell->hide_window("manager");
    f.shell->clear_records();
    // Counted just before the second call, so the later comparison shows whether that call made
    // another window.
    const std::size_t built = f.shell->created_windows().size();

    app::on_second_instance(*f.shell, {{"--stats", "--pets"}, "/"});
    EXPECT_EQ(f.shell->window_visible_sync("manager"), true);
    EXPECT_EQ(f.shell->focused_window(), "manager");
    auto ops = f.shell->window_ops_for("manager");
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops[0].op, "unminimize_window");
    EXPECT_EQ(f.shell->created_windows().size(), built);  // no second manager
    auto events = f.shell->events_for("manager");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload, "pets");
    EXPECT_EQ(events[1].payload, "stats");
    // Each tab sent replaces the pending one, so the last of the two remains.
    EXPECT_EQ(f.app->pending_tab.copy(), "stats");
}

TEST_F(SecondLaunchTest, ExistingPathsGoToTheImportAtThePetsTab) {
    testing_support::TempDir there;
    testing_support::put(there / "cat.zip", "zip");
    ASSERT_TRUE(f.shell->create_window({.label = "manager"}).ok());

    app::on_second_instance(*f.shell, {{"nothing.zip"}, there.path().string()});
    // A path that doesn't exist leaves nothing to import, so not even the Pets tab is opened.
    EXPECT_TRUE(f.shell->events_for("manager").empty());

    app::on_second_instance(*f.shell, {{"cat.zip"}, there.path().string()});
    // The import runs on a thread of its own and leaves its report for the
    // page: it queues the report, then tells the manager.
    ASSERT_TRUE(testing_support::eventually([&] {
        for (const auto& e : f.shell->events_for("manager"))
            if (e.event == "import-pending") return true;
        return false;
    }));
    ASSERT_EQ(f.app->pending_imports.copy().size(), 1u);
    auto events = f.shell->events_for("manager");
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(events[0].event, "open-tab");
    EXPECT_EQ(events[0].payload, "pets");
    // The file holds just the text "zip" and is no real archive, so the report carries an error,
    // under the path resolved against the launch folder.
    EXPECT_EQ(f.app->pending_imports.copy()[0].errors.at(0).path, (there / "cat.zip").string());
}

}  // namespace
