#include <gtest/gtest.h>

#include <sodium.h>

#include <fstream>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "commands/pet/pet_commands.h"
#include "lib/run_events.h"
#include "persist/instances_file.h"
#include "support/eventually.h"
#include "update/status.h"
#include "update/update.h"
#include "startup/app_fixture.h"

namespace {

using namespace startup_testing;

struct RunEventsTest : ::testing::Test {
    AppFixture f;
    app::Lifecycle life;

    RunEventsTest() {
        f.shell->set_window_event_handler([this](shell::WindowEvent& e) { app::handle_window_event(*f.shell, e, life); });
    }
    void begin() {
        life.set_flags({});
        life.begin_start();
    }
    bool exit_held(int code, bool from_last_window) {
        bool prevent = false;
        shell::RunEvent e{shell::RunEventKind::ExitRequested, code, from_last_window, &prevent};
        app::handle_run_event(*f.shell, e, life);
        return prevent;
    }
    void final_exit() {
        shell::RunEvent e{shell::RunEventKind::Exit, 0};
        app::handle_run_event(*f.shell, e, life);
    }
    void open_pet(const std::string& id) {
        ASSERT_TRUE(f.shell->create_window({.label = state::pet_window_label(id), .page = "pet.html"}).ok());
        f.put_out(instance(id, "l_cat"));
    }
};

TEST_F(RunEventsTest, ClosingTheLastWindowKeepsTheProgramOnlyOnceStarted) {
    EXPECT_FALSE(exit_held(0, true));  // during set-up the program may still go
    EXPECT_TRUE(life.exiting());
}

TEST_F(RunEventsTest, TheProgramsOwnExitsAreNeverHeldBack) {
    begin();
    EXPECT_TRUE(exit_held(0, true));
    EXPECT_FALSE(life.exiting());
    EXPECT_FALSE(exit_held(2147483647, false));  // restart
    EXPECT_FALSE(exit_held(0, false));           // quit, or a signal
    EXPECT_TRUE(life.exiting());
}

TEST_F(RunEventsTest, TheFinalExitSavesThePetsOnlyOnceStarted) {
    f.put_out(instance("0000000a", "l_cat"));
    final_exit();
    EXPECT_FALSE(std::filesystem::exists(f.app->paths.instances));

    app::Lifecycle started;
    started.set_flags({});
    started.begin_start();
    shell::RunEvent e{shell::RunEventKind::Exit, 0};
    app::handle_run_event(*f.shell, e, started);
    EXPECT_EQ(f.saved_ids(), std::vector<std::string>{"0000000a"});
}

// The pages save a pet's place and scale a while after it moved; the final
// exit keeps where each pet is drawn now: the top-left of its sprite cell,
// below the overlay band of a window its page has sized, by the scale the
// window is drawn at.
TEST_F(RunEventsTest, TheFinalExitKeepsWhereThePetsAreNow) {
    begin();
    struct Case {
        const char* what;
        std::string id;
        std::optional<commands::pet::FrameRequest> sent;  // the page's last frame; none: the window as made
        double x, y, scale;
    };
    using commands::pet::bound_frame;
    const Case cases[] = {
        {"dropped, its page sized it", "0000000a", bound_frame(512.4, 700, 96, 139), 512, 735, 0.5},
        {"moved with no new size", "0000000b", bound_frame(-40.5, 20, std::nullopt, std::nullopt), -41, 20, 0.5},
        {"made bigger", "0000000c", bound_frame(300, 600, 192, 279, 1.0), 300, 671, 1.0},
        {"its page never placed it", "0000000d", std::nullopt, 100, 200, 0.5},
    };
    for (const auto& c : cases) {
        state::Instance i = instance(c.id, "l_cat");
        i.x = 100;
        i.y = 200;
        open_pet(c.id);
        {
            auto table = f.app->instances.lock();
            auto& window = table->at(state::pet_window_label(c.id));
            window.instance = i;
            window.frame = {100, 200, 96, 104};  // where the window was made, at scale 0.5
        }
        if (c.sent)
            ASSERT_TRUE(commands::pet::set_pet_frame(*f.shell, *f.app, state::pet_window_label(c.id), *c.sent).ok());
    }
    final_exit();
    persist::wait_for_saver();
    auto saved = persist::load_data_file(f.app->paths.instances, persist::read_instance_list,
                                         [] { return std::vector<state::Instance>{}; });
    ASSERT_EQ(saved.size(), std::size(cases));
    for (std::size_t n = 0; n < saved.size(); ++n) {
        SCOPED_TRACE(cases[n].what);
        EXPECT_EQ(saved[n].x, cases[n].x);
        EXPECT_EQ(saved[n].y, cases[n].y);
        EXPECT_EQ(saved[n].scale, cases[n].scale);
    }
}

// Every way out but the display's end runs the same sequence: the exit asks
// the pages that guard their close (the manager) and waits; what the page
// hands over meanwhile (the last words of a note) is in the final saves,
// with the pets where they are; the first reason given is the one kept.
TEST_F(RunEventsTest, AnExitSavesWhatThePagesHandOverBeforeItsFinalSaves) {
    commands::Dispatcher dispatcher(*f.shell, commands::command_table(), std::make_shared<commands::Runtime>());
    dispatcher.install();
    begin();
    ASSERT_TRUE(f.shell->create_window({.label = "manager"}).ok());
    f.shell->guard_close("manager");
    open_pet("0000000a");
    ASSERT_TRUE(commands::pet::set_pet_frame(*f.shell, *f.app, "pet-0000000a", commands::pet::bound_frame(640, 500, std::nullopt, std::nullopt)).ok());

    std::vector<std::string> saved_at_exit;
    std::thread page;
    f.shell->run([&](shell::RunEvent& e) {
        app::handle_run_event(*f.shell, e, life);
        if (e.kind == shell::RunEventKind::Exit) saved_at_exit = f.saved_ids();
        if (e.kind != shell::RunEventKind::Ready) return;
        page = std::thread([&] {
            f.shell->request_exit(0, "SIGTERM");
            f.shell->request_exit(0, "Quit");
            if (!testing_support::eventually([&] { return !f.shell->close_requests().empty(); })) {
                ADD_FAILURE() << "the exit asked no page";
                f.shell->end_exit_wait();
                return;
            }
            auto saved = f.shell->call_and_wait("manager", "notes_save", {{"id", nullptr}, {"text", "the last words"}});
            EXPECT_TRUE(saved.ok) << saved.error;
            f.shell->answer_close("manager");
        });
    });
    page.join();

    EXPECT_EQ(life.exit_reason(), "SIGTERM");
    EXPECT_EQ(saved_at_exit, std::vector<std::string>{"0000000a"});
    // Written by the exit, well before the note's own pause would have.
    auto notes = state::read_note_book(persist::read_regular_file(f.app->paths.notes).value_or(""));
    ASSERT_TRUE(notes.ok()) << notes.error().message;
    ASSERT_EQ(notes->notes.size(), 1u);
    EXPECT_EQ(notes->notes[0].text, "the last words");
    auto pets = persist::load_data_file(f.app->paths.instances, persist::read_instance_list,
                                        [] { return std::vector<state::Instance>{}; });
    ASSERT_EQ(pets.size(), 1u);
    EXPECT_EQ(pets[0].x, 640);
}

// When the display is gone the pages are too: the same final saves run at
// once, with the reason, and only then the program's end.
TEST_F(RunEventsTest, TheDisplaysEndRunsTheFinalSavesBeforeTheProgramEnds) {
    begin();
    open_pet("0000000a");
    std::vector<std::string> saved_when_ended;
    std::optional<int> ended;
    f.shell->set_display_lost_handler([&](int code) {
        ended = code;
        saved_when_ended = f.saved_ids();
    });
    f.shell->run([&](shell::RunEvent& e) {
        app::handle_run_event(*f.shell, e, life);
        if (e.kind == shell::RunEventKind::Ready) f.shell->lose_display(shell::kDisplayConnectionLost);
    });
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(saved_when_ended, std::vector<std::string>{"0000000a"});
    EXPECT_EQ(life.exit_reason(), "the connection to the display was lost");
}

TEST_F(RunEventsTest, PetWindowsRefuseToBeClosedFromOutside) {
    begin();
    open_pet("0000000a");
    ASSERT_TRUE(f.shell->create_window({.label = "manager"}).ok());
    EXPECT_TRUE(f.shell->raise_window_event("pet-0000000a", shell::WindowEventKind::CloseRequested));
    EXPECT_TRUE(f.shell->has_window("pet-0000000a"));
    EXPECT_FALSE(f.shell->raise_window_event("manager", shell::WindowEventKind::CloseRequested));
}

TEST_F(RunEventsTest, ADestroyedPetWindowLeavesTheListOnce) {
    begin();
    open_pet("0000000a");
    open_pet("0000000b");
    ASSERT_TRUE(f.shell->create_window({.label = "manager"}).ok());
    f.shell->close_window("pet-0000000a");
    EXPECT_EQ(f.saved_ids(), std::vector<std::string>{"0000000b"});
    auto events = f.shell->events_for("manager");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "instances-changed");
    EXPECT_EQ(json::write_compact(events[0].payload).find("0000000a"), std::string::npos);

