/*
 * Brings pets in from given paths, a native dialog or a launch's arguments, all through
 * import_into_library, which ties the library's importer to open pet windows and the manager. The
 * two commands answer with the report directly. A launch import runs on its own thread, so its
 * report is queued in the application state before the manager is told to fetch it.
 */
#include "commands/manager/import_flows.h"

#include <sys/stat.h>

#include <thread>

#include "base/log.h"
#include "events/manager_events.h"
#include "game/save.h"
#include "library/pet_library.h"

namespace commands::manager {

namespace fs = std::filesystem;

base::Result<std::any> decode_import_policy(const json::Value& value) {
    auto policy = library::read_import_policy(value);
    if (!policy) return base::unexpected(std::move(policy).error());
    return std::any(*policy);
}

library::ImportReport import_into_library(shell::Shell& shell, state::AppState& state, std::vector<fs::path> paths,
                                          library::ImportPolicy policy) {
    // The sink carries the mutex beside the unguarded library because import_pets does the locking
    // itself; this function takes no library lock.
    library::ImportSink sink{state.library.mutex(), state.library.unguarded(), {}, {}, {}};
    // Runs under the library lock; the instances lock comes second.
    sink.on_placed = [&state](const library::PetView& view) {
        // The message is built once, before the instances are locked, and the same text goes to
        // every window of the pet that has a channel.
        std::string message = "{\"type\":\"reload\",\"pet\":";
        library::write_pet_view(message, view);
        message += '}';
        auto instances = state.instances.lock();
        for (auto& [label, window] : *instances)
            if (window.instance.pet_key == view.key && window.channel) window.channel->send(message);
    };
    sink.on_library_changed = [&shell, &state] {
        // The game view goes out first, so the heroes of new pets are known before the list that
        // names them.
        game::publish_game_view(shell, state);
        events::emit_library_changed(shell, state);
    };
    return library::import_pets(sink, std::move(paths), policy);
}

Answer import_paths(CommandContext& context) {
    std::vector<fs::path> paths;
    for (const std::string& p : context.args.strings("paths")) paths.emplace_back(p);
    const auto policy = context.args.record<library::ImportPolicy>("policy");
    state::AppState& state = state::get_app_state(context.shell);
    return state::import_report_to_value(import_into_library(context.shell, state, std::move(paths), policy));
}

shell::OpenDialog import_dialog_options(bool folder) {
    shell::OpenDialog dialog;
    dialog.title = "Import pets";
    dialog.folder = folder;
    dialog.multiple = !folder;
    if (!folder) dialog.filters.push_back({"Pets (zip, pet.json, spritesheet, GIF)", {"zip", "json", "webp", "png", "gif"}});
    return dialog;
}

Answer import_dialog(CommandContext& context) {
    const bool folder = context.args.boolean("folder");
    std::vector<fs::path> picked = context.shell.open_dialog_sync(import_dialog_options(folder));
    // A folder import takes one folder, so any further picks are dropped. A cancelled dialog
    // leaves the list empty and still yields a report.
    if (folder && picked.size() > 1) picked.resize(1);
    state::AppState& state = state::get_app_state(context.shell);
    return state::import_report_to_value(
        import_into_library(context.shell, state, std::move(picked), library::ImportPolicy::Ask));
}

std::vector<fs::path> launch_paths_from_args(std::span<const std::string> args, const fs::path& cwd) {
    std::vector<fs::path> paths;
    for (const std::string& arg : args) {
        if (arg.starts_with("--")) continue;
        fs::path path = cwd / arg;  // an absolute argument stays as it is
        struct stat st {};
        // lstat looks at the link itself, so a link whose target is gone still counts as existing.
        // With cwd "/home/a", the argument "cat.zip" is kept as "/home/a/cat.zip" if that entry
        // exists.
        if (::lstat(path.c_str(), &st) == 0) paths.push_back(std::move(path));
    }
    return paths;
}

void import_launch_paths(shell::Shell& shell, state::AppState& state, std::vector<fs::path> paths,
                         const std::function<void()>& open_manager) {
    // Checked again here because the caller's paths may not come from launch_paths_from_args, or
    // may have vanished since.
    std::erase_if(paths, [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) != 0;
    });
    // With nothing to import, the manager is neither opened nor switched to another tab.
    if (paths.empty()) return;
    if (open_manager) open_manager();
    events::emit_open_tab(shell, state, "pets");
    try {
        // The detached thread keeps references to the shell and the state, so both must outlive
        // it. The paths are moved in, and mutable lets the body move them on.
        std::thread([&shell, &state, paths = std::move(paths)]() mutable {
            run_import_thread(shell, state, std::move(paths));
        }).detach();
    } catch (const std::system_error& e) {
        LOG_ERROR("purrlocke_lib", "couldn't start the import thread: {}", e.what());
    }
}

void run_import_thread(shell::Shell& shell, state::AppState& state, std::vector<fs::path> paths) {
    library::ImportReport report = import_into_library(shell, state, std::move(paths), library::ImportPolicy::Ask);
    // The report must be in the queue before the event goes out, or a page that answers at once
    // with take_imports would find nothing.
    state.pending_imports.lock()->push_back(std::move(report));
    events::emit_to_manager(shell, "import-pending", json::Value());
}

}  // namespace commands::manager
