/*
 * Brings the bundled pets into the library, leaving out those already there. install_starters
 * claims a shared flag, lists the pet folders and imports the missing ones one at a time, joining
 * their reports into one. add_starters wraps it and turns an exception into a log line and an
 * empty report.
 */
#include "commands/manager/starters.h"

#include "base/log.h"
#include "commands/manager/import_flows.h"
#include "library/import.h"
#include "library/pet_library.h"
#include "library/text.h"
#include "state/app_state.h"

namespace commands::manager {

namespace fs = std::filesystem;

namespace {

// Clears the starter-import flag however the run ends.
struct StarterRun {
    // Refers to the flag in the application state, so the destructor releases the flag itself and
    // not a copy.
    std::atomic<bool>& running;
    ~StarterRun() { running.store(false); }
};

// Adds to the end of each list, so the results keep the order in which the starters were imported.
void append(state::ImportReport& into, state::ImportReport&& from) {
    for (auto& key : from.imported) into.imported.push_back(std::move(key));
    for (auto& failure : from.errors) into.errors.push_back(std::move(failure));
    for (auto& conflict : from.conflicts) into.conflicts.push_back(std::move(conflict));
}

}  // namespace

base::Result<fs::path> resolve_resource_dir(shell::Shell& shell, const fs::path& relative) {
    const fs::path& resources = shell.folders().resources;
    // A relative path would depend on the current directory, so it is refused like an empty one.
    if (resources.empty() || !resources.is_absolute())
        return base::fail("Purrlocke could not find its resource folder.");
    return resources / relative;
}

std::string starter_key(const fs::path& folder) {
    // A folder starters/mochi gives the key "l_mochi".
    std::string name = folder.filename().string();
    if (!library::is_valid_utf8(name)) name.clear();
    return "l_" + name;
}

state::ImportReport install_starters(shell::Shell& shell) {
    state::AppState& app = state::get_app_state(shell);
    // Tests and sets the flag in one atomic step, so of two calls at the same moment just one goes
    // on.
    if (app.starter_import_running.exchange(true)) return {};  // another run is under way
    // Must come after the test above; built earlier, it would clear the flag of the run that is
    // under way.
    StarterRun run{app.starter_import_running};

    state::ImportReport report;
    auto folder = resolve_resource_dir(shell, "starters");
    // A resource folder that cannot be found gives an empty report, not an error.
    if (!folder) return report;

    // The starters folder holds no pet.json itself, so this lists its pet
    // folders; a folder that is missing stands for itself and fails below.
    for (const fs::path& starter : library::collect_import_sources(*folder)) {
        const std::string key = starter_key(starter);
        // The lock ends with this statement, so the import below runs without it. Just the yes or
        // no is kept, as the pointer would not be protected afterwards.
        const bool present = library::find_pet(*app.library.lock(), key) != nullptr;
        if (present) continue;
        append(report, import_into_library(shell, app, {starter}, library::ImportPolicy::KeepBoth));
    }
    return report;
}

Answer add_starters(CommandContext& context) {
    state::ImportReport report;
    try {
        report = install_starters(context.shell);
    } catch (const std::exception& e) {
        LOG_ERROR("purrlocke_lib::commands::manager", "add_starters: {}", e.what());
        report = {};
    }
    return state::import_report_to_value(report);
}

}  // namespace commands::manager