    // Again, or a window that is no pet: nothing changes.
    f.shell->raise_window_event("pet-0000000a", shell::WindowEventKind::Destroyed);
    f.shell->raise_window_event("card", shell::WindowEventKind::Destroyed);
    f.shell->raise_window_event("capture", shell::WindowEventKind::Destroyed);
    EXPECT_EQ(f.shell->events_for("manager").size(), 1u);
}

// After its web process ended, a pet's page loads again: the pet hides and
// waits for the new page, keeping its instance and place.
TEST_F(RunEventsTest, APetWhosePageStartsAgainHidesUntilItIsReady) {
    begin();
    open_pet("0000000a");
    open_pet("0000000b");
    const std::uint32_t channel = f.shell->open_channel("pet-0000000a");
    {
        auto table = f.app->instances.lock();
        for (auto& [label, window] : *table) {
            window.ready = true;
            window.frame = shell::Rect{40, 500, 96, 104};
        }
        table->at("pet-0000000a").channel = f.shell->channel_from_arg("pet-0000000a", shell::MemoryShell::channel_arg(channel));
        ASSERT_TRUE(table->at("pet-0000000a").channel);
    }

    f.shell->raise_window_event("pet-0000000a", shell::WindowEventKind::WebProcessRestarted);

    EXPECT_EQ(f.shell->window_visible_sync("pet-0000000a"), std::optional<bool>(false));
    EXPECT_EQ(f.shell->window_visible_sync("pet-0000000b"), std::optional<bool>(true));
    auto table = f.app->instances.lock();
    ASSERT_EQ(table->size(), 2u);
    const state::PetWindow& restarted = table->at("pet-0000000a");
    EXPECT_FALSE(restarted.ready);
    EXPECT_FALSE(restarted.channel);
    EXPECT_EQ(restarted.frame, (shell::Rect{40, 500, 96, 104}));
    EXPECT_EQ(restarted.instance.pet_key, "l_cat");
    EXPECT_TRUE(table->at("pet-0000000b").ready);
}

