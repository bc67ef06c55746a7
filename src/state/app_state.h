// The one shared application state. Built once by set-up after every data
// file has loaded, registered with the shell (`shell.manage(ptr)`) and alive
// until the process ends. Each part that threads share sits behind its own
// mutex and is taken alone, held briefly; plain flags are atomics.
//
// Parts whose contents belong to later areas (care, game, buddy, system
// monitor, imports) are declared in their own headers here so their owners
// can fill them in without reshaping this record.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/pet_library.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "state/buddy.h"
#include "state/care.h"
#include "state/displays.h"
#include "state/game.h"
#include "state/guarded.h"
#include "state/imports.h"
#include "state/instance.h"
#include "state/notes.h"
#include "state/pet_window.h"
#include "state/sysmon.h"

namespace state {

// The seven data files, all in the data folder.
struct DataPaths {
    std::filesystem::path settings;
    std::filesystem::path instances;
    std::filesystem::path care;
    std::filesystem::path game;
    std::filesystem::path buddy;
    std::filesystem::path notes;
    std::filesystem::path run;

    static DataPaths in(const std::filesystem::path& data_folder);
    // settings.json first, instances.json second.
    std::vector<std::filesystem::path> all() const;
};

// Whose input the idle time hears, which tells when the user is away: every
// app's, only that of apps running through XWayland (a Wayland session
// without the desktop's idle monitor), or nothing at all (no monitor and no
// screen saver extension on the display: away is never seen).
enum class IdleSight : std::uint8_t { AllApps, XWaylandApps, Nothing };

struct AppState {
    explicit AppState(DataPaths data_paths) : paths(std::move(data_paths)) {}
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    const DataPaths paths;

    // --- locked parts ---
    // Scans take `library.mutex()` themselves: scan_library(library.mutex(), library.unguarded(), ...).
    Guarded<library::PetLibrary> library;
    Guarded<settings::Settings> settings;
    Guarded<InstanceTable> instances;
    // Saved pets that start-up has yet to bring back, in restore order. They
    // count as out for every save of instances.json until each is restored
    // or dropped, so quitting during the restore forgets none of them.
    Guarded<std::vector<Instance>> restoring;
    // Saved pets whose folder is there but did not load (the sheet too large,
    // pet.json unreadable...), as instances.json held them. Every save keeps
    // them, so a pet that cannot be read for a while comes back where it
    // stood once it reads again.
    Guarded<std::vector<Instance>> held_back;
    Guarded<DisplayLayout> displays;
    Guarded<std::optional<std::string>> hotkey_error;          // the hide hotkey
    Guarded<std::optional<std::string>> capture_hotkey_error;  // the quick-capture hotkey
    // Why no hotkey can work in this session (the sentence the settings show); none when they can.
    Guarded<std::optional<std::string>> shortcuts_unavailable;
    Wake cursor_wake;
    Guarded<std::optional<std::string>> pending_tab;  // handed out once by get_snapshot
    Guarded<std::optional<shell::Rect>> pen;          // the top-lane rectangle
    // Warnings that reached neither a manager nor a notification, for the
    // manager to show when it opens; handed out once by get_snapshot.
    Guarded<std::vector<std::string>> held_warnings;
    Guarded<CareBook> care;
    Guarded<Game> game;
    Guarded<TreasureOffers> treasure_offers;
    Guarded<std::optional<std::chrono::steady_clock::time_point>> battle_clock;
    Guarded<CardState> card_state;
    Guarded<shell::ChannelPtr> card_channel;
    Guarded<std::optional<CardMessage>> last_card_message;
    Guarded<BuddyBook> buddy;
    Guarded<MissedDeliveries> missed_deliveries;  // set by the buddy thread, read into every buddy view
    Guarded<NoteBook> notes;
    BuddyMailbox buddy_mailbox;
    Guarded<SamplerSlot> sampler;
    SysmonWake sysmon_wake;
    Guarded<std::vector<ImportReport>> pending_imports;

    // --- flags ---
    std::atomic<std::uint64_t> dnd_until{0};  // Unix seconds; 0 = off
    std::atomic<bool> capture_ready{false};
    std::atomic<bool> capture_shown_before_ready{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> hidden{false};  // hidden by the user
    std::atomic<bool> full_screen{false};
    std::atomic<bool> energy_saver{false};
    std::atomic<bool> many_pets_warned{false};
    std::atomic<bool> starter_import_running{false};
    std::atomic<bool> quiet{false};
    std::atomic<bool> sysmon_enabled{false};
    std::atomic<bool> away{false};
    std::atomic<IdleSight> idle_sight{IdleSight::AllApps};
    std::atomic<bool> in_call{false};
    std::atomic<bool> hidden_for_call{false};
    std::atomic<bool> asked_access{false};

    // Pets count as hidden when the user hid them, a full-screen window is
    // up, or they are hidden for a call.
    bool pets_hidden() const { return hidden.load() || full_screen.load() || hidden_for_call.load(); }
};

// The registered state (stops the program when none was registered).
inline AppState& get_app_state(shell::Shell& shell) { return shell.state<AppState>(); }

// Copies of every instance in the table, sorted by id. Takes the instances
// lock only for the copy.
std::vector<Instance> snapshot_instances(AppState& state);

// What instances.json holds: the pets that are out, the saved pets still
// waiting to be restored and those held back (each id once, the table's
// entry first), sorted by id.
std::vector<Instance> instances_to_save(AppState& state);

// Saved pets sorted by what the library makes of them, each part in the
// given order: `readable` are in the library; `held` have a folder that the
// last scan could not load; the rest belong to pets that are gone (removed,
// or their folder deleted) and are left out. Run under the library lock.
struct SavedPets {
    std::vector<Instance> readable;
    std::vector<Instance> held;
};
SavedPets split_saved_pets(const library::PetLibrary& library, std::vector<Instance> saved);

// A pet's needs, or none while the `care` setting is off. A pet with no
// entry in the care book gets the default needs entered for it (not saved
// here). Takes the settings lock, then the care lock.
std::optional<Needs> care_needs_of(AppState& state, std::string_view pet_key);

// The same read, saying whether the entry was made by it: a new entry is a
// change of the book that its caller publishes.
struct CareEntry {
    Needs needs;
    bool made = false;
};
std::optional<CareEntry> care_entry_of(AppState& state, std::string_view pet_key);

// Sets the cursor watcher's wake flag and notifies it.
inline void wake_cursor_watcher(AppState& state) { state.cursor_wake.wake(); }

}  // namespace state
