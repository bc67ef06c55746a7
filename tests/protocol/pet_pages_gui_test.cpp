// The pet paths end to end in real web views: a page fetches a pet's sheet
// through the image scheme and draws it, and messages pushed from a worker
// thread reach a page over the channel it handed over.
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "assets/page_server.h"
#include "commands/dispatcher.h"
#include "scheme/pet_scheme.h"
#include "shell/gui_harness.h"
#include "state/broadcast.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shell::testing::GuiHarness;
using shell::testing::PageReport;

// 2 × 2 RGBA: red, green / blue, white.
const unsigned char kSheetPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x0c, 0x81, 0x34, 0x18, 0x00, 0x00, 0x49, 0xc8,
    0x09, 0xf7, 0xf9, 0xab, 0xb6, 0x0d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

using testing_support::TempDir;

// Creates missing parent directories first, since opening a stream doesn't. Binary mode keeps the
// bytes as they are.
void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The console text is attached because a page that fails before reporting leaves no other trace.
void expect_one_good_report(GuiHarness& harness) {
    auto reports = harness.reports();
    // A failed ASSERT leaves just this helper, not the calling test, so a caller that indexes the
    // reports must check the size again.
    ASSERT_EQ(reports.size(), 1u) << harness.console();
    EXPECT_TRUE(reports[0].ok) << reports[0].detail;
}

// The page asks for its URLs with pet_urls, loads them, and sends one report, which ends the run.
// The pet's files and library entry must therefore be in place before the window opens.
TEST(PetPages, APageDrawsASheetFetchedThroughTheImageScheme) {
    TempDir dir;
    state::AppState app{state::DataPaths::in(dir.path())};
    // A key that must be escaped in its URL.
    const std::string key = "l_my cat #1?";
    std::string_view png(reinterpret_cast<const char*>(kSheetPng), sizeof kSheetPng);
    library::LibraryPet pet;
    pet.view.key = key;
    // The folder carries the same awkward characters as the key, so the path on disk has to work
    // with them too.
    pet.sheet = dir.path() / "pets" / "my cat #1?" / "spritesheet.png";
    pet.thumb = dir.path() / "private" / "thumb.png";
    pet.format = library::SheetFormat::Png;
    write_file(pet.sheet, png);
    write_file(pet.thumb, png);
    // Lies in the data folder but belongs to no library entry, so none of the URLs handed to the
    // page names it.
    write_file(dir.path() / "secret.png", png);
    // The pet is moved away here; the handler below uses the separate key string.
    library::insert_pet(*app.library.lock(), std::move(pet));

    GuiHarness harness;
    auto server = std::make_shared<scheme::PetAssetServer>(app, 2);
    scheme::register_pet_scheme(harness.shell(), server);
    // missingUrl is well formed but its key has no library entry. Any other command is rejected,
    // so the page gets an answer instead of waiting.
    harness.on_command([&](shell::Invocation& call) {
        if (call.command == "pet_urls") {
            call.reply->resolve({{"sheetUrl", library::sheet_url(key, "0a1b2c3d")},
                                 {"thumbUrl", library::thumb_url(key, "0a1b2c3d")},
                                 {"missingUrl", library::sheet_url("l_nobody", "0a1b2c3d")}});
        } else {
            call.reply->reject("Command " + call.command + " not found");
        }
    });
    harness.on_report([&](const PageReport&) { harness.finish(); });
    int code = harness.run(30s, [&] { harness.open("pet-0a1b2c3d", "sheet"); });
    EXPECT_EQ(code, 0);
    expect_one_good_report(harness);
}

// The pet page's channel command and a trigger for a worker thread's pushes.
state::AppState* g_app = nullptr;

// Runs when the page hands over its channel. The channel is stored with the window entry of the
// calling window's label, so the call fails if the test hasn't added that entry.
commands::Answer pet_init(commands::CommandContext& context) {
    if (!state::set_pet_channel(*g_app, context.window, context.args.channel("channel"))) {
        return base::fail("no such pet window");
    }
    return json::Value(nullptr);
}

// Answers at once while the pushes go on in the background. The label is copied into the thread
// because the context belongs to this call.
commands::Answer start_cursor(commands::CommandContext& context) {
    std::thread([label = context.window] {
        for (int i = 0; i < 200; ++i) {
            // Looks the window up by label for each message, so the page must have called pet_init
            // first.
            state::send_to_pet_window(*g_app, label, protocol::msg::Cursor{double(i), i + 0.5});
        }
    }).detach();
    return json::Value(nullptr);
}

