// A memory shell with the application state registered, one 1920 × 1080
// display (work area 1920 × 1040) and two library pets, for the pet window
// and pet command tests; PetCommandFixture adds the dispatcher over the real
// command table and pets out on the desktop with their pages loaded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "json/json.h"
#include "library/pet_library.h"
#include "persist/store.h"
#include "shell/memory_shell.h"
#include "state/app_state.h"
#include "windows/pet.h"

namespace windows::testing {

inline shell::Monitor monitor(shell::Rect bounds, shell::Rect work, double scale = 1, bool primary = false) {
    shell::Monitor m;
    m.name = "test";
    m.bounds = bounds;
    m.work_area = work;
    m.scale = scale;
    m.primary = primary;
    return m;
}

inline void add_library_pet(state::AppState& app, const std::string& key, const std::string& name = "Cat",
                            std::optional<std::string> kind = std::nullopt) {
    library::LibraryPet pet;
    pet.view.key = key;
    pet.view.id = key.substr(2);
    pet.view.display_name = name;
    pet.view.kind = std::move(kind);
    pet.view.rows.resize(9);
    library::insert_pet(*app.library.lock(), std::move(pet));
}

struct PetFixture : ::testing::Test {
    std::unique_ptr<shell::MemoryShell> owned = shell::MemoryShell::with_temp_folders();
    shell::MemoryShell& shell = *owned;
    std::shared_ptr<state::AppState> app;

    void SetUp() override {
        app = std::make_shared<state::AppState>(state::DataPaths::in(shell.folders().data));
        shell.manage(app);
        shell.set_monitors({monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true)});
        add_library_pet(*app, "l_cat", "Cat");
        add_library_pet(*app, "l_dog", "Dog");
    }

    // Saves queued by the test land before its temporary folders go.
    void TearDown() override { persist::wait_for_saver(); }

    // The manager window, so that events to it are recorded.
    void open_manager() {
        shell::WindowOptions o;
        o.label = "manager";
        ASSERT_TRUE(shell.create_window(o).ok());
    }

    std::size_t table_size() { return app->instances.lock()->size(); }

    std::optional<state::PetWindow> entry(const std::string& label) {
        auto table = app->instances.lock();
        auto it = table->find(label);
        if (it == table->end()) return std::nullopt;
        return it->second;
    }

    // Events of one name sent to the manager.
    std::vector<shell::EmittedEvent> manager_events(const std::string& name) {
        std::vector<shell::EmittedEvent> out;
        for (auto& e : shell.events_for("manager"))
            if (e.event == name) out.push_back(e);
        return out;
    }
};

struct PetCommandFixture : PetFixture {
    std::unique_ptr<commands::Dispatcher> dispatcher;

    // The dispatcher installed and the manager open.
    void SetUp() override {
        PetFixture::SetUp();
        dispatcher = std::make_unique<commands::Dispatcher>(shell, commands::command_table(),
                                                            std::make_shared<commands::Runtime>());
        dispatcher->install();
        open_manager();
    }

    shell::Reply call(const std::string& window, const std::string& command, json::Value args = json::Value::object()) {
        return shell.call_and_wait(window, command, std::move(args));
    }

    // A pet of `key` out as instance `id` at (x, 900) with its page loaded:
    // the real pet window, a channel and the page's pet_init. Answers the
    // channel, which receives what is sent to that pet.
    std::uint32_t put_out(const std::string& key, const std::string& id, double x) {
        state::Instance i;
        i.id = id;
        i.pet_key = key;
        i.x = x;
        i.y = 900;
        EXPECT_TRUE(windows::create_pet_window(shell, i).ok());
        const std::string label = state::pet_window_label(id);
        const std::uint32_t channel = shell.open_channel(label);
        EXPECT_TRUE(call(label, "pet_init", {{"channel", shell::MemoryShell::channel_arg(channel)}}).ok);
        return channel;
    }

    // The messages of one type sent on a channel, parsed.
    std::vector<json::Value> messages(std::uint32_t channel, const std::string& type) {
        std::vector<json::Value> out;
        for (const auto& text : shell.channel_texts(channel)) {
            auto v = json::read(text);
            if (v.ok() && (*v)["type"] == type) out.push_back(*v);
        }
        return out;
    }
};

}  // namespace windows::testing
