// The hotkeys, the capture bar, the pet's menu and the tray on a real X
// server with a private D-Bus session: keys pressed with xdotool, windows
// looked at with xwininfo, the tray through a small StatusNotifier host of
// the test's own.
#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "displays/displays.h"
#include "hotkey/hotkey.h"
#include "menu/actions.h"
#include "persist/store.h"
#include "shell/gui_harness.h"
#include "tray/tray.h"
#include "support/desktop.h"
#include "support/status_notifier_host.h"
#include "tray/x_grab.h"
#include "windows/capture.h"
#include "windows/pet.h"
#include "windows/stub_pages.h"

namespace tray {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shell::testing::GuiHarness;
using testing_support::sh;
using testing_support::wait_until;
using testing_support::window_id;
using testing_support::xwininfo_number;

bool viewable(const std::string& title) {
    // A hidden window can still have an id, so finding one is not enough and the map state
    // decides. If the window disappears between the two commands, the error text is discarded and
    // the answer is false.
    const std::string id = window_id(title);
    return !id.empty() && sh("xwininfo -id " + id + " 2>/dev/null").find("IsViewable") != std::string::npos;
}

// Visible windows of this program (pets, bars and pop-up menus alike).
int visible_windows() {
    // The class pattern is anchored at both ends, so programs whose names merely contain this one
    // are not counted. xdotool prints one id per line, and no output counts as zero.
    std::istringstream lines(
        sh(std::string("xdotool search --onlyvisible --class '^") + program_invocation_short_name + "$' 2>/dev/null"));
    int n = 0;
    std::string id;
    while (lines >> id) ++n;
    return n;
}

shell::GtkShellOptions options_in(const fs::path& folder) {
    // Creates the data folder too, as the parent of "run".
    fs::create_directories(folder / "run");
    shell::GtkShellOptions o;
    o.pages = windows::testing::serve_stub_pages;
    o.folders.data = folder;
    o.folders.runtime = folder / "run";
    return o;
}

// A complete program for one test: shell, application state, command dispatcher and menu actions
// over a temporary folder. The member order matters, because the harness is built from the folder,
// the shell reference comes from the harness, and the dispatcher takes the shell.
struct Desktop {
    // The process id keeps test programs running at the same time out of each other's folder.
    fs::path folder = fs::temp_directory_path() / ("purrlocke-tray-gui-" + std::to_string(::getpid()));
    GuiHarness harness{options_in(folder)};
    shell::GtkShell& shell = harness.shell();
    std::shared_ptr<state::AppState> app;
    commands::Dispatcher dispatcher{shell, commands::served_commands(), std::make_shared<commands::Runtime>()};
    // Guards calls, which the command handler appends to while a script on another thread searches
    // it.
    std::mutex mutex;
    std::vector<std::string> calls;

    bool called(const std::string& command) {
        std::lock_guard lock(mutex);
        return std::find(calls.begin(), calls.end(), command) != calls.end();
    }

