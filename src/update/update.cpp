/*
 * Decides how this copy gets updates, checks the feed in the background and keeps a verified
 * package in the update folder. start_updates shows the starting status and launches the periodic
 * loop, which goes through start_update_check to check_and_download_update; that one turns
 * run_check's outcome into the pending update and the final status. The checking flag is taken in
 * start_update_check and given back in check_and_download_update, so one check runs at a time. The
 * threads are detached and hold the shell by reference, so the shell must outlive them.
 */
#include "update/update.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/errno_text.h"
#include "base/log.h"
#include "base/time.h"

namespace update {

namespace fs = std::filesystem;

fs::path update_dir(const shell::Folders& folders) { return folders.local_data / "update"; }

namespace {

// True when `inner` lies strictly below `outer` (both normalised).
bool strictly_inside(const fs::path& inner, const fs::path& outer) {
    // Compares whole path components, not characters: for outer /a/b, the inner /a/bc differs at
    // the last name and is refused, where a text prefix test would accept it.
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    if (o != outer.end()) return false;
    // A trailing empty component of `outer` ("/a/b/") matches nothing.
    return std::any_of(i, inner.end(), [](const fs::path& part) { return !part.empty(); });
}

// The kind tells which field is filled: error for Failed, pending for Downloaded, available for
// Available, none for UpToDate. check_and_download_update dereferences the optionals by kind
// alone, so each return must keep this pairing.
struct CheckOutcome {
    enum class Kind { UpToDate, Downloaded, Available, Failed } kind = Kind::Failed;
    std::string error;
    std::optional<PendingUpdate> pending;
    std::optional<status::Available> available;
};

CheckOutcome failed(std::string sentence) { return {CheckOutcome::Kind::Failed, std::move(sentence), std::nullopt, std::nullopt}; }

// Writes the whole package; the error is the system's message.
base::Status keep_package(const fs::path& file, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return base::fail(ec.message());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return base::fail(base::errno_text(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Pushes buffered bytes out now, so a full disk shows in the stream's state; the destructor
    // would swallow the error.
    out.flush();
    if (!out) return base::fail(base::errno_text(errno ? errno : EIO));
    return {};
}

CheckOutcome run_check(shell::Shell& shell, UpdateEnvironment* env) {
    if (env == nullptr || !env->transport)
        return failed(update_error_message({FailureKind::Shell, "the updater is not set up"}));
    // A copy, because build() consumes its config; the registered one stays whole for the next
    // check.
    UpdaterConfig config = env->config;
    if (config.targets.empty()) config.targets = bundle_targets(env->bundle.type, machine_arch());
    auto save = env->save_instances;
    auto updater = Updater::build(std::move(config), *env->transport, [save] {
        if (save) save();
    });
    if (!updater.ok()) return failed(update_error_message(updater.error()));

    auto found = updater->check();
    if (!found.ok()) return failed(update_error_message(found.error()));
    if (!*found) return {CheckOutcome::Kind::UpToDate, {}, std::nullopt, std::nullopt};
    UpdateDetails details = std::move(**found);
    // A package manager's copy is only told what is out; it brings the
    // package itself, checked by its own keys.
    if (update_road(*env) == UpdateRoad::PackageManager)
        return {CheckOutcome::Kind::Available, {}, std::nullopt, status::Available{details.version, details.notes}};

    const std::string version = details.version;
    set_update_status(shell, status::Downloading{version, std::nullopt});
    std::uint64_t received = 0;
    std::optional<std::uint8_t> last_percent;
    auto bytes = updater->download(details, [&](std::size_t chunk, std::optional<std::uint64_t> total) {
        received += chunk;
        std::optional<std::uint8_t> percent;
        // With 1,500,000 of 4,000,000 bytes this gives 37. The cap at 100 comes before the cast
        // and covers a body longer than announced; an unknown or zero total leaves percent empty.
        if (total && *total != 0)
            percent = static_cast<std::uint8_t>(std::min<std::uint64_t>(100, received * 100 / *total));
        // Each set_update_status call sends an event, so only a changed percent goes out, not
        // every chunk.
        if (percent != last_percent) {
            last_percent = percent;
            set_update_status(shell, status::Downloading{version, percent});
        }
    });
    if (!bytes.ok()) return failed(update_error_message(bytes.error()));

    // download() has checked the signature before it returns bytes, so only a package that passed
    // reaches the disk.
    auto file = package_file(update_dir(shell.folders()), version);
    if (!file.ok()) return failed(update_error_message({FailureKind::Version, file.error().message}));
    base::Status kept = keep_package(*file, *bytes);
    std::string().swap(*bytes);
    if (!kept.ok()) {
        LOG_ERROR(kLog, "could not keep the update: {}", kept.error().message);
        return failed(fmt::format("Purrlocke couldn't save the update: {}", kept.error().message));
    }
    return {CheckOutcome::Kind::Downloaded, {}, PendingUpdate{std::move(details), *file}, std::nullopt};
}

// Flatpak and Snap copies and builds without a key never ask the server.
bool checks_for_updates(shell::Shell& shell) {
    auto* env = shell.try_state<UpdateEnvironment>();
    // Without an environment the check goes ahead, and run_check then reports that the updater is
    // not set up.
    if (env == nullptr) return true;
    const UpdateRoad road = update_road(*env);
    return road != UpdateRoad::Elsewhere && road != UpdateRoad::NoKey;
}

}  // namespace

base::Status remove_update_dir(const fs::path& local_data, const fs::path& dir) {
    if (local_data.empty() || !local_data.is_absolute() || !dir.is_absolute())
        return base::fail("The update folder is not an absolute path.");
    std::error_code ec;
    // Resolves links in the part that exists and accepts a missing tail, so a folder never created
    // is no error, while one that links out of the data folder shows its real place.
    const fs::path home = fs::weakly_canonical(local_data, ec);
    if (ec) return base::fail(ec.message());
    const fs::path resolved = fs::weakly_canonical(dir, ec);
    if (ec) return base::fail(ec.message());
    // Strictly inside: the data folder itself is refused too, or remove_all would take everything
    // in it.
    if (!resolved.is_absolute() || !strictly_inside(resolved.lexically_normal(), home.lexically_normal()))
        return base::fail("The update folder " + resolved.string() + " is outside " + home.string() + ".");
    fs::remove_all(dir, ec);
    if (ec) return base::fail(ec.message());
    return {};
}

base::Result<fs::path> package_file(const fs::path& dir, const std::string& version) {
    const bool safe = !version.empty() && version.front() != '.' &&
                      std::all_of(version.begin(), version.end(), [](char c) {
                          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                 c == '.' || c == '-' || c == '+' || c == '_';
                      });
    if (!safe) return base::fail(fmt::format("the version {} cannot name a file", version));
    return dir / fmt::format("Purrlocke-{}.update", version);
}

UpdateRoad update_road(const UpdateEnvironment& env) {
    // Comes before the key test, so a Flatpak or Snap build without a key still says where its
    // updates come from. The key comes before the bundle kind, so a deb copy without one is NoKey.
    if (env.bundle.type == BundleType::Flatpak || env.bundle.type == BundleType::Snap) return UpdateRoad::Elsewhere;
    if (!usable_update_key(env.config.pubkey)) return UpdateRoad::NoKey;
    if (!replaces_itself(env.bundle.type)) return UpdateRoad::PackageManager;
    return UpdateRoad::SelfUpdate;
}

std::string_view update_road_name(UpdateRoad road) {
    switch (road) {
    case UpdateRoad::SelfUpdate: return "self";
    case UpdateRoad::PackageManager: return "package";
    case UpdateRoad::Elsewhere: return "elsewhere";
    case UpdateRoad::NoKey: break;
    }
    return "none";
}

std::string_view update_road_name(shell::Shell& shell) {
    auto* env = shell.try_state<UpdateEnvironment>();
    return env ? update_road_name(update_road(*env)) : "none";
}

UpdateStatus starting_update_status(const UpdateEnvironment& env) {
    switch (update_road(env)) {
    case UpdateRoad::Elsewhere: return status::External{std::string(bundle_name(env.bundle.type))};
    case UpdateRoad::NoKey: return status::Disabled{};
    case UpdateRoad::SelfUpdate:
    case UpdateRoad::PackageManager: break;
    }
    return status::Idle{};
}

void start_updates(shell::Shell& shell) {
    auto* env = shell.try_state<UpdateEnvironment>();
    if (env == nullptr) return;
    const UpdateRoad road = update_road(*env);
    switch (road) {
    case UpdateRoad::NoKey:
        if (env->config.pubkey.empty()) {
            LOG_INFO(kLog, "update: this build has no update key; it does not check for updates");
        } else {
            LOG_WARN(kLog, "update: the build's update key is not an Ed25519 public key; this copy does not update");
        }
        break;
    case UpdateRoad::Elsewhere:
        LOG_INFO(kLog, "update: this {} copy gets its updates from where it was installed", bundle_name(env->bundle.type));
        break;
    case UpdateRoad::PackageManager:
        LOG_INFO(kLog, "update: this {} copy only checks; its package manager installs", bundle_name(env->bundle.type));
        break;
    case UpdateRoad::SelfUpdate: break;
    }
    set_update_status(shell, starting_update_status(*env));
    if (road == UpdateRoad::SelfUpdate || road == UpdateRoad::PackageManager)
        std::thread([&shell] { run_update_checker(shell); }).detach();
}

void start_update_check(shell::Shell& shell) {
    auto* updates = shell.try_state<Updates>();
    if (updates == nullptr) return;
    if (!checks_for_updates(shell)) return;
    {
        // The lock ends with this block: spawn may run the check inline, and that locks the same
        // mutex again.
        std::lock_guard lock(updates->pending_mutex);
        if (updates->pending) return;
    }
    // exchange returns the old value, so of two callers at once just one sees false and goes on.
    // From here the check must clear the flag, or no later one could start.
    if (updates->checking.exchange(true)) return;
    auto* env = shell.try_state<UpdateEnvironment>();
    if (env && env->spawn) {
        env->spawn([&shell] { check_and_download_update(shell); });
    } else {
        std::thread([&shell] { check_and_download_update(shell); }).detach();
    }
}

void check_and_download_update(shell::Shell& shell) {
    Updates& updates = shell.state<Updates>();
    if (!checks_for_updates(shell)) {
        updates.checking.store(false);
        return;
    }
    auto* env = shell.try_state<UpdateEnvironment>();
    set_update_status(shell, status::Checking{});
    CheckOutcome outcome = run_check(shell, env);

    const std::uint64_t now = base::unix_time_now_secs();
    // A failed check leaves the time alone, so the periodic checker tries again at its next tick
    // instead of six hours later.
    if (outcome.kind != CheckOutcome::Kind::Failed) updates.last_check.store(now);
    UpdateStatus next;
    switch (outcome.kind) {
    case CheckOutcome::Kind::Downloaded: {
        LOG_INFO(kLog, "update {} downloaded", outcome.pending->details.version);
        // Copied out before the move below empties the outcome. The package is stored before Ready
        // is shown, so whoever reacts to that status finds it; the lock is gone by then, as status
        // events must not run under it.
        next = status::Ready{outcome.pending->details.version, outcome.pending->details.notes};
        std::lock_guard lock(updates.pending_mutex);
        updates.pending = std::move(outcome.pending);
        break;
    }
    case CheckOutcome::Kind::UpToDate: next = status::UpToDate{now}; break;
    case CheckOutcome::Kind::Available: next = *outcome.available; break;
    case CheckOutcome::Kind::Failed: next = status::Failed{outcome.error, now}; break;
    }
    // Cleared before the event, so a reaction to the final status can start a new check.
    updates.checking.store(false);
    set_update_status(shell, std::move(next));
    if (env && env->refresh_tray) env->refresh_tray();
}

bool periodic_check_due(std::uint64_t now, std::uint64_t last_check, bool auto_update) {
    // A clock set back gives 0 instead of wrapping to a huge number. A last_check of 0 makes the
    // check due at once; exactly 21600 seconds is due as well.
    const std::uint64_t elapsed = last_check > now ? 0 : now - last_check;
    return auto_update && elapsed >= kCheckEverySecs;
}

void run_update_checker(shell::Shell& shell) {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    for (;;) {
        // Looked up on each pass, so a changed setting takes effect at the next tick.
        auto* updates = shell.try_state<Updates>();
        auto* env = shell.try_state<UpdateEnvironment>();
        const bool auto_update = env && env->auto_update && env->auto_update();
        if (updates && periodic_check_due(base::unix_time_now_secs(), updates->last_check.load(), auto_update))
            start_update_check(shell);
        std::this_thread::sleep_for(std::chrono::seconds(1800));
    }
}

}  // namespace update