const std::vector<commands::CommandSpec> kPetCommands = {
    {"pet_init", {{"channel", commands::ArgKind::Channel}}, commands::Mode::Main, commands::Owner::Presence, true, pet_init},
    {"start_cursor", {}, commands::Mode::Main, commands::Owner::Presence, true, start_cursor},
};

TEST(PetPages, CursorMessagesFromAWorkerThreadReachThePageInOrder) {
    TempDir dir;
    state::AppState app{state::DataPaths::in(dir.path())};
    // The handlers are plain functions and reach the app through this pointer, so it is set before
    // the page opens.
    g_app = &app;
    app.instances.lock()->emplace("pet-0a1b2c3d", state::PetWindow{.instance = {.id = "0a1b2c3d", .pet_key = "l_cat"}});

    GuiHarness harness;
    commands::Dispatcher dispatcher(harness.shell(), kPetCommands, std::make_shared<commands::Runtime>());
    // Handing over the whole invocation lets the dispatcher own its reply.
    harness.on_command([&](shell::Invocation& call) { dispatcher.handle_invoke(std::move(call)); });
    harness.on_report([&](const PageReport&) { harness.finish(); });
    int code = harness.run(30s, [&] { harness.open("pet-0a1b2c3d", "channel"); });
    EXPECT_EQ(code, 0);
    expect_one_good_report(harness);

    auto reports = harness.reports();
    // Repeated here because the helper's own check can't stop this test before the index below.
    ASSERT_EQ(reports.size(), 1u);
    // The page reports the messages it received as a JSON array in the detail text.
    auto got = json::read(reports[0].detail);
    ASSERT_TRUE(got.ok()) << reports[0].detail;
    ASSERT_EQ(got->size(), 200u);
    // Message i carries x = i and y = i + 0.5, so the third must be 2 and 2.5. A lost, doubled or
    // swapped message shifts the values and fails.
    for (int i = 0; i < 200; ++i) {
        const auto& m = (*got)[i];
        EXPECT_EQ(m["type"], "cursor");
        EXPECT_EQ(m["x"].get<double>(), double(i));
        EXPECT_EQ(m["y"].get<double>(), i + 0.5);
    }
    g_app = nullptr;
}

