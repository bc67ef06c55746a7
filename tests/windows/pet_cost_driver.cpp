// The program side of the pet cost scenario (scripts/pet-cost.py): puts N
// pets out with the stub pet page, standing still, and prints
// "ready <pid>" once every page reported ready. Then it reads lines from
// standard input: "walk" lets the pets walk their windows, "idle" stops
// them, "quit" ends the program.
//   pet_cost_driver N
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "base/log.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "protocol/pet_message.h"
#include "shell/gtk_shell.h"
#include "state/app_state.h"
#include "state/broadcast.h"
#include "windows/pet.h"
#include "windows/stub_pages.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void set_walking(state::AppState& app, bool walking) {
    app.paused = !walking;
    state::broadcast_pet_message(app, protocol::msg::Paused{!walking});
}

int ready_count(state::AppState& app) {
    int n = 0;
    for (const auto& [label, window] : *app.instances.lock()) n += window.ready ? 1 : 0;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int pets = argc > 1 ? std::atoi(argv[1]) : 1;
    if (pets < 1 || pets > 100) {
        std::fprintf(stderr, "usage: pet_cost_driver N (1 to 100)\n");
        return 2;
    }
    const fs::path folder = fs::temp_directory_path() / ("purrlocke-pet-cost-" + std::to_string(::getpid()));
    fs::create_directories(folder);

    auto made = shell::GtkShell::create({.pages = windows::testing::serve_stub_pages});
    if (!made.ok()) {
        std::fprintf(stderr, "%s\n", made.error().message.c_str());
        return 1;
    }
    shell::GtkShell& shell = **made;
    auto app = std::make_shared<state::AppState>(state::DataPaths::in(folder));
    app->paused = true;
    shell.manage(app);
    library::LibraryPet pet;
    pet.view.key = "l_cat";
    pet.view.id = "cat";
    pet.view.display_name = "Cat";
    library::insert_pet(*app->library.lock(), std::move(pet));
    commands::install_commands(shell);
    // install_commands brings the program's permission tables; the stub
    // pages are "pet-" windows and may call the pet commands.

    std::thread starter;
    std::thread input;
    int code = shell.run([&](shell::RunEvent& event) {
        if (event.kind != shell::RunEventKind::Ready) return;
        starter = std::thread([&] {
            // One window every 150 ms, as the start-up restore does.
            for (int i = 0; i < pets; ++i) {
                auto added = windows::add_pet_instance(shell, "l_cat");
                if (!added.ok()) std::fprintf(stderr, "pet %d: %s\n", i, added.error().message.c_str());
                std::this_thread::sleep_for(150ms);
            }
            while (ready_count(*app) < pets) std::this_thread::sleep_for(100ms);
            std::printf("ready %d\n", static_cast<int>(::getpid()));
            std::fflush(stdout);
            input = std::thread([&] {
                std::string line;
                while (std::getline(std::cin, line)) {
                    if (line == "walk") set_walking(*app, true);
                    if (line == "idle") set_walking(*app, false);
                    if (line == "quit") break;
                }
                shell.exit(0);
            });
        });
    });
    if (starter.joinable()) starter.join();
    if (input.joinable()) input.join();
    std::error_code ec;
    fs::remove_all(folder, ec);
    return code;
}
