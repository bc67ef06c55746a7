// Pet windows on a real X server: where they appear, that clicks pass
// through them until the page takes the pointer, that walking pets keep
// their web processes, that a crashed page starts again, and what they look
// like over a desktop.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "displays/displays.h"
#include "persist/store.h"
#include "protocol/pet_message.h"
#include "shell/gui_harness.h"
#include "support/desktop.h"
#include "state/broadcast.h"
#include "windows/pet.h"
#include "windows/stub_pages.h"
#include "windows/x_probe.h"

namespace windows {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shell::testing::GuiHarness;
using windows::testing::top_level;
using windows::testing::window_under;
using testing_support::sh;
using testing_support::wait_until;
using testing_support::window_id;
using testing_support::xwininfo_number;

// One pixel of a PNG as "r,g,b".
std::string pixel(const fs::path& png, int x, int y) {
    return sh("convert '" + png.string() + "' -format '%[fx:int(255*p{" + std::to_string(x) + "," +
              std::to_string(y) + "}.r)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
              "}.g)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.b)]' info:");
}

struct Scene {
    GuiHarness harness{shell::GtkShellOptions{.pages = testing::serve_stub_pages}};
    shell::GtkShell& shell = harness.shell();
    std::shared_ptr<state::AppState> app;
    commands::Dispatcher dispatcher{shell, commands::command_table(), std::make_shared<commands::Runtime>()};
    std::mutex mutex;
    std::map<std::string, int> inits;   // pet_init calls by window
    std::map<std::string, int> readies; // pet_ready calls: the page has its pet_init answer
    std::map<std::string, int> frames;  // pet_set_frame calls by window
    std::map<std::string, int> interactive;
    // The first pet_init of each window goes unanswered, kept here, as an
    // answer lost on its way: its page waits for good.
    bool hold_first_init = false;
    std::vector<shell::Invocation> held;
    fs::path folder = fs::temp_directory_path() / ("purrlocke-pets-gui-" + std::to_string(::getpid()));

