// A memory shell with the application state, the dispatcher over the real
// command table, an open manager window and a library folder of its own
// (plus an outside pets folder), for the manager command tests. Pets come in
// through the real import.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "commands/manager/import_flows.h"
#include "events/services.h"
#include "import/pet_fixtures.h"
#include "support/temp_dir.h"
#include "persist/store.h"
#include "shell/memory_shell.h"
#include "state/app_state.h"
#include "state/broadcast.h"

namespace commands::testing {

namespace fs = std::filesystem;

// How put_out sets a pet out: its page loaded (as after pet_ready) and its lane.
struct PetOut {
    bool ready = false;
    state::Lane lane = state::Lane::Bottom;
};

struct ManagerFixture : ::testing::Test {
    testing_support::TempDir dir;
    shell::MemoryShell shell;
    Dispatcher dispatcher{shell, command_table(), std::make_shared<Runtime>()};
    std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::DataPaths::in(dir / "data"));
    std::vector<std::string> opened;
    std::vector<std::string> revealed;

    void SetUp() override {
        dispatcher.install();
        shell.manage(app);
        auto services = std::make_shared<events::DesktopServices>();
        services->open = [this](const std::string& target) -> base::Status {
            opened.push_back(target);
            return {};
        };
        services->reveal = [this](const std::string& path) -> base::Status {
            revealed.push_back(path);
            return {};
        };
        shell.manage(services);
        fs::create_directories(dir / "data");
        auto& folders = app->library.unguarded().folders;
        folders.library_dir = dir / "data" / "pets";
        folders.codex_cache_dir = dir / "local" / "codex";
        folders.codex_dir = dir / "codex-pets";
        fs::create_directories(folders.library_dir);
        ASSERT_TRUE(shell.create_window({.label = "manager"}).ok());
    }

    void TearDown() override { persist::wait_for_saver(); }

    shell::Reply call(const std::string& command, json::Value args = json::Value::object()) {
        return shell.call_and_wait("manager", command, std::move(args));
    }

    // Imports a Codex sheet named `<name>.png`: the pet "l_<name>".
    std::string add_codex_pet(const std::string& name) {
        const fs::path sheet = dir.write("in/" + name + ".png", testpets::codex_sheet());
        auto report = manager::import_into_library(shell, *app, {sheet}, library::ImportPolicy::KeepBoth);
        EXPECT_EQ(report.imported.size(), 1u);
        return report.imported.empty() ? std::string() : report.imported[0];
    }

    // Imports an animated GIF named `<name>.gif`: an animation pet.
    std::string add_animation_pet(const std::string& name) {
        const fs::path gif = dir.write("in/" + name + ".gif", testpets::animated_gif());
        auto report = manager::import_into_library(shell, *app, {gif}, library::ImportPolicy::KeepBoth);
        EXPECT_EQ(report.imported.size(), 1u);
        return report.imported.empty() ? std::string() : report.imported[0];
    }

    // A pet folder in the outside app's pets folder.
    fs::path write_outside_pet(const std::string& folder, const std::string& id) {
        const fs::path base = dir / "codex-pets" / folder;
        dir.write("codex-pets/" + folder + "/pet.json", testpets::manifest(id, "Outside " + id));
        dir.write("codex-pets/" + folder + "/spritesheet.png", testpets::codex_sheet());
        return base;
    }

    fs::path pet_dir(const std::string& key) {
        auto lib = app->library.lock();
        const library::LibraryPet* pet = library::find_pet(*lib, key);
        return pet ? fs::path(pet->view.dir) : fs::path();
    }

    bool in_library(const std::string& key) { return library::find_pet(*app->library.lock(), key) != nullptr; }

    // A pet window of `key` with instance id `id` and a registered channel.
    std::uint32_t put_out(const std::string& key, const std::string& id, PetOut how = {}) {
        const std::string label = state::pet_window_label(id);
        EXPECT_TRUE(shell.create_window({.label = label}).ok());
        const std::uint32_t channel = shell.open_channel(label);
        state::PetWindow window;
        window.instance.id = id;
        window.instance.pet_key = key;
        window.instance.scale = 0.5;
        window.instance.lane = how.lane;
        window.ready = how.ready;
        window.channel = shell.channel_from_arg(label, shell::MemoryShell::channel_arg(channel));
        app->instances.lock()->emplace(label, std::move(window));
        return channel;
    }

    std::vector<std::string> instance_ids() {
        std::vector<std::string> ids;
        for (const auto& i : state::snapshot_instances(*app)) ids.push_back(i.id);
        return ids;
    }

    // The names of the events sent to the manager, in order.
    std::vector<std::string> manager_event_names() {
        std::vector<std::string> names;
        for (const auto& e : shell.events_for("manager")) names.push_back(e.event);
        return names;
    }

    std::vector<shell::EmittedEvent> manager_events(const std::string& name) {
        std::vector<shell::EmittedEvent> out;
        for (auto& e : shell.events_for("manager"))
            if (e.event == name) out.push_back(e);
        return out;
    }

    std::string file(const fs::path& path) {
        persist::wait_for_saver();
        return testing_support::read_all(path);
    }
};

}  // namespace commands::testing
