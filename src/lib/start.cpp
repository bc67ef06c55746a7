/*
 * Brings the companion to life from the state that set-up registered with the shell.
 * desktop_start_services binds each step to the real program, and start_app runs the steps in
 * order on its own thread, handing the long work to threads that restore_pets and
 * run_starter_import partly fill. A Lifecycle governs the run: its flags must be set before
 * start_app does anything, and its exit mark stops the restore between two pets. The threads keep
 * references to the shell, the state and the Lifecycle, so these must outlive them. The held-back
 * and restoring lists are filled before the restore thread begins, because that thread removes
 * entries from the latter.
 */
#include "lib/start.h"

#include "lib/log_target.h"
#include "base/log.h"
#include "base/threads.h"
#include "buddy/app_host.h"
#include "care/care.h"
#include "commands/manager/starters.h"
#include "cursor/desktop_hooks.h"
#include "events/services.h"
#include "library/pet_library.h"
#include "persist/instances_file.h"
#include "persist/settings_file.h"
#include "persist/store.h"
#include "config/app_config.h"
#include "platform/abilities.h"
#include "platform/sounds.h"
#include "platform/session.h"
#include "platform/x_pointer.h"
#include "sysmon/sysmon.h"
#include "tray/tray.h"
#include "windows/capture.h"
#include "windows/card.h"
#include "windows/manager.h"
#include "windows/pet.h"