// The program's own pet page, served from the embedded assets: it loads its
// sheet through the image scheme, says it is ready, and a stream of cursor
// positions pushed from a worker thread strokes the pet, which the page
// answers with pet_care "petted".
TEST(PetPages, TheRealPetPageLoadsItsSheetAndFollowsTheCursorStream) {
    TempDir dir;
    state::AppState app{state::DataPaths::in(dir.path())};
    const std::string key = "l_my cat";
    std::string_view png(reinterpret_cast<const char*>(kSheetPng), sizeof kSheetPng);
    library::LibraryPet pet;
    pet.view.key = key;
    pet.sheet = dir.path() / "pets" / "my cat" / "sheet.png";
    pet.thumb = dir.path() / "thumb.png";
    write_file(pet.sheet, png);
    write_file(pet.thumb, png);
    library::insert_pet(*app.library.lock(), std::move(pet));
    const std::string label = "pet-0a1b2c3d";
    app.instances.lock()->emplace(label, state::PetWindow{.instance = {.id = "0a1b2c3d", .pet_key = key}});

    // A one-cell animation sheet, fully opaque: any point on the pet hits it.
    json::Value view = json::read(R"({"key":"","id":"my-cat","displayName":"My Cat","description":"","kind":null,
        "version":1,"source":"library","layout":{"kind":"animation","cellW":2,"cellH":2,"cols":1,"delays":[100],
        "faces":"right","pixelated":true},"rows":[{"frames":1,"bottom":2,"top":0,"left":0,"right":2}],
        "runFacing":null,"sheetUrl":"","thumbUrl":"","dir":"","added":0})").value();
    // The key and the URLs are filled in after parsing because they are computed, the URLs with
    // the key escaped.
    view["key"] = key;
    view["sheetUrl"] = library::sheet_url(key, "0a1b2c3d");
    view["thumbUrl"] = library::thumb_url(key, "0a1b2c3d");
    // Describes a pet that stays put: told to stay, paused, with wandering off, at 400,400 where
    // the window opens too. The sweep below is laid around that spot.
    json::Value reply = {{"pet", view},
                         {"instance", {{"scale", 0.5}, {"lane", "bottom"}, {"stay", true}}},
                         {"settings", {{"wander", false}, {"hoverCard", false}, {"runFlipped", json::Value::array()}}},
                         {"displays", json::Value::array()},
                         {"x", 400.0},
                         {"y", 400.0},
                         {"paused", true},
                         {"hidden", false},
                         {"pen", nullptr},
                         {"needs", {{"food", 80.0}, {"energy", 80.0}, {"fun", 80.0}, {"bond", 0.0}, {"asleep", false}}},
                         {"hat", nullptr},
                         {"quiet", false},
                         {"saver", false},
                         {"mover", false}};

    // Passing the page lookup lets the window load pet.html from the assets.
    GuiHarness harness(shell::GtkShellOptions{.pages = assets::page_lookup()});
    scheme::register_pet_scheme(harness.shell(), std::make_shared<scheme::PetAssetServer>(app, 2));
    std::atomic<bool> ready{false};
    // Set by the handler and after the run, and read by the sweeping thread, hence atomic.
    std::atomic<bool> done{false};
    std::string petted;
    std::vector<std::string> logs;
    std::thread sweeper;
    harness.on_command([&](shell::Invocation& call) {
        if (call.command == "pet_init") {
            // The channel is stored before the reply goes out, so a page that has its answer can
            // already be reached.
            state::set_pet_channel(app, call.window, harness.shell().channel_from_arg(call.window, call.args["channel"]));
            call.reply->resolve(reply);
        } else if (call.command == "pet_ready") {
            call.reply->resolve(nullptr);
            // The exchange lets just the first pet_ready start the thread. Assigning to a
            // std::thread that is still joinable would end the program.
            if (!ready.exchange(true)) {
                // From a worker thread: far away, then a point near the pet,
                // over a grid that surely crosses the sprite.
                sweeper = std::thread([&app, &done, label] {
                    // One round covers 51 x values and 63 y values, 3213 points with two messages
                    // each. done is looked at between rounds, so a round in progress is finished
                    // first.
                    for (int round = 0; round < 20 && !done; ++round) {
                        for (int gx = 300; gx <= 700; gx += 8) {
                            for (int gy = 300; gy <= 800; gy += 8) {
                                // Going back to the far corner before each point makes every hit
                                // an entry from outside instead of a small move within the pet.
                                state::send_to_pet_window(app, label, protocol::msg::Cursor{0.0, 0.0});
                                state::send_to_pet_window(app, label, protocol::msg::Cursor{double(gx), double(gy)});
                            }
                        }
                        std::this_thread::sleep_for(200ms);
                    }
                });
            }
        } else if (call.command == "pet_care") {
            // A missing action gives an empty string, which fails the comparison at the end.
            petted = call.args.value("action", std::string());
            done = true;
            call.reply->resolve(nullptr);
            harness.finish();
        } else {
            // Page logs are kept for the failure message. Other commands get a null answer, so the
            // page isn't held up by a command this test doesn't care about.
            if (call.command == "pet_log") logs.push_back(call.args.dump());
            call.reply->resolve(nullptr);
        }
    });
    int code = harness.run(60s, [&] {
        shell::WindowOptions options;
        options.label = label;
        options.page = "pet.html";
        options.width = 200;
        options.height = 300;
        options.x = 400;
        options.y = 400;
        // Inside the lambda a failed ASSERT returns from the lambda alone; the test body goes on
        // after the run.
        ASSERT_TRUE(harness.shell().create_window(options).ok());
    });
    // Also covers a run that ended without pet_care, where the thread would otherwise go through
    // its remaining rounds.
    done = true;
    // The thread refers to app and done, and a joinable std::thread must not be destroyed, so it
    // is joined before the checks. It was never started if the page didn't send pet_ready.
    if (sweeper.joinable()) sweeper.join();
    EXPECT_EQ(code, 0) << "logs: " << testing::PrintToString(logs);
    EXPECT_TRUE(ready.load()) << "the page never loaded its sheet";
    EXPECT_EQ(petted, "petted");
}

}  // namespace
