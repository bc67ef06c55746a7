// A registered application state on an in-memory shell, with pets in its
// library, for the start-up tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library/pet_library.h"
#include "persist/store.h"
#include "persist/test_support.h"
#include "shell/memory_shell.h"
#include "state/app_state.h"
#include "state/notices.h"

namespace startup_testing {

namespace fs = std::filesystem;

struct AppFixture {
    std::unique_ptr<shell::MemoryShell> shell = shell::MemoryShell::with_temp_folders();
    std::shared_ptr<state::AppState> app;

    AppFixture() {
        state::clear_notices();
        app = std::make_shared<state::AppState>(state::DataPaths::in(shell->folders().data));
        shell->manage<state::AppState>(app);
    }
    ~AppFixture() {
        persist::wait_for_saver();
        state::clear_notices();
    }

    void add_pet(const std::string& key) {
        library::LibraryPet pet;
        pet.view.key = key;
        pet.view.display_name = key;
        library::insert_pet(*app->library.lock(), std::move(pet));
    }

    // Puts a pet window in the table as the pet windows do.
    void put_out(const state::Instance& instance) {
        (*app->instances.lock())[state::pet_window_label(instance.id)] = state::PetWindow{instance};
    }

    // The ids in instances.json, once the saver has written it.
    std::vector<std::string> saved_ids() {
        persist::wait_for_saver();
        std::vector<std::string> ids;
        auto text = persist::read_regular_file(app->paths.instances);
        if (!text.ok()) return ids;
        auto list = json::read(*text);
        if (!list.ok()) return ids;
        for (const auto& i : *list) ids.push_back(i["id"].get<std::string>());
        return ids;
    }
};

inline state::Instance instance(const std::string& id, const std::string& key) {
    state::Instance i;
    i.id = id;
    i.pet_key = key;
    return i;
}

}  // namespace startup_testing
