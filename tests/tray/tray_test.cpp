/*
 * Runs the tray code against an in-memory shell, which records the icon, its title, label and menu
 * instead of showing them. A test changes the shared application state or the shell's tray host,
 * calls the tray function in question, and reads back what the shell holds. State changes reach
 * the menu only through refresh_tray_menu(), so the order of change, refresh and check matters.
 * Log lines are part of the behaviour checked here: they tell a panel that isn't up yet from a
 * real failure.
 */
#include "tray/tray.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "image/image.h"
#include "persist/test_support.h"
#include "shell/memory_shell.h"

namespace tray {
namespace {

// Each test gets its own shell with temporary folders and its own state, so nothing carries over
// from one test to the next.
struct TrayTest : ::testing::Test {
    // The order of these members matters: they are initialised from top to bottom, the reference
    // needs the owner, and the state takes its data folder from the shell.
    std::unique_ptr<shell::MemoryShell> owned = shell::MemoryShell::with_temp_folders();
    shell::MemoryShell& shell = *owned;
    std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::DataPaths::in(shell.folders().data));

    // Registers the same state object that the tests hold, so a field set through app is what the
    // tray code sees at its next refresh.
    TrayTest() { shell.manage(app); }

    // These two stand for the question whether there is a notification area, which create_tray()
    // takes as a callback.
    static bool present() { return true; }
    static bool absent() { return false; }

    // Gives the ids of the top level only, without submenu children. An icon must exist, because
    // the result of tray() is dereferenced unchecked.
    std::vector<std::string> top_ids() {
        std::vector<std::string> ids;
        // Held in a local for the length of the loop; a range-for directly over shell.tray()->menu
        // would not keep a temporary result alive.
        const auto icon = shell.tray();
        for (const auto& item : icon->menu) ids.push_back(item.id);
        return ids;
    }
};

TEST_F(TrayTest, TheIconComesWithItsImageFileHoverTextAndMenu) {
    ASSERT_TRUE(create_tray(shell, present));
    const auto icon = shell.tray(kTrayId);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->title, "Purrlocke");
    EXPECT_EQ(icon->menu.front().id, "app:open");
    EXPECT_EQ(icon->menu.back().id, "app:quit");

    // The image is a file in the runtime folder that decodes to 32 x 32.
    EXPECT_EQ(icon->icon.parent_path().parent_path(), shell.folders().runtime);
    std::ifstream in(icon->icon, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto size = image::read_size(bytes, image::Format::Png);
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size->width, 32u);
    EXPECT_EQ(size->height, 32u);
}

