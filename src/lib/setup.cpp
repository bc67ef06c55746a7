#include "lib/setup.h"

#include <chrono>
#include <thread>

#include "lib/log_target.h"
#include "base/log.h"
#include "base/time.h"
#include "care/care.h"
#include "commands/manager/settings_commands.h"
#include "displays/displays.h"
#include "game/random.h"
#include "legacy/former_folder.h"
#include "lib/game_save.h"
#include "lib/launch.h"
#include "lib/services.h"
#include "lib/start.h"
#include "library/pet_library.h"
#include "library/problem_words.h"
#include "locale/locale.h"
#include "persist/files.h"
#include "persist/run_book.h"
#include "persist/settings_file.h"
#include "persist/store.h"
#include "state/notices.h"
#include "config/app_config.h"
#include "events/services.h"
#include "update/update.h"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr double kMaxCareHours = 48.0;

}  // namespace

std::optional<double> care_hours_to_age(std::uint64_t saved_at, std::uint64_t now) {
    if (saved_at == 0 || now <= saved_at) return std::nullopt;
    return std::min(double(now - saved_at) / 3600.0, kMaxCareHours);
}

SetupServices desktop_setup_services(shell::Shell& shell) {
    SetupServices s;
    s.metric = locale::system_locale().metric;
    s.codex_dir = library::default_codex_dir();
    s.now_secs = base::unix_time_now_secs;
    s.random_u64 = game::random_u64;
    s.enable_launch_at_login = [&shell] { return events::set_launch_at_login(shell, true); };
    // The updater's environment is installed with the shell's services.
    s.start_update_checker = [&shell] {
        if (!shell.try_state<update::UpdateEnvironment>()) {
            LOG_WARN(kLog, "the updater is not installed; no update checks");
            return;
        }
        update::start_updates(shell);
    };
    s.apply_settings = [&shell](const settings::Settings& settings) {
        commands::manager::apply_settings(shell, state::get_app_state(shell), nullptr, settings);
    };
    s.import_launch_paths = [&shell](std::vector<fs::path> paths) { import_launch_paths(shell, std::move(paths)); };
    s.start = [&shell] { start_app(shell, desktop_start_services(shell)); };
    s.life = &process_lifecycle();
    return s;
}