    Scene() {
        fs::create_directories(folder);
        app = std::make_shared<state::AppState>(state::DataPaths::in(folder));
        shell.manage(app);
        library::LibraryPet pet;
        pet.view.key = "l_cat";
        pet.view.id = "cat";
        pet.view.display_name = "Cat";
        library::insert_pet(*app->library.lock(), std::move(pet));
        harness.on_command([this](shell::Invocation& call) {
            {
                std::lock_guard lock(mutex);
                if (call.command == "pet_init") ++inits[call.window];
                if (call.command == "pet_ready") ++readies[call.window];
                if (call.command == "pet_set_frame") ++frames[call.window];
                if (call.command == "pet_set_interactive") ++interactive[call.window];
                if (hold_first_init && call.command == "pet_init" && inits[call.window] == 1) {
                    held.push_back(std::move(call));
                    return;
                }
            }
            dispatcher.handle_invoke(std::move(call));
        });
    }
    ~Scene() {
        // Saves the commands queued are written before their folder goes: a
        // write that fails then would log while the process ends.
        persist::Saver::global().wait();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    int count(std::map<std::string, int>& of, const std::string& label) {
        std::lock_guard lock(mutex);
        return of[label];
    }

    bool ready(const std::string& label) {
        auto table = app->instances.lock();
        auto it = table->find(label);
        return it != table->end() && it->second.ready;
    }

    void open_desktop(double w, double h) {
        shell::WindowOptions o;
        o.label = "desktop";
        o.page = "desktop.html";
        o.title = "Test desktop";
        o.x = 0;
        o.y = 0;
        o.width = w;
        o.height = h;
        o.decorated = false;
        ASSERT_TRUE(shell.create_window(o).ok());
    }

    state::Instance instance(const std::string& id, double x, double y, double scale = 1) {
        state::Instance i;
        i.id = id;
        i.pet_key = "l_cat";
        i.x = x;
        i.y = y;
        i.scale = scale;
        return i;
    }

    // Runs `scenario` on its own thread once the loop runs; ends the loop after it.
    void play(std::chrono::seconds limit, std::function<void()> scenario) {
        std::thread worker;
        int code = harness.run(limit, [&] {
            worker = std::thread([&] {
                scenario();
                harness.finish(0);
            });
        });
        if (worker.joinable()) worker.join();
        EXPECT_EQ(code, 0) << "the scenario ran out of time";
    }
};

TEST(PetWindowsGui, AWindowAppearsWhereItWasPutAndLetsClicksThroughUntilItTakesThePointer) {
    Scene scene;
    scene.app->paused = true;  // the stub page stands still
    scene.play(60s, [&] {
        scene.open_desktop(800, 600);
        ASSERT_TRUE(create_pet_window(scene.shell, scene.instance("0000abcd", 300, 200)).ok());
        ASSERT_TRUE(wait_until([&] { return scene.ready("pet-0000abcd"); }, 20s));
        ASSERT_TRUE(wait_until([&] { return sh("xwininfo -name 'Purrlocke Pet'").find("IsViewable") != std::string::npos; }, 20s));

        const std::string pet = window_id("Purrlocke Pet");
        const std::string desktop = top_level(window_id("Test desktop"));
        ASSERT_FALSE(pet.empty());
        ASSERT_FALSE(desktop.empty());
        const std::string info = sh("xwininfo -id " + pet);
        EXPECT_EQ(xwininfo_number(info, "Absolute upper-left X"), 300) << info;
        EXPECT_EQ(xwininfo_number(info, "Absolute upper-left Y"), 200) << info;
        EXPECT_EQ(xwininfo_number(info, "Width"), 192) << info;
        EXPECT_EQ(xwininfo_number(info, "Height"), 208) << info;
        EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
        EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;

        // Click-through: the pointer over the pet names the desktop below.
        EXPECT_EQ(window_under(310, 210), desktop);
        EXPECT_EQ(window_under(400, 380), desktop);

        // The page takes the pointer, then lets it through again.
        state::broadcast_pet_message(*scene.app, protocol::msg::Command{protocol::PetCommand::Wave});
        EXPECT_TRUE(wait_until([&] { return window_under(400, 380) == top_level(pet); }, 5s));
        state::broadcast_pet_message(*scene.app, protocol::msg::Command{protocol::PetCommand::Jump});
        EXPECT_TRUE(wait_until([&] { return window_under(400, 380) == desktop; }, 5s));

        // A new frame from the page moves and resizes the window exactly.
        ASSERT_TRUE(displays::move_window(scene.shell, *scene.app, "pet-0000abcd", 1000.5, 640, displays::Size{96, 104}).ok());
        EXPECT_TRUE(wait_until(
            [&] {
                std::string moved = sh("xwininfo -id " + pet);
                return xwininfo_number(moved, "Absolute upper-left X") == 1001 &&
                       xwininfo_number(moved, "Absolute upper-left Y") == 640 && xwininfo_number(moved, "Width") == 96;
            },
            5s));
    });
}

TEST(PetWindowsGui, APageThatNeverHeardBackIsLoadedAgainAndItsPetShowsWhereItWasPut) {
    Scene scene;
    scene.app->paused = true;
    scene.hold_first_init = true;
    const std::string label = "pet-0000abcd";
    auto viewable = [] { return sh("xwininfo -name 'Purrlocke Pet'").find("IsViewable") != std::string::npos; };
    scene.play(60s, [&] {
        ASSERT_TRUE(create_pet_window(scene.shell, scene.instance("0000abcd", 300, 200)).ok());
        ASSERT_TRUE(wait_until([&] { return scene.count(scene.inits, label) == 1; }, 20s));
        EXPECT_FALSE(scene.ready(label));
        EXPECT_EQ(scene.shell.window_visible_sync(label), std::optional<bool>(false));

        // The cursor watcher's look once the page has had its minute.
        const auto later = std::chrono::steady_clock::now() + kPetPageReadyWait;
        EXPECT_EQ(reload_stalled_pet_pages(scene.shell, *scene.app, later), std::vector<std::string>{label});
        ASSERT_TRUE(wait_until([&] { return scene.ready(label); }, 20s));
        EXPECT_EQ(scene.count(scene.inits, label), 2);
        ASSERT_TRUE(wait_until(viewable, 20s));
        const std::string info = sh("xwininfo -id " + window_id("Purrlocke Pet"));
        EXPECT_EQ(xwininfo_number(info, "Absolute upper-left X"), 300) << info;
        EXPECT_EQ(xwininfo_number(info, "Absolute upper-left Y"), 200) << info;
        // Ready now: later looks leave it alone.
        EXPECT_TRUE(reload_stalled_pet_pages(scene.shell, *scene.app, later + kPetPageReadyWaitMax).empty());
    });
}

int soak_seconds() {
    const char* v = std::getenv("PURRLOCKE_SOAK_SECONDS");
    int s = v ? std::atoi(v) : 0;
    return s > 0 ? s : 60;
}

TEST(PetWindowsGui, ThreeWalkingPetsRunAMinuteWithoutLosingAWebProcess) {
    Scene scene;
    const int seconds = soak_seconds();
    scene.play(std::chrono::seconds(seconds + 90), [&] {
        std::vector<std::string> labels;
        for (int i = 0; i < 3; ++i) {
            auto id = add_pet_instance(scene.shell, "l_cat");
            ASSERT_TRUE(id.ok()) << id.error().message;
            labels.push_back(state::pet_window_label(*id));
            std::this_thread::sleep_for(150ms);
        }
        for (const auto& label : labels) ASSERT_TRUE(wait_until([&] { return scene.ready(label); }, 30s)) << label;
        const auto processes = shell::testing::child_processes("WebKitWebProcess");
        ASSERT_GE(processes.size(), 1u);

        std::map<std::string, int> before;
        for (const auto& label : labels) before[label] = scene.count(scene.frames, label);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));

        EXPECT_EQ(shell::testing::child_processes("WebKitWebProcess"), processes);
        for (const auto& event : scene.harness.window_events())
            EXPECT_NE(event.kind, shell::WindowEventKind::WebProcessRestarted) << event.window;
        for (const auto& label : labels) {
            EXPECT_EQ(scene.count(scene.inits, label), 1) << label;
            // The pages kept walking their windows the whole time.
            EXPECT_GT(scene.count(scene.frames, label) - before[label], seconds * 5) << label;
        }
        // Stopped, each window settles where its table entry says it is (a
        // walking one is read between a step and its move).
        state::broadcast_pet_message(*scene.app, protocol::msg::Paused{true});
        for (const auto& label : labels) {
            double window_x = 0, table_x = 0;
            EXPECT_TRUE(wait_until(
                [&] {
                    auto frame = scene.shell.window_frame_sync(label);
                    if (!frame) return false;
                    window_x = frame->x;
                    table_x = scene.app->instances.lock()->at(label).frame.x;
                    return std::abs(window_x - table_x) <= 2;
                },
                10s))
                << label << ": window at " << window_x << ", table at " << table_x;
        }
    });
}