    Desktop() {
        app = std::make_shared<state::AppState>(state::DataPaths::in(folder));
        app->settings.with([](settings::Settings& s) { s.care = false; });
        shell.manage(app);
        library::LibraryPet pet;
        // pet_out refers to this key, so the pet must be in the library before a window is made
        // for it.
        pet.view.key = "l_cat";
        pet.view.id = "cat";
        pet.view.display_name = "Cat";
        pet.view.rows.resize(9);
        library::insert_pet(*app->library.lock(), std::move(pet));
        app->displays.set(displays::list_monitors(shell));
        harness.on_command([this](shell::Invocation& call) {
            {
                // The name is recorded before the call is moved into the dispatcher. The lock ends
                // with this block, so it is not held while the command runs.
                std::lock_guard lock(mutex);
                calls.push_back(call.command);
            }
            dispatcher.handle_invoke(std::move(call));
        });
        // Menu choices arrive here as ids and run the same actions as in the program, which is
        // what the menu tests observe through the application state.
        shell.set_menu_event_handler([this](const std::string& id) { menu::dispatch_app_action(shell, id); });
        hotkey::install_shortcut_handler(shell);
    }
    ~Desktop() {
        // Saves the commands queued are written before their folder goes: a
        // write that fails then would log while the process ends.
        persist::Saver::global().wait();
        // With an error code, remove_all reports a failure without throwing, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Runs `script` on a thread of its own while the event loop runs.
    void play(const std::function<void()>& script) {
        // The script blocks in shell commands and polling, so it cannot share the thread that runs
        // the event loop. The loop's callback starts it, and finish ends the loop. A failed ASSERT
        // returns from the script alone, so finish is still reached.
        std::thread worker;
        harness.run(150s, [&] {
            worker = std::thread([&] {
                script();
                harness.finish(0);
            });
        });
        // The thread is not joinable if the callback never ran. If it did run, it must be joined,
        // since destroying a joinable std::thread terminates the program.
        if (worker.joinable()) worker.join();
    }

    // Returns once the pet's page has reported ready and its window is on screen, so that a script
    // can send input straight away. A failed ASSERT leaves this function but not the calling
    // script.
    void pet_out(const std::string& id, double x, double y) {
        state::Instance i;
        i.id = id;
        i.pet_key = "l_cat";
        i.x = x;
        i.y = y;
        ASSERT_TRUE(windows::create_pet_window(shell, i).ok());
        ASSERT_TRUE(wait_until([&] {
            // The table lock lasts for one poll and is released between polls, which lets the
            // other threads mark the instance ready.
            auto table = app->instances.lock();
            auto it = table->find("pet-" + id);
            return it != table->end() && it->second.ready;
        })) << "the pet page never became ready";
        ASSERT_TRUE(wait_until([] { return viewable("Purrlocke Pet"); }));
    }
};

TEST(DesktopGui, HotkeysHideThePetsAndToggleTheCaptureBar) {
    Desktop desk;
    desk.play([&] {
        // A combination another client holds gives the slot's error.
        {
            // The other client's grab lasts until the end of this block. The same registration is
            // then repeated below and has to succeed.
            testing::ForeignGrab taken('p');
            ASSERT_TRUE(taken.held());
            hotkey::register_hotkey(desk.shell, hotkey::HotkeySlot::Hide, true);
            EXPECT_EQ(desk.app->hotkey_error.copy(), "Another app is already using Shift+Ctrl+Alt+P.");
        }
        hotkey::register_hotkey(desk.shell, hotkey::HotkeySlot::Hide, true);
        // A successful registration also clears the error left by the failed attempt.
        EXPECT_EQ(desk.app->hotkey_error.copy(), std::nullopt);
        hotkey::register_hotkey(desk.shell, hotkey::HotkeySlot::Capture, true);
        EXPECT_EQ(desk.app->capture_hotkey_error.copy(), std::nullopt);

        desk.pet_out("0000aaaa", 300, 500);
        sh("xdotool key ctrl+alt+shift+p");
        EXPECT_TRUE(wait_until([] { return !viewable("Purrlocke Pet"); })) << "the pet did not hide";
        // The flag is checked along with the window, since a window could vanish without the
        // application recording its pets as hidden.
        EXPECT_TRUE(desk.app->hidden);
        sh("xdotool key ctrl+alt+shift+p");
        EXPECT_TRUE(wait_until([] { return viewable("Purrlocke Pet"); })) << "the pet did not come back";
        EXPECT_FALSE(desk.app->hidden);

        // The capture window is built ahead of time and stays out of sight; the hotkey further
        // down is what shows it.
        windows::build_capture_window(desk.shell);
        ASSERT_TRUE(desk.app->capture_ready);
        // The bar opens on the monitor under the cursor. The check below uses the first display in
        // the list, so this point has to lie on that display.
        sh("xdotool mousemove 1500 900");
        sh("xdotool key ctrl+alt+shift+n");
        ASSERT_TRUE(wait_until([] { return viewable("Purrlocke Capture"); })) << "the capture bar did not open";
        // Centred in the work area of the monitor under the cursor, a quarter down.
        const std::vector<state::DisplayInfo> displays = desk.app->displays.copy().displays;
        ASSERT_FALSE(displays.empty());
        const state::DisplayInfo& d = displays.front();
        // Taken once for the failure message. The loop below asks again each time, because the bar
        // may still be moving when it first becomes viewable.
        const std::string info = sh("xwininfo -id " + window_id("Purrlocke Capture"));
        // The bar is 560 wide. On a work area at 0,0 of 1920 by 1080, the expected corner is (1920
        // - 560) / 2 = 680 across and 1080 / 4 = 270 down.
        EXPECT_TRUE(wait_until([&] {
            const std::string now = sh("xwininfo -id " + window_id("Purrlocke Capture"));
            return xwininfo_number(now, "Absolute upper-left X") == int(d.wx + (d.ww - 560) / 2) &&
                   xwininfo_number(now, "Absolute upper-left Y") == int(d.wy + d.wh / 4);
        }, 10s)) << info;
        sh("xdotool key ctrl+alt+shift+n");
        EXPECT_TRUE(wait_until([] { return !viewable("Purrlocke Capture"); })) << "a second press did not close it";
    });
}

TEST(DesktopGui, ARightClickOpensThePetsMenuAndSendHomeDismissesIt) {
    Desktop desk;
    desk.play([&] {
        desk.pet_out("0000bbbb", 400, 500);
        // The pet's own window is already counted here, so the menu shows up as an increase over
        // this number.
        const int before = visible_windows();
        // The pet was placed at 400,500, so this right click lands 48 across and 52 down inside
        // its window.
        sh("xdotool mousemove 448 552 click 3");
        ASSERT_TRUE(wait_until([&] { return desk.called("pet_context_menu"); })) << "the page never asked for its menu";
        // The result is kept and asserted after the screenshot, so a picture also exists when no
        // menu appeared.
        const bool menu_shown = wait_until([&] { return visible_windows() > before; });
        std::this_thread::sleep_for(300ms);  // drawn
        sh(std::string("import -window root '") + PET_MENU_SCREENSHOT + "'");
        ASSERT_TRUE(menu_shown) << "no menu appeared: " << sh("xwininfo -root -children");
        // The last two rows: "Send home", then "Open Purrlocke…".
        sh("xdotool key Up Up Return");
        // The instance record and the window are checked separately, because removing one does not
        // prove that the other is gone.
        EXPECT_TRUE(wait_until([&] { return desk.app->instances.lock()->empty(); })) << "the pet is still out";
        EXPECT_TRUE(wait_until([] { return window_id("Purrlocke Pet").empty(); })) << "its window is still there";
    });
}

// The labels and ids of a dbusmenu layout, depth first.
void collect(GVariant* layout, std::vector<std::pair<int, std::string>>& out) {
    gint32 id = 0;
    GVariant* props = nullptr;
    GVariant* children = nullptr;
    // The @ formats hand out new references to the properties and the children, which are released
    // at the end of the function.
    g_variant_get(layout, "(i@a{sv}@av)", &id, &props, &children);
    const gchar* label = nullptr;
    // "&s" borrows the text from props, so it is copied into the vector before props is released.
    // Entries without a label, such as separators, add no row, but their children are still
    // visited.
    if (g_variant_lookup(props, "label", "&s", &label)) out.emplace_back(id, label);
    GVariantIter iter;
    g_variant_iter_init(&iter, children);
    GVariant* child = nullptr;
    while ((child = g_variant_iter_next_value(&iter))) {
        // Children come as an array of boxed variants, so each one is unwrapped before the
        // recursive call. The box and its content are separate references and both are released.
        GVariant* inner = g_variant_get_variant(child);
        collect(inner, out);
        g_variant_unref(inner);
        g_variant_unref(child);
    }
    g_variant_unref(props);
    g_variant_unref(children);
}

TEST(DesktopGui, WithAStatusNotifierHostTheTrayMenuOpensAndActs) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    // Created before the desktop, so a watcher is on the bus by the time the icon is made. It is
    // also destroyed after the desktop.
    testing_support::StatusNotifierHost host;
    ASSERT_TRUE(host.owned()) << "could not own the watcher name";
    Desktop desk;
    desk.play([&] {
        bool made = false;
        // The script runs on a worker thread, while the tray has to be created on the main one.
        // The call waits for the result, so made is set before it is checked.
        desk.shell.run_on_main_sync([&] { made = create_tray(desk.shell); });
        ASSERT_TRUE(made);
        // The watcher appeared only just before the icon was made; an icon
        // that looked too early registers once the watcher is announced again.
        if (!wait_until([&] { return host.item().has_value(); }, 10s)) host.reannounce();
        ASSERT_TRUE(wait_until([&] { return host.item().has_value(); })) << "the icon never registered";
        const auto [service, path] = *host.item();

        // The host reads the item's menu, as it does when the icon is clicked.
        GVariant* menu_path = nullptr;
        // The item may be registered before it answers property requests, so a missing reply means
        // another try.
        ASSERT_TRUE(wait_until([&] {
            GVariant* reply = g_dbus_connection_call_sync(
                host.bus(), service.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (!reply) return false;
            // Unpacking gives menu_path a reference of its own, so it stays valid after the reply
            // is released.
            g_variant_get(reply, "(v)", &menu_path);
            g_variant_unref(reply);
            return true;
        }));
        // Copied into a string because the text belongs to the variant released on the next line.
        const std::string menu = g_variant_get_string(menu_path, nullptr);
        g_variant_unref(menu_path);

        std::vector<std::pair<int, std::string>> rows;
        ASSERT_TRUE(wait_until([&] {
            // A layout read too early can have too few rows. Clearing first keeps a retry from
            // adding the same rows twice.
            rows.clear();
            g_dbus_connection_call_sync(host.bus(), service.c_str(), menu.c_str(), "com.canonical.dbusmenu",
                                        "AboutToShow", g_variant_new("(i)", 0), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                        nullptr, nullptr);
            // Asks for the layout from the root, id 0, with unlimited depth (-1) and an empty
            // property list, which requests all properties.
            GVariant* reply = g_dbus_connection_call_sync(
                host.bus(), service.c_str(), menu.c_str(), "com.canonical.dbusmenu", "GetLayout",
                g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                nullptr, nullptr);
            if (!reply) return false;
            // The reply holds a revision number first and the layout second, hence index 1.
            GVariant* layout = g_variant_get_child_value(reply, 1);
            collect(layout, rows);
            g_variant_unref(layout);
            g_variant_unref(reply);
            return rows.size() > 5;
        })) << "the tray menu has no rows";
        // Finds a row's id by its exact label. The ids come from the layout just read, so the
        // click below uses what the item itself reported.
        auto row = [&](const std::string& label) -> std::optional<int> {
            for (const auto& [id, text] : rows)
                if (text == label) return id;
            return std::nullopt;
        };
        EXPECT_TRUE(row("Open Purrlocke\u2026"));
        // The display name of the pet the desktop put in its library, so the menu has to be built
        // from the current state.
        EXPECT_TRUE(row("Cat"));
        EXPECT_TRUE(row("Quit Purrlocke"));
        const std::optional<int> pause = row("Pause wandering");
        ASSERT_TRUE(pause);

        // Choosing a row reaches the menu actions.
        g_dbus_connection_call_sync(host.bus(), service.c_str(), menu.c_str(), "com.canonical.dbusmenu", "Event",
                                    g_variant_new("(isvu)", *pause, "clicked", g_variant_new_int32(0), 0u), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        // The click travels over the bus to the program and through its menu handler, so the flag
        // is polled instead of being read once.
        EXPECT_TRUE(wait_until([&] { return desk.app->paused.load(); })) << "the menu choice did not pause the pets";
    });
}

// A text property of the registered item, as the host reads it.
std::string item_text(testing_support::StatusNotifierHost& host, const std::string& service, const std::string& path,
                      const char* property) {
    GVariant* reply = g_dbus_connection_call_sync(
        host.bus(), service.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", property), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    // This text differs both from the expected labels and from an empty one, so a failed request
    // cannot satisfy a wait for the label to clear.
    if (!reply) return "(no answer)";
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // The string has to be copied before the variant that owns it is released.
    std::string text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
}

// Where the host shows no hover text (GNOME's), the minutes left are the
// label beside the icon.
TEST(DesktopGui, WithAHostThatShowsNoHoverTextTheStatusIsTheIconsLabel) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    testing_support::StatusNotifierHost host;
    ASSERT_TRUE(host.owned()) << "could not own the watcher name";
    // The desktop name is set in the environment before the shell is built, so it is in place when
    // the program decides where the status goes.
    Desktop desk;
    desk.play([&] {
        bool made = false;
        desk.shell.run_on_main_sync([&] { made = create_tray(desk.shell); });
        ASSERT_TRUE(made);
        if (!wait_until([&] { return host.item().has_value(); }, 10s)) host.reannounce();
        ASSERT_TRUE(wait_until([&] { return host.item().has_value(); })) << "the icon never registered";
        const auto [service, path] = *host.item();
        // The program hears of the registration when the watcher answers it.
        EXPECT_TRUE(wait_until([&] { return tray_status_place_name(desk.shell) == "label"; }))
            << tray_status_place_name(desk.shell);

        // Asks the item over the bus at each call, so the waits below see what a host would see
        // and not the program's own record.
        auto label = [&] { return item_text(host, service, path, "XAyatanaLabel"); };
        set_tray_status(desk.shell, std::string("12m"));
        EXPECT_TRUE(wait_until([&] { return label() == "12m"; })) << label();
        // Without a status the label has to become empty; the old "12m" must not stay beside the
        // icon.
        set_tray_status(desk.shell, std::nullopt);
        EXPECT_TRUE(wait_until([&] { return label().empty(); })) << label();
    });
}

// The program started before the panel, as at a login: the icon made with
// no notification area registers once a host comes up, and shows at once
// the minutes left of the round that was already running.
TEST(DesktopGui, AnIconMadeBeforeItsHostShowsOnceTheHostComesUp) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    Desktop desk;
    desk.play([&] {
        // Starts as true so that the expected false can only come from create_tray having run.
        bool shown = true;
        desk.shell.run_on_main_sync([&] { shown = create_tray(desk.shell); });
        EXPECT_FALSE(shown) << "no notification area is up";
        // A false result means that no area shows the icon yet. The icon itself still exists and
        // can register later.
        ASSERT_TRUE(desk.shell.has_tray(kTrayId));
        set_tray_status(desk.shell, std::string("24m"));
        // The status is accepted although there is nowhere to show it yet.
        EXPECT_EQ(tray_status_place_name(desk.shell), "none");

        // Created inside the script, after the icon, which reverses the order of the tests above.
        testing_support::StatusNotifierHost host;
        ASSERT_TRUE(host.owned()) << "could not own the watcher name";
        ASSERT_TRUE(wait_until([&] { return host.item().has_value(); })) << "the icon never registered";
        const auto [service, path] = *host.item();
        EXPECT_TRUE(wait_until([&] { return tray_status_place_name(desk.shell) == "label"; }))
            << tray_status_place_name(desk.shell);
        // The status is not set again after the host appears, so "24m" must have been kept from
        // the earlier call.
        EXPECT_TRUE(wait_until([&] { return item_text(host, service, path, "XAyatanaLabel") == "24m"; }))
            << item_text(host, service, path, "XAyatanaLabel");
        // The title carries the same minutes after the program's name. It is read once without
        // polling, after the label has already arrived.
        EXPECT_EQ(item_text(host, service, path, "Title"), "Purrlocke \u00b7 24m");
    });
}

}  // namespace
}  // namespace tray