base::Status setup_app_with(shell::Shell& shell, std::string_view identifier, const platform::Launch& launch,
                            const SetupServices& services) {
    // 1. Folders. Settings and data share the one data folder here.
    const shell::Folders& folders = shell.folders();
    if (folders.data.empty()) return base::fail("Purrlocke could not find its data folder.");
    if (folders.local_data.empty()) return base::fail("Purrlocke could not find its local data folder.");
    const fs::path& settings_folder = folders.data;
    const fs::path& data_folder = folders.data;

    // 2. The former identifier's folder, once.
    const bool carried = legacy::carry_former_folder(identifier, {settings_folder, data_folder});

    // 3. and 4. Paths; a first launch is one without settings.json.
    state::DataPaths paths = state::DataPaths::in(data_folder);
    paths.settings = settings_folder / "settings.json";
    const bool first_launch = persist::file_is_missing(paths.settings);

    // 5. to 7. The run book, the buddy's book and the notes, blank notes
    // dropped.
    const persist::RunBook run =
        persist::load_data_file(paths.run, persist::read_run_book, [] { return persist::RunBook{}; });
    state::BuddyBook buddy =
        persist::load_data_file(paths.buddy, state::read_buddy_book, [] { return state::BuddyBook{}; });
    state::NoteBook notes = persist::load_data_file(paths.notes, state::read_note_book, [] { return state::NoteBook{}; });
    state::drop_blank_notes(notes);

    // 8. to 10. Settings, with the ounce water amounts for a non-metric locale
    // whose file does not mention water.
    settings::Settings settings = persist::load_settings(paths.settings, services.metric);

    // 11. A program carried over from its former name that launched at
    // login goes on doing so under this one.
    if (carried && settings.launch_at_login) {
        if (auto on = services.enable_launch_at_login(); !on.ok())
            LOG_WARN(kLog, "couldn't turn launch at login on for the renamed app: {}", on.error().message);
    }

    // 12. Care, aged by the time the program was away.
    state::CareBook care = persist::load_data_file(paths.care, state::read_care_book, [] { return state::CareBook{}; });
    if (!care.pets.empty()) {
        if (auto hours = care_hours_to_age(care.saved_at, services.now_secs())) {
            for (auto& [key, needs] : care.pets) care::step_needs(needs, *hours, care::NeedsDecayMode::Home, settings.care_pace);
        }
    }

    // 13. The pet library.
    library::PetLibrary pets;
    pets.folders = {data_folder / "pets", folders.local_data / "codex", services.codex_dir};
    const auto scan_began = std::chrono::steady_clock::now();
    library::scan_library(pets, settings.hidden_codex);
    const auto scan_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - scan_began).count();
    LOG_INFO(kLog, "scanned the library: {} pets in {} ms", pets.pets.size(), scan_ms);
    // Each folder that did not load is said in the manager; a pet of it that
    // was out keeps its place meanwhile (the one-time start holds it back).
    const std::vector<library::LibraryProblem> problems = library::problems_to_log(pets);
    library::log_problems(problems, kLog);
    for (const library::LibraryProblem& problem : problems) {
        state::push_pet_notice({problem.key, library::problem_folder_name(problem),
                                problem.source == library::PetSource::Codex, library::problem_notice(problem)});
    }

    // 14. The displays as they are now.
    state::DisplayLayout layout = displays::list_monitors(shell);

    // 15. and 16. The Quest save, migrated and saved back when it changed.
    state::GameState game =
        persist::load_data_file(paths.game, state::read_game_state, [] { return state::GameState{}; });
    if (migrate_game_save(game, paths.game, services.random_u64)) persist::save_game_state(paths.game, game);

    // 17. The application state.
    auto app = std::make_shared<state::AppState>(paths);
    app->library.set(std::move(pets));
    app->settings.set(settings);
    app->displays.set(std::move(layout));
    app->care.set(std::move(care));
    app->game.set(state::Game{std::move(game), 0});
    app->buddy.set(std::move(buddy));
    app->notes.set(std::move(notes));
    persist::apply_run_book(*app, run);
    shell.manage<state::AppState>(app);

    // 18. to 20. Updates: the state, no stale download, the checker.
    shell.manage<update::Updates>(std::make_shared<update::Updates>());
    if (auto removed = update::remove_update_dir(folders.local_data, update::update_dir(folders)); !removed.ok())
        LOG_WARN(kLog, "left the update folder alone: {}", removed.error().message);
    services.start_update_checker();

    // 21. The settings take effect, each of them once.
    services.apply_settings(settings);

    // 22. Paths given on the command line.
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (auto given = launch_paths(launch.args, launch.cwd.empty() ? cwd : fs::path(launch.cwd)); !given.empty())
        services.import_launch_paths(std::move(given));

    // 23. and 24. What kind of start this is (a first launch, one at login,
    // one with notices to show), then the start itself (start_app).
    StartFlags flags;
    flags.first_launch = first_launch;
    flags.autostart = std::find(launch.args.begin(), launch.args.end(), "--autostart") != launch.args.end();
    flags.has_notices = !state::copy_notices().empty() || state::copy_crash_notice().has_value() ||
                        !state::copy_pet_notices().empty();
    if (services.life) services.life->set_flags(flags);
    services.start();
    return {};
}

base::Status setup_app(shell::Shell& shell, const AppContext& context, const platform::Launch& launch) {
    return setup_app_with(shell, context.config->identifier, launch, desktop_setup_services(shell));
}

}  // namespace app