TEST(PetWindowsGui, APetPageWhoseWebProcessDiedStartsAgain) {
    Scene scene;
    scene.app->paused = true;
    scene.play(60s, [&] {
        ASSERT_TRUE(create_pet_window(scene.shell, scene.instance("0000abcd", 300, 200)).ok());
        ASSERT_TRUE(wait_until([&] { return scene.ready("pet-0000abcd"); }, 20s));
        auto processes = shell::testing::child_processes("WebKitWebProcess");
        ASSERT_EQ(processes.size(), 1u);
        ::kill(*processes.begin(), SIGKILL);

        // Counted as it arrives, pet_init may not have been handled yet: the
        // page says it is ready only once it has the answer.
        ASSERT_TRUE(wait_until([&] { return scene.count(scene.readies, "pet-0000abcd") == 2; }, 20s));
        EXPECT_EQ(scene.count(scene.inits, "pet-0000abcd"), 2);
        // The new page's channel is the one in the table.
        state::broadcast_pet_message(*scene.app, protocol::msg::Command{protocol::PetCommand::Wave});
        EXPECT_TRUE(wait_until([&] { return scene.count(scene.interactive, "pet-0000abcd") == 1; }, 5s));
        bool restarted = false;
        for (const auto& event : scene.harness.window_events())
            restarted = restarted || event.kind == shell::WindowEventKind::WebProcessRestarted;
        EXPECT_TRUE(restarted);
    });
}

