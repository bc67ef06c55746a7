// What a launch's arguments ask for: tabs of the manager ("--settings") and
// paths to import; and the handler of a second launch, which brings the
// manager up, opens the asked tabs and imports the paths.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/single_instance.h"
#include "shell/shell.h"

namespace app {

// The tabs a launch can open, in the order they are looked for.
inline constexpr std::array<std::string_view, 8> kLaunchTabs = {"settings", "about", "pets",  "quest",
                                                                "today",    "notes", "stats", "system"};

// Each tab in kLaunchTabs order whose "--<id>" is among the arguments (exact
// and case-sensitive), once.
std::vector<std::string> requested_tabs(const std::vector<std::string>& args);

// The arguments (after the program path) that do not begin with "--",
// joined to `cwd` (an absolute path stays as it is; an empty `cwd` leaves
// them as given), kept when something exists there.
std::vector<std::filesystem::path> launch_paths(const std::vector<std::string>& args, const std::filesystem::path& cwd);

// Opens the manager at its Pets tab and imports the paths that exist on a
// thread of its own (with the "ask" policy; the report waits for the
// manager); nothing when none exists.
void import_launch_paths(shell::Shell& shell, std::vector<std::filesystem::path> paths);

// A later launch handed over by the single-instance service (main thread).
void on_second_instance(shell::Shell& shell, const platform::Launch& launch);

}  // namespace app
