#include "commands/manager/library_commands.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/log.h"
#include "commands/manager/roster.h"
#include "events/manager_events.h"
#include "game/save.h"
#include "library/errors.h"
#include "library/pet_library.h"
#include "library/problem_words.h"
#include "persist/instances_file.h"
#include "persist/store.h"
#include "state/game.h"
#include "state/notices.h"
#include "windows/pet.h"

namespace commands::manager {

namespace fs = std::filesystem;

namespace {

// The path without "." parts and without a trailing separator.
fs::path tidy(const fs::path& p) {
    fs::path out = p.lexically_normal();
    if (!out.has_filename() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
    return out;
}

// Deletes a library pet's folder when it sits directly inside the library
// folder; anything elsewhere is left alone. A link is removed as a link and
// never followed.
base::Status delete_pet_folder(const fs::path& library_dir, const fs::path& dir) {
    const fs::path folder = tidy(dir);
    if (library_dir.empty() || folder.parent_path() != tidy(library_dir)) return {};
    const fs::path name = folder.filename();
    if (name.empty() || name == "." || name == "..") return {};
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (ec) return base::unexpected(library::io_error(ec));
    if (!fs::exists(status)) return base::unexpected(library::io_error(ENOENT));
    if (fs::is_symlink(status)) {
        fs::remove(folder, ec);
    } else {
        fs::remove_all(folder, ec);
    }
    if (ec) return base::unexpected(library::io_error(ec));
    return {};
}

const library::LibraryProblem* find_problem(const library::PetLibrary& lib, const std::string& key) {
    auto it = std::find_if(lib.problems.begin(), lib.problems.end(),
                           [&](const library::LibraryProblem& p) { return p.key == key; });
    return it == lib.problems.end() ? nullptr : &*it;
}

// A pet whose folder did not load is removed as one that did: a library
// folder is deleted, an outside one only hidden (by the caller). The scan's
// record of it goes too, so the next look at the library neither names it
// again nor logs the folders that are still unread anew.
base::Status forget_unread_folder(library::PetLibrary& lib, const std::string& key) {
    const library::LibraryProblem* unread = find_problem(lib, key);
    if (!unread) return base::unexpected(library::not_found(key));
    if (unread->source == library::PetSource::Library) {
        if (auto deleted = delete_pet_folder(lib.folders.library_dir, unread->folder); !deleted.ok()) {
            return base::fail("Purrlocke couldn't remove the folder \u201C" + library::problem_folder_name(*unread) +
                              "\u201D: " + library::plain_system_text(deleted.error().message) + ".");
        }
    }
    auto same = [&](const library::LibraryProblem& p) { return p.key == key; };
    std::erase_if(lib.problems, same);
    std::erase_if(lib.logged.problems, same);
    ++lib.revision;  // a scan that listed the folder before it went lists again
    return {};
}

// Empties the gear of the pet's hero into the bag, weapon to ring, and
// clears the reserve when it is this pet. True when anything changed.
bool release_hero(state::GameState& game, const std::string& key) {
    bool changed = false;
    if (auto hero = game.heroes.find(key); hero != game.heroes.end()) {
        for (auto& slot : hero->second.gear.slots) {
            if (!slot) continue;
            game.bag.push_back(*slot);
            slot.reset();
            changed = true;
        }
    }
    if (game.reserve && *game.reserve == key) {
        game.reserve.reset();
        changed = true;
    }
    return changed;
}

std::vector<std::string> hidden_codex(state::AppState& app) {
    return app.settings.with([](const settings::Settings& s) { return s.hidden_codex; });
}

}  // namespace

bool rescan_library(shell::Shell& shell, state::AppState& app) {
    const std::vector<std::string> hidden = hidden_codex(app);
    const std::vector<library::PetView> before = library::library_snapshot(*app.library.lock());
    library::scan_library(app.library.mutex(), app.library.unguarded(), hidden);
    std::vector<library::PetView> after;
    std::vector<library::LibraryProblem> problems;
    {
        auto lib = app.library.lock();
        after = library::library_snapshot(*lib);
        problems = library::problems_to_log(*lib);
    }
    library::log_problems(problems, kManagerLog);
    const bool changed = before != after;
    if (changed) {
        // The heroes of new pets reach the manager before the list that names them.
        game::publish_game_view(shell, app);
        events::emit_library_changed(shell, app);
    }
    // A held-back pet's folder that reads again, or is gone, shows only here.
    windows::settle_held_back_pets(shell);
    return changed;
}

base::Status forget_pet(shell::Shell& shell, state::AppState& app, const std::string& key) {
    // An outside pet is hidden: every later scan passes it over.
    const bool codex = app.library.with([&](const library::PetLibrary& lib) {
        if (const library::LibraryPet* pet = library::find_pet(lib, key)) return pet->view.source == library::PetSource::Codex;
        const library::LibraryProblem* unread = find_problem(lib, key);
        return unread != nullptr && unread->source == library::PetSource::Codex;
    });
    if (codex) app.settings.with([&](settings::Settings& s) { s.hidden_codex.push_back(key); });

    {
        auto lib = app.library.lock();
        if (const library::LibraryPet* pet = library::find_pet(*lib, key)) {
            if (pet->view.source == library::PetSource::Library) {
                TRY_STATUS(delete_pet_folder(lib->folders.library_dir, fs::path(pet->view.dir)));
            }
            library::forget_pet(*lib, key);
        } else {
            TRY_STATUS(forget_unread_folder(*lib, key));
        }
    }
    state::drop_pet_notice(key);
    // A place still kept for the pet from when it could not be read goes with it.
    const bool held = app.held_back.with([&](std::vector<state::Instance>& list) {
        return std::erase_if(list, [&](const state::Instance& i) { return i.pet_key == key; }) > 0;
    });
    if (held) persist::emit_instances_changed(shell, app);

    const bool game_changed = app.game.with([&](state::Game& game) { return release_hero(game.state, key); });
    if (game_changed) game::save_game_and_notify(shell, app);

    app.settings.with([&](settings::Settings& s) {
        s.pet_scales.erase(key);
        s.pet_lanes.erase(key);
        for (settings::Collection& c : s.collections) std::erase(c.pets, key);
    });
    return {};
}

Answer rescan(CommandContext& context) {
    rescan_library(context.shell, state::get_app_state(context.shell));
    return json::Value(nullptr);
}

Answer remove_pet(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    const std::string& key = context.args.string("key");
    dismiss_matching(context.shell, {key}, true);
    TRY_STATUS(forget_pet(context.shell, app, key));
    events::emit_settings_changed(context.shell, app);
    events::emit_library_changed(context.shell, app);
    return json::Value(nullptr);
}

Answer remove_many(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    const std::vector<std::string>& keys = context.args.strings("keys");
    dismiss_matching(context.shell, keys, true);
    std::optional<base::Error> first;
    for (const std::string& key : keys) {
        auto forgotten = forget_pet(context.shell, app, key);
        if (!forgotten.ok() && !first) first = std::move(forgotten).error();
    }
    events::emit_settings_changed(context.shell, app);
    events::emit_library_changed(context.shell, app);
    if (first) return base::unexpected(std::move(*first));
    return json::Value(nullptr);
}

Answer show_hidden_codex(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    app.settings.with([](settings::Settings& s) { s.hidden_codex.clear(); });
    events::emit_settings_changed(context.shell, app);
    rescan_library(context.shell, app);
    return json::Value(nullptr);
}

}  // namespace commands::manager
