/*
 * Installs a downloaded update, either on request with a restart afterwards or silently at exit.
 * Both ways take the pending update out of the shared Updates state under its mutex, then read the
 * package, verify it and put it in place. On request, a failure puts the update back so it can be
 * tried again; at exit it is only logged.
 */
#include "update/install.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "base/errno_text.h"
#include "base/log.h"
#include "events/manager_events.h"
#include "update/update.h"

namespace update {

namespace fs = std::filesystem;

namespace {

base::Result<std::string> read_package(const fs::path& path) {
    // File streams need not set errno, so it is cleared first; a leftover value would otherwise be
    // reported as the cause. Where it is still 0, ENOENT or EIO stands in.
    errno = 0;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return base::fail(base::errno_text(errno ? errno : ENOENT));
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return base::fail(base::errno_text(errno ? errno : EIO));
        return bytes;
    } catch (const std::exception&) {
        return base::fail(base::errno_text(errno ? errno : EIO));
    }
}

}  // namespace

base::Status install_saved_update(shell::Shell& shell, const UpdateDetails& details, const fs::path& package_path) {
    auto bytes = read_package(package_path);
    if (!bytes.ok()) return base::fail(fmt::format("Purrlocke couldn't read the update: {}", bytes.error().message));
    auto* env = shell.try_state<UpdateEnvironment>();
    if (env == nullptr) return base::fail(update_error_message({FailureKind::Shell, "the updater is not set up"}));
    // The file may have changed since the download: it is checked again.
    auto verified = verify_package(env->config.pubkey, details.signature, details.version, *bytes,
                                   env->config.require_signed_version);
    // Nothing has been touched up to here: a package that fails the check leaves the installed
    // program and the saved file as they were.
    if (!verified.ok()) return base::fail(update_error_message(verified.error()));
    // Runs after the check but before the replacement, so it has already run when placing the file
    // fails.
    if (details.before_exit) details.before_exit();
    // The bytes just verified are the ones put in place; the file is not
    // read again.
    auto placed = env->put_in_place ? env->put_in_place(env->bundle, *bytes) : install_into_bundle(env->bundle, *bytes);
    // Gives the package's memory back at once; clear() could keep it allocated.
    std::string().swap(*bytes);
    if (!placed.ok()) return base::fail(update_error_message(placed.error()));
    LOG_INFO(kLog, "installed update {}", details.version);
    std::error_code ignored;
    // The update is already in place, so failing to delete the package is no reason to report a
    // failure.
    fs::remove(package_path, ignored);
    return {};
}

// Needs the Updates state to be registered with the shell, while a missing UpdateEnvironment ends
// as an ordinary failure.
base::Status install_waiting_update(shell::Shell& shell) {
    Updates& updates = shell.state<Updates>();
    std::optional<PendingUpdate> taken;
    {
        std::lock_guard lock(updates.pending_mutex);
        // Taking the update out under the lock means two calls at once cannot both install it; the
        // second finds nothing waiting.
        taken.swap(updates.pending);
    }
    if (!taken) return base::fail("No update is waiting.");
    set_update_status(shell, status::Installing{taken->details.version});
    auto* env = shell.try_state<UpdateEnvironment>();
    // Saved before installing, since a successful installation goes straight on to the restart.
    if (env && env->save_instances) env->save_instances();
    base::Status installed = install_saved_update(shell, taken->details, taken->package_path);
    if (installed.ok()) {
        if (env && env->restart) env->restart();
        return {};
    }
    // Copied now because `taken` is moved away just below.
    status::Ready ready{taken->details.version, taken->details.notes};
    {
        std::lock_guard lock(updates.pending_mutex);
        updates.pending = std::move(taken);
    }
    // Announced only after the update is back in `pending`, so whoever reacts to "ready" finds it
    // there.
    set_update_status(shell, std::move(ready));
    return installed;
}

void install_update_and_report(shell::Shell& shell) {
    base::Status done = install_waiting_update(shell);
    if (!done.ok()) events::emit_warning(shell, done.error().message);
}

void install_at_exit(shell::Shell& shell) {
    auto* env = shell.try_state<UpdateEnvironment>();
    // Returns before anything is taken, and for Flatpak and Snap copies as well as deb and rpm.
    if (env && !replaces_itself(env->bundle.type)) return;
    auto* updates = shell.try_state<Updates>();
    if (updates == nullptr) return;
    std::optional<PendingUpdate> taken;
    {
        std::lock_guard lock(updates->pending_mutex);
        taken.swap(updates->pending);
    }
    if (!taken) return;
    // There is no second try here: on failure the update is not put back into `pending`.
    base::Status installed = install_saved_update(shell, taken->details, taken->package_path);
    if (installed.ok()) {
        LOG_INFO(kLog, "installed update {} on the way out", taken->details.version);
    } else {
        LOG_ERROR(kLog, "could not install update {} on the way out: {}", taken->details.version,
                  installed.error().message);
    }
}

}  // namespace update
