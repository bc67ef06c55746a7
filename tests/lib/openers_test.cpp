// The program's openers as it wires them, with a real xdg-open that finds
// no program to open anything with (exit 3, as on a machine without a file
// manager): every way the user opens a place ends in the sentence the page
// shows as an error toast, and never in silence.
#include <gtest/gtest.h>

#include <functional>

#include "commands/manager_fixture.h"
#include "config/build_settings.h"
#include "lib/services.h"
#include "support/eventually.h"
#include "support/stub_programs.h"

namespace app {
namespace {

namespace fs = std::filesystem;

struct Openers : commands::testing::ManagerFixture {
    testing_support::StubPrograms programs;

    void SetUp() override {
        ManagerFixture::SetUp();
        install_opener(shell);  // in place of the fixture's recording stand-ins
        programs.add("xdg-open", "exit 3");
        // No session bus: a pet's folder goes straight to xdg-open.
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        fs::create_directories(dir / "codex-pets");
    }

    // The error the manager got: a command's answer, or a warning event.
    std::string refused(const std::string& command, json::Value args) {
        const shell::Reply reply = call(command, std::move(args));
        EXPECT_FALSE(reply.ok) << command;
        return reply.error;
    }
    std::string warned() {
        std::string text;
        EXPECT_TRUE(testing_support::eventually([&] {
            const auto warnings = manager_events("warning");
            if (!warnings.empty()) text = warnings.back().payload.get<std::string>();
            return !text.empty();
        }));
        return text;
    }
};

TEST_F(Openers, AnOpenerThatFindsNoProgramIsAnError) {
    const std::string pet = add_codex_pet("mochi");
    const std::string no_file_manager = ": there is no file manager on this computer.";
    struct Case {
        const char* way;
        std::function<std::string()> error;
        std::string want;
    };
    const Case cases[] = {
        {"Show Files under a data notice",
         [&] { return refused("open_external", {{"target", "data-folder"}}); },
         "Purrlocke couldn't open " + (dir / "data").string() + no_file_manager},
        {"Open in Settings > Codex pets",
         [&] { return refused("open_external", {{"target", "codex-folder"}}); },
         "Purrlocke couldn't open " + (dir / "codex-pets").string() + no_file_manager},
        {"a pet's Show in Files, without a file manager on the bus",
         [&] { return refused("reveal_pet", {{"key", pet}}); },
         "Purrlocke couldn't open " + fs::canonical(pet_dir(pet)).parent_path().string() + no_file_manager},
        {"a link in a note",
         [&] { return refused("open_link", {{"url", "https://example.org/"}}); },
         "Purrlocke couldn't open https://example.org/: no app on this computer opens it."},
        {"the tray's Get pets",
         [&] {
             dispatch_app_action(shell, "app:get-pets");
             return warned();
         },
         "Purrlocke couldn't open " + std::string(PURRLOCKE_GALLERY_ORIGIN) + "/: no app on this computer opens it."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error(), c.want) << c.way;
}

}  // namespace
}  // namespace app