// Every pet page runs in one web process; when it dies every page starts
// again in a new one, each pet where it stood and talking over a new channel.
TEST(PetWindowsGui, EveryPetComesBackWhenTheirWebProcessDies) {
    Scene scene;
    scene.app->paused = true;
    std::map<std::string, int> restarts;
    scene.shell.set_window_event_handler([&](shell::WindowEvent& event) {
        if (event.kind != shell::WindowEventKind::WebProcessRestarted) return;
        {
            std::lock_guard lock(scene.mutex);
            ++restarts[event.window];
        }
        pet_page_restarted(scene.shell, event.window);
    });
    scene.play(90s, [&] {
        const std::vector<state::Instance> pets = {scene.instance("00000001", 100, 300), scene.instance("00000002", 400, 320, 0.5),
                                                   scene.instance("00000003", 700, 340, 0.75), scene.instance("00000004", 1000, 360),
                                                   scene.instance("00000005", 1300, 380, 0.5)};
        std::vector<std::string> labels;
        for (const auto& p : pets) {
            ASSERT_TRUE(create_pet_window(scene.shell, p).ok());
            labels.push_back(state::pet_window_label(p.id));
        }
        for (const auto& label : labels) ASSERT_TRUE(wait_until([&] { return scene.ready(label); }, 30s)) << label;
        const auto before = shell::testing::child_processes("WebKitWebProcess");
        ASSERT_EQ(before.size(), 1u);
        std::map<std::string, shell::Rect> frames;
        for (const auto& label : labels) frames[label] = *scene.shell.window_frame_sync(label);

        ::kill(*before.begin(), SIGKILL);
        for (const auto& label : labels) {
            EXPECT_TRUE(wait_until([&] { return scene.count(scene.readies, label) == 2 && scene.ready(label); }, 30s))
                << label;
            EXPECT_EQ(scene.count(scene.inits, label), 2) << label;
        }
        const auto after = shell::testing::child_processes("WebKitWebProcess");
        EXPECT_EQ(after.size(), 1u);
        EXPECT_NE(after, before);
        for (const auto& label : labels) {
            EXPECT_EQ(scene.count(restarts, label), 1) << label;
            EXPECT_EQ(scene.shell.window_visible_sync(label), std::optional<bool>(true)) << label;
            auto frame = scene.shell.window_frame_sync(label);
            ASSERT_TRUE(frame) << label;
            EXPECT_EQ(frame->x, frames[label].x) << label;
            EXPECT_EQ(frame->y, frames[label].y) << label;
        }
        EXPECT_EQ(scene.app->instances.lock()->size(), pets.size());
        // Every new page took its own new channel.
        state::broadcast_pet_message(*scene.app, protocol::msg::Command{protocol::PetCommand::Wave});
        for (const auto& label : labels)
            EXPECT_TRUE(wait_until([&] { return scene.count(scene.interactive, label) >= 1; }, 10s)) << label;
    });
}

TEST(PetWindowsGui, PetsOverADesktopShowTheDesktopThroughTheirTransparentParts) {
    Scene scene;
    scene.app->paused = true;
    const fs::path before = scene.folder / "before.png";
    // Taken in the test's own folder: copies of the test run side by side
    // (a repeat on several cores) share the kept screenshot's path.
    const fs::path after = scene.folder / "after.png";
    scene.play(60s, [&] {
        scene.open_desktop(1920, 1080);
        // Until the desktop page has painted its taskbar.
        ASSERT_TRUE(wait_until(
            [&] {
                sh("import -window root '" + before.string() + "'");
                return pixel(before, 10, 1070) == "29,29,40";
            },
            20s));
        const std::vector<state::Instance> pets = {scene.instance("00000001", 200, 820), scene.instance("00000002", 700, 848, 0.75),
                                                   scene.instance("00000003", 1400, 784, 1.25)};
        for (const auto& p : pets) ASSERT_TRUE(create_pet_window(scene.shell, p).ok());
        for (const auto& p : pets)
            ASSERT_TRUE(wait_until([&] { return scene.ready(state::pet_window_label(p.id)); }, 20s));
        // Until the pets have painted.
        wait_until(
            [&] {
                sh("import -window root '" + after.string() + "'");
                return pixel(after, 300, 1000) == "224,138,60";
            },
            30s);
    });
    ASSERT_TRUE(fs::exists(after));
    // The top-left corner of the first pet window is transparent; its
    // centre-bottom holds the cat's body.
    EXPECT_EQ(pixel(after, 205, 825), pixel(before, 205, 825));
    EXPECT_NE(pixel(after, 300, 1000), pixel(before, 300, 1000));
    EXPECT_EQ(pixel(after, 300, 1000), "224,138,60");
    // Kept for a look, whole: written beside its place and moved there.
    const fs::path kept = fs::path(PET_SCREENSHOT);
    const fs::path part = kept.string() + "." + std::to_string(::getpid());
    std::error_code ec;
    fs::copy_file(after, part, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(part, kept, ec);
}

}  // namespace
}  // namespace windows