TEST_F(RunEventsTest, ADestroyedManagerOnlyReleasesTheSystemMonitor) {
    begin();
    open_pet("0000000a");
    ASSERT_TRUE(f.shell->create_window({.label = "manager"}).ok());
    f.shell->close_window("manager");
    {
        std::lock_guard lock(f.app->sysmon_wake.mutex);
        EXPECT_TRUE(f.app->sysmon_wake.woken);
        EXPECT_TRUE(f.app->sysmon_wake.release);
    }
    EXPECT_TRUE(f.shell->events().empty());
    EXPECT_EQ(f.app->instances.lock()->size(), 1u);
}

// Logging out closes the windows one by one; instances.json keeps them all.
TEST_F(RunEventsTest, WindowsGoingAwayDuringTheExitChangeNothing) {
    begin();
    open_pet("0000000a");
    open_pet("0000000b");
    EXPECT_FALSE(exit_held(0, false));
    f.shell->close_window("pet-0000000a");
    f.shell->close_window("pet-0000000b");
    final_exit();
    EXPECT_EQ(f.saved_ids(), (std::vector<std::string>{"0000000a", "0000000b"}));
}

}  // namespace

namespace {

// The final exit installs a waiting update after the pets are saved, unless
// the system's package manager owns this copy.
TEST_F(RunEventsTest, TheFinalExitInstallsAWaitingUpdate) {
    namespace fs = std::filesystem;
    const fs::path program = f.shell->folders().local_data / "purrlocke-program";
    const fs::path package = f.shell->folders().local_data / "Purrlocke-9.0.0.update";
    fs::create_directories(program.parent_path());
    auto env = std::make_shared<update::UpdateEnvironment>();
    std::vector<std::string> installed;
    env->put_in_place = [&](const update::Bundle&, std::string_view bytes) -> update::UpdaterResult<std::monostate> {
        installed.push_back(std::string(bytes));
        return std::monostate{};
    };
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    ASSERT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
    char b64[64];
    sodium_bin2base64(b64, sizeof b64, pk, sizeof pk, sodium_base64_VARIANT_ORIGINAL);
    env->config.pubkey = b64;
    env->bundle = {update::BundleType::Unknown, program};
    f.shell->manage<update::UpdateEnvironment>(env);
    auto updates = std::make_shared<update::Updates>();
    f.shell->manage<update::Updates>(updates);

    for (update::BundleType type : {update::BundleType::Deb, update::BundleType::AppImage}) {
        std::ofstream(package) << "v9";
        update::UpdateDetails details{.version = "9.0.0"};
        details.signature = update::sign_package(std::string(reinterpret_cast<char*>(sk), sizeof sk), "9.0.0", "v9");
        updates->pending = update::PendingUpdate{details, package};
        env->bundle.type = type;
        installed.clear();
        begin();
        final_exit();
        if (type == update::BundleType::Deb) {
            EXPECT_TRUE(installed.empty());
        } else {
            EXPECT_EQ(installed, std::vector<std::string>{"v9"});
            EXPECT_FALSE(updates->pending);
        }
    }
}

}  // namespace
