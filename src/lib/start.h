// The one-time start: turns the state that set-up loaded into a running
// companion. In order: the settings file on a first launch, the hotkeys, the
// tray icon, the long-lived threads, the hidden capture window, the saved
// pets (those still in the library), the manager when the user needs it,
// the starter pets on a first launch, and the saved pets coming back one
// window every 150 ms on a thread of their own.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "hotkey/hotkey.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace app {

struct StartFlags {
    bool first_launch = false;  // settings.json did not exist at set-up
    bool autostart = false;     // started at login ("--autostart")
    bool has_notices = false;   // set-up ended with at least one notice
    bool operator==(const StartFlags&) const = default;
};

// The process's run: the start flags (set once), whether the one-time start
// has begun, and whether the final exit is under way. The program uses the
// process-wide one; tests make their own.
class Lifecycle {
public:
    // Sets the flags; false (and nothing changes) when they were set before.
    bool set_flags(StartFlags flags);
    std::optional<StartFlags> flags() const;

    // Marks the start as begun; true only for the first call.
    bool begin_start() { return !started_.exchange(true); }
    bool started() const { return started_.load(); }

    // From here on windows going away no longer change the pets that are
    // out, and the restore brings no more pets back.
    void begin_exit() { exiting_ = true; }
    bool exiting() const { return exiting_.load(); }

    // Why the program goes: the first reason an exit gave ("Quit",
    // "SIGTERM", "the display ended"); empty before.
    void note_exit_reason(const std::string& reason);
    std::string exit_reason() const;

private:
    mutable std::mutex mutex_;
    std::optional<StartFlags> flags_;
    std::string exit_reason_;
    std::atomic<bool> started_{false};
    std::atomic<bool> exiting_{false};
};

Lifecycle& process_lifecycle();

inline constexpr std::chrono::milliseconds kRestorePace{150};

// What the start calls. `desktop_start_services` wires the real ones; tests
// replace any of them.
struct StartServices {
    std::function<void(const std::filesystem::path&, const settings::Settings&)> save_settings;
    std::function<void(hotkey::HotkeySlot, bool on)> register_hotkey;
    // True when the tray icon was added and a notification area shows it.
    std::function<bool()> create_tray;
    // Starts `body` on a new thread (named when `name` is not empty). When no
    // thread can be made the program stops; `what` names the thread then.
    std::function<void(const std::string& name, const std::string& what, std::function<void()> body)> spawn;
    // Bodies of the four long-lived threads and of the capture-window builder.
    std::function<void()> cursor_watcher, care_loop, buddy_loop, sysmon_loop, build_capture_window;
    std::function<void()> open_manager_window;
    std::function<base::Status(state::Instance)> create_pet_window;
    std::function<state::ImportReport()> install_starters;
    std::function<base::Status(const std::string& pet_key)> bring_pet_out;
    std::function<void(std::chrono::milliseconds)> sleep;
};

StartServices desktop_start_services(shell::Shell& shell);

// Runs once per lifecycle, on the main thread, and only once the start flags
// are set; every other call does nothing.
void start_app(shell::Shell& shell, const StartServices& services, Lifecycle& life = process_lifecycle());

// The restore thread's body: each saved pet's window in turn, a pause after
// every one. Each pet leaves the state's restore list once it is out or has
// failed; an exit stops the walk and leaves the rest on the list.
void restore_pets(state::AppState& state, const StartServices& services, const Lifecycle& life,
                  std::vector<state::Instance> kept);

// The first launch's starter import: brings the first imported starter out
// when no saved pet was kept.
void run_starter_import(const StartServices& services, bool nothing_kept);

}  // namespace app
