// Checking for updates, downloading them into the update folder and the
// periodic checker. The state lives in `Updates` (status.h); what the
// updater needs of the rest of the program lives in `UpdateEnvironment`,
// both registered with the shell at set-up.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "shell/shell.h"
#include "update/bundle.h"
#include "update/status.h"
#include "update/updater.h"

namespace update {

struct UpdateEnvironment {
    UpdaterConfig config;                 // targets are filled from `bundle`
    std::shared_ptr<Transport> transport;
    Bundle bundle;
    // Writes the pets that are out and waits for the saver.
    std::function<void()> save_instances;
    // The setting "autoUpdate", read under the settings lock.
    std::function<bool()> auto_update;
    // Rebuilds the tray menu.
    std::function<void()> refresh_tray;
    // Starts the check on a thread of its own (tests may run it inline).
    std::function<void(std::function<void()>)> spawn;
    // Ends the program and starts it again.
    std::function<void()> restart;
    // Puts the verified package bytes in place of this copy (install_into_bundle).
    std::function<UpdaterResult<std::monostate>(const Bundle&, std::string_view package)> put_in_place;
};

// What this copy does about updates.
enum class UpdateRoad {
    SelfUpdate,      // checks, downloads and installs (AppImage, plain executable)
    PackageManager,  // checks and says what is available; deb and rpm copies get it from their package manager
    Elsewhere,       // Flatpak and Snap copies: updated by where they came from; no checks
    NoKey,           // a build without a usable update key: no checks
};
UpdateRoad update_road(const UpdateEnvironment& env);

// The road as the manager page reads it: "self", "package", "elsewhere" or
// "none"; "none" too before set-up registers the environment.
std::string_view update_road_name(UpdateRoad road);
std::string_view update_road_name(shell::Shell& shell);

// The status a copy starts with: idle where it checks, otherwise the one
// that says why it doesn't.
UpdateStatus starting_update_status(const UpdateEnvironment& env);

// Set-up, once the environment is registered: the starting status and,
// where checks run, the periodic checker on a thread of its own.
void start_updates(shell::Shell& shell);

// "update" in the local data folder.
std::filesystem::path update_dir(const shell::Folders& folders);

// Deletes the downloaded-update folder with everything in it. Refused unless
// the folder, with its links resolved, is an absolute path strictly inside
// the program's own local data folder; other errors are reported too.
base::Status remove_update_dir(const std::filesystem::path& local_data, const std::filesystem::path& dir);

// "Purrlocke-{version}.update"; a version that would leave the folder or
// hide the file is refused.
base::Result<std::filesystem::path> package_file(const std::filesystem::path& dir, const std::string& version);

// Starts a check unless one runs, an update waits or this copy does not
// check (update_road); returns at once.
void start_update_check(shell::Shell& shell);

// One check: status "checking", the feed, the download with its progress,
// the package saved; ends with "upToDate", "ready", "available" (a package
// manager's copy, nothing downloaded) or "failed" and a rebuilt tray menu.
// A copy that does not check (update_road) leaves its status as it is.
void check_and_download_update(shell::Shell& shell);

// One tick of the periodic checker: checks when "autoUpdate" is on and the
// last check without a failure lies at least six hours back.
inline constexpr std::uint64_t kCheckEverySecs = 21600;
bool periodic_check_due(std::uint64_t now, std::uint64_t last_check, bool auto_update);

// The periodic update checker; runs on its own thread and never returns.
void run_update_checker(shell::Shell& shell);

}  // namespace update
