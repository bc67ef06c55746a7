// The set-up hook: runs once on the main thread while the shell is built,
// before the event loop and before any command. It carries the former data
// folder over, loads every data file (with recovery and notices), scans the
// pet library, builds and registers the application state, applies the
// settings, hands launch paths to the import, sets the start flags and
// calls the one-time start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/single_instance.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace app {

class Lifecycle;

// What set-up calls besides the data files. `desktop_setup_services` wires
// the real ones; tests replace any of them.
struct SetupServices {
    bool metric = true;  // the system locale measures in metric units
    std::optional<std::filesystem::path> codex_dir;  // the outside app's pets folder
    std::function<std::uint64_t()> now_secs;
    std::function<std::uint64_t()> random_u64;
    // Registers start at login again (after a former data folder came over).
    std::function<base::Status()> enable_launch_at_login;
    // Starts the periodic update checker on a thread of its own.
    std::function<void()> start_update_checker;
    std::function<void(const settings::Settings& settings)> apply_settings;
    std::function<void(std::vector<std::filesystem::path> paths)> import_launch_paths;
    // The one-time start; called last, once the flags are set.
    std::function<void()> start;
    Lifecycle* life = nullptr;
};

SetupServices desktop_setup_services(shell::Shell& shell);

// Fails only when a data folder is unknown (nothing is written then).
base::Status setup_app_with(shell::Shell& shell, std::string_view identifier, const platform::Launch& launch,
                            const SetupServices& services);

// Hours by which the needs in care.json age at start: the time since
// `saved_at`, at most 48; none when it was never saved or the clock went back.
std::optional<double> care_hours_to_age(std::uint64_t saved_at, std::uint64_t now);

}  // namespace app