// Covers both outcomes of write_tray_icon(): on success the old content and the working file are
// gone, on failure the message starts with the path of the image.
TEST_F(TrayTest, TheImageFileIsReplacedWholeAndAFailedWriteSaysWhichFile) {
    namespace fs = std::filesystem;
    const fs::path folder = shell.folders().runtime;
    fs::create_directories(folder / "tray");
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the icon is written over it.
    std::ofstream(folder / "tray" / "purrlocke-tray.png") << "an older image";

    auto written = write_tray_icon(folder);
    ASSERT_TRUE(written.ok()) << written.error().message;
    std::ifstream in(*written, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The older content was plain text, so a readable PNG size shows that it was replaced.
    EXPECT_TRUE(image::read_size(bytes, image::Format::Png).ok());
    EXPECT_FALSE(fs::exists(folder / "tray" / "purrlocke-tray.png.tmp"));

    // Nothing can be written at the working name: the error names the image.
    fs::create_directory(folder / "tray" / "purrlocke-tray.png.tmp");
    auto failed = write_tray_icon(folder);
    ASSERT_FALSE(failed.ok());
    // rfind() with position 0 tests for a prefix. Only the start is compared, because what follows
    // the colon is the reason for the failure. The path expected is the final image, not the .tmp
    // name that was blocked.
    EXPECT_EQ(failed.error().message.rfind("could not write " + (folder / "tray" / "purrlocke-tray.png").string() + ": ", 0), 0u)
        << failed.error().message;
}

// A panel that comes up after the program (at login) finds the icon made,
// its menu kept current, and shows it: the start hears false only so that
// it opens the manager meanwhile.
TEST_F(TrayTest, WithoutANotificationAreaTheIconIsMadeAndWaits) {
    testing_support::LogCapture logs("purrlocke_lib::tray");
    // False here doesn't mean failure: the icon exists all the same, as the next line shows. The
    // refused tray in the next test also gives false, but leaves no icon and logs an error.
    EXPECT_FALSE(create_tray(shell, absent));
    ASSERT_TRUE(shell.has_tray(kTrayId));
    EXPECT_FALSE(logs.has("error"));
    EXPECT_TRUE(logs.has("info there is no notification area yet"));
    EXPECT_EQ(tray_status_place_name(shell), "none");

    app->paused = true;
    refresh_tray_menu(shell);
    // The count is 1 after one refresh, so making the icon with its first menu is not counted.
    EXPECT_EQ(shell.tray_menu_sets(), 1u);

    shell.set_tray_host(shell::TrayHost::XEmbed);
    EXPECT_TRUE(logs.has("info the tray icon is shown in an XEmbed system tray"));
    EXPECT_EQ(tray_status_place_name(shell), "none") << "an XEmbed tray shows no status";
}

TEST_F(TrayTest, WhatCanShowNoIconIsAnErrorAndLeavesNone) {
    testing_support::LogCapture logs("purrlocke_lib::tray");
    // Has to come before create_tray(), which then meets the refusal even though a notification
    // area is reported as present.
    shell.refuse_tray("no indicator library");
    EXPECT_FALSE(create_tray(shell, present));
    EXPECT_FALSE(shell.has_tray(kTrayId));
    EXPECT_TRUE(logs.has("error could not add the tray icon: no indicator library"));
    refresh_tray_menu(shell);  // nothing to refresh, nothing fails
    EXPECT_EQ(shell.tray_menu_sets(), 0u);
}

TEST_F(TrayTest, ARefreshRebuildsTheMenuFromTheState) {
    ASSERT_TRUE(create_tray(shell, present));
    library::LibraryPet cat;
    cat.view.key = "l_cat";
    cat.view.display_name = "Cat";
    library::insert_pet(*app->library.lock(), cat);
    app->paused = true;
    // A non-empty error is enough to take the shortcut off the menu row, whatever its wording.
    app->capture_hotkey_error.set("Another app is already using Shift+Ctrl+Alt+N.");
    refresh_tray_menu(shell);
    EXPECT_EQ(shell.tray_menu_sets(), 1u);
    const auto menu = shell.tray()->menu;
    // With no system line the first row is "Open", so the Summon submenu is at index 1. at()
    // throws if the submenu is empty.
    EXPECT_EQ(menu[1].children.at(0).id, "summon:l_cat");
    // Both start with the opposite of what is expected, so a row missing from the menu fails the
    // test instead of passing silently.
    bool paused = false, capture_accel = true;
    for (const auto& item : menu) {
        if (item.id == "app:pause") paused = item.checked;
        if (item.id == "app:capture") capture_accel = !item.accelerator.empty();
    }
    EXPECT_TRUE(paused);
    EXPECT_FALSE(capture_accel);
}

TEST_F(TrayTest, KeysTheSessionCantDeliverAreNotShown) {
    ASSERT_TRUE(create_tray(shell, present));
    // Collects the accelerators of the two shortcut rows by id. A missing row leaves no entry, so
    // at() throws and the map comparison at the end fails.
    auto accelerators = [&] {
        std::map<std::string, std::string> keys;
        const auto tray = shell.tray();
        for (const auto& item : tray->menu)
            if (item.id == "app:hide" || item.id == "app:capture") keys[item.id] = item.accelerator;
        return keys;
    };
    EXPECT_FALSE(accelerators().at("app:hide").empty());
    EXPECT_FALSE(accelerators().at("app:capture").empty());
    app->shortcuts_unavailable.set("These shortcuts don't work in this Wayland session.");
    refresh_tray_menu(shell);
    // Comparing the whole map shows that both rows are still there and only their keys are empty.
    EXPECT_EQ(accelerators(), (std::map<std::string, std::string>{{"app:capture", ""}, {"app:hide", ""}}));
}

// The line needs both switches, the monitor and its tray line. Switching is done by a rebuild,
// while new readings replace only the text of the row.
TEST_F(TrayTest, TheSystemLineIsChangedInPlaceOnlyWhileShown) {
    app->settings.with([](settings::Settings& s) { s.sysmon.enabled = true; });
    ASSERT_TRUE(create_tray(shell, present));
    EXPECT_EQ(top_ids().front(), "app:open");  // the monitor is on but its tray line is off

    app->settings.with([](settings::Settings& s) { s.sysmon.tray_line = true; });
    refresh_tray_menu(shell);
    // No reading has been set yet, so the row starts with a placeholder.
    EXPECT_EQ(shell.tray()->menu.front().text, "System: measuring\u2026");
    set_system_line(shell, "CPU 12% \u00b7 RAM 40%");
    EXPECT_EQ(shell.tray()->menu.front().text, "CPU 12% \u00b7 RAM 40%");
    // The one counted set is the refresh above; set_system_line() added none.
    EXPECT_EQ(shell.tray_menu_sets(), 1u);  // no rebuild for the line

    app->settings.with([](settings::Settings& s) { s.sysmon.tray_line = false; });
    refresh_tray_menu(shell);
    EXPECT_EQ(top_ids().front(), "app:open");
    set_system_line(shell, "CPU 50%");
    // The reading is stored even while the line is hidden, but no row may appear for it.
    EXPECT_EQ(shell.state<SystemTrayLine>().text.copy(), "CPU 50%");
    const auto icon = shell.tray();
    for (const auto& item : icon->menu) EXPECT_NE(item.text, "CPU 50%");
}

TEST_F(TrayTest, HoverTextNamesTheStatus) {
    ASSERT_TRUE(create_tray(shell, present));
    // The status is appended to the program name after a dot, and clearing it leaves the bare name
    // with no separator.
    set_tray_status(shell, std::string("focus 12:00"));
    EXPECT_EQ(shell.tray()->title, "Purrlocke \u00b7 focus 12:00");
    set_tray_status(shell, std::nullopt);
    EXPECT_EQ(shell.tray()->title, "Purrlocke");
}

TEST_F(TrayTest, WhereTheTrayShowsNoHoverTextTheStatusIsTheLabel) {
    EXPECT_EQ(tray_status_place_name(shell), "none");  // no icon yet
    ASSERT_TRUE(create_tray(shell, present));
    shell.set_tray_host(shell::TrayHost::StatusNotifier);
    // The place is a property of the desktop and set apart from the host; a label is used only
    // when the host can show one.
    set_tray_status_place(shell, platform::TrayText::Label);
    EXPECT_EQ(tray_status_place_name(shell), "label");
    set_tray_status(shell, std::string("12m"));
    EXPECT_EQ(shell.tray_label(), "12m");
    // The title carries the status as well, even where the label is the place that shows it.
    EXPECT_EQ(shell.tray()->title, "Purrlocke \u00b7 12m");
    set_tray_status(shell, std::nullopt);
    EXPECT_EQ(shell.tray_label(), "");

    // From here the status goes to the title alone, and the label stays empty.
    set_tray_status_place(shell, platform::TrayText::Hover);
    EXPECT_EQ(tray_status_place_name(shell), "hover");
    set_tray_status(shell, std::string("Break 4m"));
    EXPECT_EQ(shell.tray_label(), "") << "a hover text needs no label";
    EXPECT_EQ(shell.tray()->title, "Purrlocke \u00b7 Break 4m");
}

// A focus round that runs while the panel is down or not up yet: the host
// that comes up shows the minutes left at once, not only at the next change.
TEST_F(TrayTest, TheStatusFollowsTheIconFromHostToHost) {
    testing_support::LogCapture logs("purrlocke_lib::tray");
    set_tray_status_place(shell, platform::TrayText::Label);  // this desktop's StatusNotifier host shows labels
    EXPECT_FALSE(create_tray(shell, absent));
    set_tray_status(shell, std::string("24m"));
    // The title is updated even without a host; only the label waits for one.
    EXPECT_EQ(shell.tray()->title, "Purrlocke \u00b7 24m");
    EXPECT_EQ(shell.tray_label(), "") << "nothing shows a label yet";

    shell.set_tray_host(shell::TrayHost::StatusNotifier);
    EXPECT_EQ(tray_status_place_name(shell), "label");
    EXPECT_EQ(shell.tray_label(), "24m");
    EXPECT_TRUE(logs.has("info the tray icon is shown in a StatusNotifier host"));

    // The panel restarts: while it is away the round goes on.
    shell.set_tray_host(shell::TrayHost::None);
    EXPECT_EQ(tray_status_place_name(shell), "none");
    EXPECT_TRUE(logs.has("info the notification area has gone"));
    set_tray_status(shell, std::string("23m"));
    // With no host the label isn't touched, so it still holds the old value; the new status is
    // delivered when a host comes back.
    EXPECT_EQ(shell.tray_label(), "24m");
    shell.set_tray_host(shell::TrayHost::StatusNotifier);
    EXPECT_EQ(shell.tray_label(), "23m");
    // The wording differs from the first time: "is shown" for the first host, "is now shown" after
    // the area had gone.
    EXPECT_TRUE(logs.has("info the tray icon is now shown in a StatusNotifier host"));
    // A panel that comes and goes is normal, so every captured line has to be at info level.
    for (const auto& line : logs.lines()) EXPECT_EQ(line.rfind("info ", 0), 0u) << line;
}

// A rebuild asked for while the program ends is no error; a menu refused
// while it runs still is.
TEST_F(TrayTest, ARebuildWhileTheProgramEndsIsNoError) {
    using Refusal = shell::MemoryShell::MenuRefusal;
    struct Case {
        const char* name;
        bool exit_before;  // the final exit had begun when the rebuild was asked for
        // Without a value the shell refuses nothing, and the exit that has begun is the only
        // reason for the missing rebuild.
        std::optional<std::string> failure;
        Refusal how;
        std::string logged;  // "" when nothing is logged
    };
    const Case cases[] = {
        {"exit begun before", true, std::nullopt, Refusal::WhileRunning, ""},
        {"exit begun on the way", false, "the main thread has stopped", Refusal::ExitOnTheWay, ""},
        {"refused while running", false, "the indicator refused the menu", Refusal::WhileRunning,
         "error could not rebuild the tray menu: the indicator refused the menu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new shell for each case, because an exit that has begun or a refusal would otherwise
        // carry over. The application state is shared between them.
        auto ending = shell::MemoryShell::with_temp_folders();
        ending->manage(app);
        ASSERT_TRUE(create_tray(*ending, present));
        // Started after create_tray(), so lines logged while the icon is made don't count.
        testing_support::LogCapture logs("purrlocke_lib::tray");
        if (c.exit_before) ending->exit(0);
        ASSERT_EQ(ending->exiting(), c.exit_before);
        if (c.failure) ending->refuse_tray_menus(c.failure, c.how);
        app->paused = !app->paused;
        refresh_tray_menu(*ending);
        EXPECT_EQ(ending->tray_menu_sets(), 0u);
        if (c.logged.empty()) {
            // The streamed part is evaluated only when the check fails, so front() is never called
            // on an empty list.
            EXPECT_TRUE(logs.lines().empty()) << logs.lines().front();
        } else {
            EXPECT_TRUE(logs.has(c.logged));
        }
    }
    // Without an exit, the rebuild goes through.
    ASSERT_TRUE(create_tray(shell, present));
    refresh_tray_menu(shell);
    EXPECT_FALSE(shell.exiting());
    EXPECT_EQ(shell.tray_menu_sets(), 1u);
}

// The flag is read from inside the callback, which create_tray() calls while it is at work.
// Answering false there also shows that the flag is cleared when there is no notification area.
TEST_F(TrayTest, TheFaultFlagIsSetOnlyWhileTheTrayIsMade) {
    EXPECT_FALSE(fault_handled());
    bool during = false;
    create_tray(shell, [&] {
        during = fault_handled();
        return false;
    });
    EXPECT_TRUE(during);
    EXPECT_FALSE(fault_handled());
}

}  // namespace
}  // namespace tray