namespace app {
namespace {

// The watcher reads the pointer and the full-screen state on an X
// connection of its own; without one it sees no cursor and no full screen.
[[noreturn]] void watch_cursor(shell::Shell& shell) {
    state::AppState& app = state::get_app_state(shell);
    auto connected = platform::XPointer::connect();
    std::shared_ptr<platform::XPointer> x;
    if (connected.ok()) x = std::move(*connected);
    else LOG_WARN(kLog, "the cursor watcher has no display: {}", connected.error().message);
    cursor::PointerSource source;
    if (x) {
        // Both callbacks share ownership of the connection, so it stays open for as long as the
        // source, or a copy of it, is in use.
        source.read = [x] { return x->pointer(); };
        source.full_screen = [x] { return x->active_window_full_screen(); };
    }
    cursor::run_cursor_watcher(
        shell, app, cursor::desktop_hooks(shell, app, std::move(source), cursor::pointer_scope(platform::desktop_session())));
}

// From here every change the tray menu shows rebuilds it.
void install_tray_refresh(shell::Shell& shell) {
    // The services may have been registered already; a second set is not made then, and the hooks
    // are added to the existing one.
    if (!shell.try_state<events::DesktopServices>()) shell.manage(std::make_shared<events::DesktopServices>());
    auto& services = shell.state<events::DesktopServices>();
    services.refresh_tray_menu = [&shell] { tray::refresh_tray_menu(shell); };
    services.tray_status_place = [&shell] { return tray::tray_status_place_name(shell); };
}

}  // namespace

// The check and the assignment happen under one lock, so of two callers racing here exactly one
// gets true.
bool Lifecycle::set_flags(StartFlags flags) {
    std::lock_guard lock(mutex_);
    if (flags_) return false;
    flags_ = flags;
    return true;
}

std::optional<StartFlags> Lifecycle::flags() const {
    std::lock_guard lock(mutex_);
    return flags_;
}

void Lifecycle::note_exit_reason(const std::string& reason) {
    std::lock_guard lock(mutex_);
    // The first reason sticks: "Quit" followed by "SIGTERM" stays "Quit". An empty reason does not
    // take the place, so a later one can still fill it.
    if (exit_reason_.empty()) exit_reason_ = reason;
}

std::string Lifecycle::exit_reason() const {
    std::lock_guard lock(mutex_);
    return exit_reason_;
}

Lifecycle& process_lifecycle() {
    static Lifecycle* life = new Lifecycle;  // read by threads until the process ends
    return *life;
}

StartServices desktop_start_services(shell::Shell& shell) {
    StartServices s;
    s.save_settings = persist::save_settings;
    s.register_hotkey = [&shell](hotkey::HotkeySlot slot, bool on) { hotkey::register_hotkey(shell, slot, on); };
    s.create_tray = [&shell] {
        // The hooks go in before the icon is made, so a menu change that comes during creation
        // already finds its refresh callback.
        install_tray_refresh(shell);
        return tray::create_tray(shell);
    };
    s.spawn = [](const std::string& name, const std::string& what, std::function<void()> body) {
        base::start_detached(name, what, std::move(body));
    };
    s.cursor_watcher = [&shell] { watch_cursor(shell); };
    s.care_loop = [&shell] { care::run_care_loop(shell); };
    s.buddy_loop = [&shell] {
        buddy::AppHostHooks hooks;
        hooks.set_tray_status = [&shell](const std::optional<std::string>& status) { tray::set_tray_status(shell, status); };
        // Built when the body runs, so the sounds object is created on the buddy thread and not on
        // the thread that wires the services.
        hooks.sounds = std::make_shared<platform::EventSounds>(std::string(config::kProductName),
                                                               std::string(config::kIdentifier));
        buddy::run_buddy_loop(shell, std::move(hooks));
    };
    s.sysmon_loop = [&shell] { sysmon::run_sysmon_loop(shell); };
    s.build_capture_window = [&shell] { windows::build_capture_window(shell); };
    s.open_manager_window = [&shell] { windows::open_manager_window(shell); };
    s.create_pet_window = [&shell](state::Instance instance) {
        return windows::create_pet_window(shell, std::move(instance));
    };
    s.install_starters = [&shell] { return commands::manager::install_starters(shell); };
    // Callers need only success or failure, so the value of a successful call is dropped and just
    // the error is passed on.
    s.bring_pet_out = [&shell](const std::string& key) -> base::Status {
        auto out = windows::bring_pet_out(shell, key);
        if (!out.ok()) return base::unexpected(std::move(out).error());
        return {};
    };
    s.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    return s;
}

void start_app(shell::Shell& shell, const StartServices& services, Lifecycle& life) {
    const std::optional<StartFlags> flags = life.flags();
    // The flags are tested first so that a call made too early does not use up the single start:
    // begin_start is not reached, and a call after set_flags still works.
    if (!flags || !life.begin_start()) return;

    // The threads outlive this call and the caller may pass a temporary, as the set-up hook does,
    // so they share a copy of the services.
    auto shared = std::make_shared<const StartServices>(services);
    state::AppState& app = state::get_app_state(shell);
    LOG_INFO(kLog, "desktop: {}", platform::describe_session(platform::desktop_session()));
    if (const auto* can = shell.try_state<platform::Abilities>()) LOG_INFO(kLog, "desktop: {}", platform::describe_abilities(*can));
    // One snapshot serves all the steps below, even if the settings change meanwhile.
    const settings::Settings settings = app.settings.copy();

    // Set-up takes a missing settings.json for a first launch, so writing it here makes the next
    // launch an ordinary one.
    if (flags->first_launch) shared->save_settings(app.paths.settings, settings);
    shared->register_hotkey(hotkey::HotkeySlot::Hide, settings.hide_hotkey);
    shared->register_hotkey(hotkey::HotkeySlot::Capture, settings.capture_hotkey);
    // True only when a notification area shows the icon: an icon still
    // waiting for its panel is no way to the manager yet, so the manager
    // opens then, as it does without an icon.
    const bool tray_shown = shared->create_tray();

    shared->spawn("cursor-watcher", "the cursor watcher", shared->cursor_watcher);
    shared->spawn("care", "the care thread", shared->care_loop);
    shared->spawn("buddy", "the buddy thread", shared->buddy_loop);
    shared->spawn("sysmon", "the system monitor", shared->sysmon_loop);

    std::vector<state::Instance> saved = persist::load_data_file(app.paths.instances, persist::read_instance_list,
                                                                 [] { return std::vector<state::Instance>{}; });
    // Locks the library just for the split: pets it can show go to readable, the others to held.
    state::SavedPets sorted = state::split_saved_pets(*app.library.lock(), std::move(saved));
    std::vector<state::Instance> kept = std::move(sorted.readable);
    for (const state::Instance& held : sorted.held)
        LOG_INFO(kLog, "keeping the place of pet {} ({}) until its folder can be read", held.id, held.pet_key);
    // From here every save of instances.json keeps the pets not yet back and
    // those that could not be read.
    app.held_back.set(std::move(sorted.held));
    // This has to be a copy, and set before the restore thread starts: the thread consumes its own
    // list and strikes each pet off this one.
    app.restoring.set(kept);

    // A first launch opens the manager regardless of the tray. Otherwise one reason is enough: no
    // visible icon, a notice, or no pets on a start by hand. A login start with a visible icon, no
    // notices and no pets therefore stays silent.
    if (flags->first_launch) {
        shared->open_manager_window();
        // Whether any pet was kept is worked out here, while the list is still whole; it is moved
        // into the restore thread further down.
        shared->spawn("", "the starter import",
                      [shared, nothing_kept = kept.empty()] { run_starter_import(*shared, nothing_kept); });
    } else if (!tray_shown || flags->has_notices || (kept.empty() && !flags->autostart)) {
        shared->open_manager_window();
    }

    // The hidden capture window is prepared once the pets are back: its page
    // would otherwise load in the web process beside the first pet's and
    // hold the pets back. A capture asked for before then shows as soon as
    // the window is built.
    shared->spawn("", "the pet restore", [&app, shared, &life, kept = std::move(kept)]() mutable {
        restore_pets(app, *shared, life, std::move(kept));
        if (!life.exiting()) shared->build_capture_window();
    });
}

void restore_pets(state::AppState& app, const StartServices& services, const Lifecycle& life,
                  std::vector<state::Instance> kept) {
    for (state::Instance& instance : kept) {
        // Checked before each window: if an exit begins after the first of three pets, the other
        // two stay listed.
        if (life.exiting()) return;  // the rest stays on the restore list for the final save
        // Copied first, because the instance is moved into the window call and its id is needed
        // afterwards to strike it off.
        const std::string id = instance.id;
        if (auto made = services.create_pet_window(std::move(instance)); !made.ok())
            LOG_ERROR(kLog, "could not restore a pet: {}", made.error().message);
        // The list is locked only for this removal, not while a window is made or during the
        // pause. An id that is no longer listed is simply passed over.
        app.restoring.with([&](std::vector<state::Instance>& waiting) {
            auto it = std::find_if(waiting.begin(), waiting.end(), [&](const state::Instance& i) { return i.id == id; });
            if (it != waiting.end()) waiting.erase(it);
        });
        // The pause also follows the last pet, so with ten pets the restore takes at least 1.5
        // seconds and the capture window waits for that too.
        services.sleep(kRestorePace);
    }
}

void run_starter_import(const StartServices& services, bool nothing_kept) {
    const state::ImportReport report = services.install_starters();
    for (const auto& failure : report.errors) LOG_ERROR(kLog, "starter import {}: {}", failure.path, failure.message);
    // Failures do not stop the summon: if one starter of three fails, the first that was imported
    // still comes out. Nothing is summoned when saved pets are coming back.
    if (!nothing_kept || report.imported.empty()) return;
    const std::string& first = report.imported.front();
    if (auto out = services.bring_pet_out(first); !out.ok())
        LOG_ERROR(kLog, "could not summon {}: {}", first, out.error().message);
}

}  // namespace app
