// A memory shell with the application state registered, one 1920 × 1080
// display (work area 1920 × 1040) and two library pets, for the pet window
// and pet command tests.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "library/pet_library.h"
#include "persist/store.h"
#include "shell/memory_shell.h"
#include "state/app_state.h"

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

inline void add_library_pet(state::AppState& app, const std::string& key, const std::string& name = "Cat") {
    library::LibraryPet pet;
    pet.view.key = key;
    pet.view.id = key.substr(2);
    pet.view.display_name = name;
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

}  // namespace windows::testing
